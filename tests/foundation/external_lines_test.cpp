/*
 * Checks how external lines are looked up, by number, by line index and by channel address, and
 * how their settings are read and written. The fixture fills the number plan with channel
 * addresses of the form channel*device@host, and the first two tests go from a number to a line
 * index and back. The later tests write their own line, gateway and control entries before asking
 * the functions about them. The number plan engine is a static switch, so it is turned on in SetUp
 * and has to be turned off in TearDown.
 */
#include "foundation/external_lines.h"

#include "foundation/number_plan.h"
#include "station_config_fixture.h"

#include <gmock/gmock.h>

namespace foundation {
namespace {

using ::testing::ElementsAre;
using testing::StationConfigTest;

class ExternalLinesTest : public StationConfigTest {
protected:
  void SetUp() override {
    StationConfigTest::SetUp();
    NumberPlan::SetEngineAvailable(true);
    set("NumberPlan", "201", "5*jex control #1@10.0.0.1");
    set("NumberPlan", "202", "6*jex control #1@10.0.0.1");
    set("NumberPlan", "204", "8*jex control #1@10.0.0.1");
    set("NumberPlan", "209", "9*jex control #1@10.0.0.1");
    set("NumberPlan", "300", "8*jex control #1@10.0.0.7");
    set("NumberPlan", "301", "10.0.0.5");
  }
  void TearDown() override {
    NumberPlan::SetEngineAvailable(false);
    StationConfigTest::TearDown();
  }
};

TEST_F(ExternalLinesTest, LineIndexOfANumber) {
  struct Case {
    const char* number;
    int lineIndex;
    const char* device;
  };
  // Numbers 201 and 204 stand on channels 5 and 8 and share line index 2, while channel 9 of
  // number 209 already gives 3, so a line spans four channels here.
  const Case cases[] = {
      {"201", 2, "jex control #1"}, {"204", 2, "jex control #1"}, {"209", 3, "jex control #1"},
      {"300", 0, ""},  // another host
      {"301", 0, ""},  // not a channel
      {"999", 0, ""},
  };
  for (const auto& c : cases) {
    // The output starts with a leftover text so that a failed lookup has to clear it as well as
    // return 0.
    std::string device = "stale";
    EXPECT_EQ(ExternalLine_GetLiIdexOnNumber(c.number, device), c.lineIndex) << c.number;
    EXPECT_EQ(device, c.device) << c.number;
  }
}

TEST_F(ExternalLinesTest, NumbersOfALineLeaveUnknownChannelsOut) {
  // Line index 2 covers channels 5 to 8. Channel 7 has no number in the plan, so three numbers
  // come back instead of four.
  EXPECT_THAT(ExternalLine_GetNuberListOnLiIndex("jex control #1", 2), ElementsAre("201", "202", "204"));
  EXPECT_THAT(ExternalLine_GetNuberListOnLiIndex("jex control #1", 3), ElementsAre("209"));
  EXPECT_TRUE(ExternalLine_GetNuberListOnLiIndex("jex control #2", 2).empty());
  // Without a host address no channel can be matched to this station, and the query that gave
  // three numbers above gives none.
  setHostAddressProvider([] { return std::optional<std::uint32_t>(); });
  EXPECT_TRUE(ExternalLine_GetNuberListOnLiIndex("jex control #1", 2).empty());
}

TEST_F(ExternalLinesTest, ChannelAndStateNeedAListedLine) {
  set("ExternalLines", "L1", "City line,x");
  EXPECT_FALSE(ExternalLine_SetChannel("L9", 4));
  EXPECT_FALSE(ExternalLine_SetState("L9", 1));
  // A refused write must not create the control section as a side effect, or unlisted lines would
  // appear in the configuration.
  EXPECT_FALSE(store.hasSection("ExternalLineControl\\L9"));
  EXPECT_TRUE(ExternalLine_SetChannel("L1", 4));
  EXPECT_TRUE(ExternalLine_SetMode("L1", 2));
  EXPECT_EQ(ExternalLine_GetChannel("L1"), 4);
  EXPECT_EQ(ExternalLine_GetChannel("L9"), 0);
  EXPECT_EQ(store.getInteger("ExternalLineControl\\L1", "Mode"), 2);
  EXPECT_EQ(ExternalLines_GetDescription("L1"), "City line");
  EXPECT_THAT(ExternalLine_GetAllowed(), ElementsAre("L1"));
}

TEST_F(ExternalLinesTest, GatewayArraySkipsEmptyEntries) {
  store.setInteger("GgsGatewayRoute", "GgsGatewayRoute Array Size", 3);
  set("GgsGatewayRoute", "GgsGatewayRoute 1", "10.0.0.8");
  set("GgsGatewayRoute", "GgsGatewayRoute 3", "10.0.0.9");
  set("GgsGatewayRoute", "GgsGatewayRoute 4", "10.0.0.10");
  // The stored size of 3 bounds the scan: entry 2 is missing and skipped, and entry 4 lies past
  // the end although it has a value.
  EXPECT_THAT(ExternalLine_GetGGSGatewayIp(), ElementsAre("10.0.0.8", "10.0.0.9"));
}

TEST_F(ExternalLinesTest, TypeTextsAreExact) {
  // Matching respects case, so a known text in another case gives 0, the same result as an empty
  // one.
  const std::pair<const char*, int> cases[] = {{"Не определён", 0}, {"ГГС", 1}, {"jex", 2}, {"ATS R2", 3},
                                               {"открытый канал", 4}, {"ATS QSIG", 5}, {"ats qsig", 0},
                                               {"JEX", 0}, {"", 0}};
  for (const auto& [text, type] : cases) {
    set("ExternalLineControl\\L1", "Type", text);
    EXPECT_EQ(ExternalLine_GetType("L1"), type) << text;
  }
}

TEST_F(ExternalLinesTest, LoudspeakerLineOfAChannel) {
  set("ExternalLines", "L1", "a");
  set("ExternalLines", "L2", "b");
  set("ExternalLineControl\\L1", "Type", "jex");
  set("ExternalLineControl\\L1", "Control", "ggs control #1");
  store.setInteger("ExternalLineControl\\L1", "Channel", 3);
  set("ExternalLineControl\\L2", "Type", "ГГС");
  set("ExternalLineControl\\L2", "Control", "ggs control #1");
  store.setInteger("ExternalLineControl\\L2", "Channel", 3);
  // Both lines use the same device and channel 3. The type decides, so L2 is found although L1
  // comes first.
  EXPECT_EQ(ExternalLine_GetIdfOnGgsChannel("ggs control #1", 3), "L2");
  EXPECT_EQ(ExternalLine_GetIdfOnExternalAddress("3*ggs control #1@10.0.0.4"), "L2");
  EXPECT_EQ(ExternalLine_GetIdfOnExternalAddress("4*ggs control #1"), "");
  EXPECT_EQ(ExternalLine_GetIdfOnExternalAddress("ggs control #1"), "");
  EXPECT_EQ(ExternalLine_GetIdfOnNumber("204@10.0.0.1"), "204");
}

}  // namespace
}  // namespace foundation
