// The channels of stations on this terminal's own radio-control device: control, receive and transmit
// switching through channel keys, documenting channels and the route maps.
#include "engine/load_statistics.h"
#include "engine/channel_keys.h"
#include "engine/support/engine_harness.h"
#include "foundation/message_codes.h"
#include "foundation/radio_channel_groups.h"
#include "foundation/records.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace engine::test {
namespace {

using namespace foundation;
using namespace std::chrono_literals;

constexpr const char* kUnit = "radio control #1";
enum class Kind { Control, Receive, Transmit };

/// Host 10.0.0.5. The pair S1/S2 (control channels 11, 12) and S3 (13) on "radio control #1" all transmit
/// from "mic desk" and listen on "speaker"; S1 takes its input from "in 1".
class LocalChannels : public ::testing::Test {
protected:
  LocalChannels() {
    h.setHostAddress("10.0.0.5");
    for (const auto& [station, channel, pair] :
         {std::tuple{"S1", 11, "S2"}, std::tuple{"S2", 12, "S1"}, std::tuple{"S3", 13, ""}}) {
      const std::string section = std::string("RadiostationsControl\\") + station;
      h.config().setString("Radiostations", station, std::string("Станция ") + station + ",0,1,0.0.0.0");
      h.config().setString(section, "Control", fmt::format("{}*{}", channel, kUnit));
      h.config().setString(section, "Pair", pair);
      h.config().setString(section, "MicDesk", "mic desk");
      h.config().setString(section, "TransmitMode", "2");
      h.config().setString(section, "ReciveMode", "2");
      h.config().setString(section, "Speaker", "speaker");
      h.config().setString(section, "Output", "speaker");
      h.config().setString(section, "Input", "in 1");
    }
    h.usb().addControlThread(kUnit);
    h.watchControlThread(kUnit);
    h.post(NOTIFY_CLEAR_PEERS);  // the state table, so that the station flags can be set
    h.sync();
  }

  void connectTransmit(const std::string& station) {
    h.channelRoutes().emplace("null:null", RadioChannelGroups::GetGroup2FullAddress(station));
  }

  void button(const std::string& station, Kind kind, int channel, bool on) {
    USER_REQUEST_MSG request{};
    copyText(request.property.address, fmt::format("{}*{}@10.0.0.5", channel, kUnit));
    request.property.isStation = 1;
    request.property.isStationControl = kind == Kind::Control ? 1 : 0;
    request.property.isStationGroup1 = kind == Kind::Receive ? 1 : 0;
    request.property.isStationGroup2 = kind == Kind::Transmit ? 1 : 0;
    copyText(request.property.stationId, station);
    h.postRecord(on ? USER_CALL_BEGIN : USER_CALL_END, request);
    h.sync();
  }

  std::vector<std::string> keys() const { return ChannelKeys(h, kUnit); }
  std::vector<std::string> reports() const {
    std::vector<std::string> out;
    for (const PostedRecord& record : h.notifyRecords())
      if (record.code != NOTIFY_UPDATE_HOST_STATE && !record.data.empty()) out.push_back(fmt::format("{:04X} {}", record.code, record.text()));
    return out;
  }
  std::size_t windowCount(std::uint32_t code) const {
    const auto codes = h.windowCodes();
    return static_cast<std::size_t>(std::count(codes.begin(), codes.end(), code));
  }

  EngineHarness h;
};

// The pair's transmit channel alone is connected: the pair's control channel is switched, and both
// stations are reported taken, the pressed one's pair first.
TEST_F(LocalChannels, ControlSwitchPicksThePairWithTheConnectedTransmitChannel) {
  button("S1", Kind::Control, 11, true);
  EXPECT_TRUE(keys().empty());  // neither transmit channel connected: refused
  EXPECT_EQ(windowCount(CONNECTION_RELEASED), 1u);

  connectTransmit("S2");
  h.clearRecords();
  button("S1", Kind::Control, 11, true);
  EXPECT_EQ(keys(), std::vector<std::string>{"press 12"});
  EXPECT_EQ(reports(), (std::vector<std::string>{"8408 S1", "8408 S2"}));
  EXPECT_EQ(h.usb().log().count("AddDocumentingChannel mic desk speaker 0 0"), 1u);
  EXPECT_EQ(windowCount(CONNECTION_ESTABLISHED), 1u);
}

// Two stations on one transmit route: the first off leaves the documenting channel open, the second
// closes it, and the radio-load interval closes with the last control channel.
TEST_F(LocalChannels, SharedTransmitRouteClosesOnTheSecondOff) {
  connectTransmit("S1");
  connectTransmit("S3");
  button("S1", Kind::Control, 11, true);
  button("S3", Kind::Control, 13, true);
  EXPECT_EQ(keys(), (std::vector<std::string>{"press 11", "press 13"}));
  h.advance(2000ms);
  h.usb().log().clear();
  h.clearRecords();
  button("S1", Kind::Control, 11, false);
  EXPECT_EQ(keys(), std::vector<std::string>{"release 11"});
  EXPECT_EQ(h.usb().log().count("RemoveDocumentingChannel mic desk speaker"), 0u);
  EXPECT_EQ(h.statistics().getInteger(kStatTerminal, "CurrentRadioLoad", 0), 0);
  button("S3", Kind::Control, 13, false);
  EXPECT_EQ(h.usb().log().count("RemoveDocumentingChannel mic desk speaker"), 1u);
  EXPECT_EQ(h.statistics().getInteger(kStatTerminal, "CurrentRadioLoad", 0), 2000);
  EXPECT_EQ(reports(), (std::vector<std::string>{"8409 S2", "8409 S1", "8409 S3"}));
}

// A station another terminal holds gets the blocked tone and nothing is filed: its receive channel can
// still be switched, which a filed control channel would refuse.
TEST_F(LocalChannels, BlockedStationIsNotFiled) {
  connectTransmit("S1");
  h.notify().radiostationUsedByOtherHost = true;
  h.notify().radiostationFree = false;
  button("S1", Kind::Control, 11, true);
  EXPECT_TRUE(keys().empty());
  EXPECT_TRUE(reports().empty());
  EXPECT_EQ(windowCount(CONNECTION_RELEASED), 0u);  // reported as done
  button("S1", Kind::Receive, 1, true);
  EXPECT_EQ(keys(), std::vector<std::string>{"press 1"});
}

// With receiver inhibit and no terminal reporting the receiver on, "off" leaves the receiver on and shows
// the button connected; otherwise it switches off and clears the station's receive flag.
TEST_F(LocalChannels, ReceiverInhibit) {
  h.config().setString("RadiostationsControl\\S1", "InhibitDisablingRadioReceiver", "1");
  button("S1", Kind::Receive, 1, true);
  EXPECT_EQ(keys(), std::vector<std::string>{"press 1"});
  EXPECT_EQ(h.usb().log().count("AddDocumentingChannel in 1 speaker 0 1"), 1u);
  EXPECT_EQ(reports(), std::vector<std::string>{"8411 S1"});
  EXPECT_EQ(h.engine().GetRadiostationFlags("S1"), 1);

  for (const bool idle : {true, false}) {
    SCOPED_TRACE(idle);
    h.notify().radioReceiverIdle = idle;
    h.clearRecords();
    h.usb().log().clear();
    button("S1", Kind::Receive, 1, false);
    EXPECT_EQ(keys().size(), idle ? 0u : 1u);
    EXPECT_EQ(windowCount(CONNECTION_ESTABLISHED), idle ? 1u : 0u);
    EXPECT_EQ(h.usb().log().count("RemoveDocumentingChannel in 1 speaker"), idle ? 0u : 1u);
    EXPECT_EQ(reports(), idle ? std::vector<std::string>{} : std::vector<std::string>{"8412 S1"});
  }
  EXPECT_EQ(h.engine().GetRadiostationFlags("S1"), 0);
}

// While a station transmits from this terminal, its receive and transmit channels are shown connected
// but not switched; the transmit channel otherwise files under "null:null" and sets flag 2.
TEST_F(LocalChannels, TransmitChannel) {
  button("S3", Kind::Transmit, 8, true);
  EXPECT_EQ(keys(), std::vector<std::string>{"press 8"});
  EXPECT_EQ(h.engine().GetRadiostationFlags("S3"), 2);
  EXPECT_EQ(reports(), std::vector<std::string>{"8413 S3"});
  button("S3", Kind::Control, 13, true);  // its transmit channel is connected now
  h.clearRecords();
  button("S3", Kind::Receive, 3, true);
  EXPECT_TRUE(keys().empty());
  EXPECT_EQ(windowCount(CONNECTION_ESTABLISHED), 1u);
}

// The receive channel of a running best-signal group's selected station goes off: every active member's
// receive key is pressed again and the group's selection mark is cleared.
TEST_F(LocalChannels, SelectedStationOfABestSignalGroupStopsReceiving) {
  h.config().setString("NumberPlan", "700", "radio;bssgrp");
  h.config().setString("RadioGroup", "bssgrp", "bss;G;10.0.0.5;S1;S3");
  USER_REQUEST_MSG group{};
  copyText(group.property.address, "700");
  h.postRecord(USER_CALL_BEGIN, group);
  h.sync();
  h.sync();  // the voter's first selection
  h.window().activeStations = {"S1", "S3"};
  h.window().selectedStations = {"S1"};
  button("S1", Kind::Receive, 1, true);
  h.clearRecords();
  button("S1", Kind::Receive, 1, false);

  std::vector<std::string> commands;
  for (const PostedRecord& record : h.controlRecords(kUnit))
    if (record.code == USB_STATION_VOTING) commands.push_back(fmt::format("{}", record.as<BSS_COMMAND_MSG>().kind));
  EXPECT_EQ(commands, std::vector<std::string>{"7"});
  EXPECT_EQ(keys(), (std::vector<std::string>{"release 1", "press 1", "press 3"}));
  const auto window = h.windowRecords();
  const auto notice = std::find_if(window.begin(), window.end(),
                                   [](const PostedRecord& r) { return r.code == RADIO_GROUP_STATION_SELECTED; });
  ASSERT_NE(notice, window.end());
  EXPECT_EQ(fieldText(notice->as<RADIO_GROUP_SELECTION_MSG>().szGroupId), "bssgrp");
  EXPECT_EQ(fieldText(notice->as<RADIO_GROUP_SELECTION_MSG>().szStationId), "");
}

}  // namespace
}  // namespace engine::test
