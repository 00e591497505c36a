// Radio groups: the lookups, retranslation with its relay and delayed restart, group push-to-talk and
// lists, and best-signal selection with its voter, unit commands, selected receive channel and notice.
#include "engine/channel_keys.h"
#include "engine/support/engine_harness.h"
#include "foundation/message_codes.h"
#include "foundation/radio_channel_groups.h"
#include "foundation/records.h"
#include "support/wait_until.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace engine::test {
namespace {

using namespace foundation;
using namespace std::chrono_literals;

constexpr const char* kUnit = "radio control #1";

/// Host 10.0.0.5. S2 and S5 sit at station indexes 2 and 5 of "radio control #1", T1 at index 1 of
/// "radio control #2"; each has its own input and output device.
class RadioGroups : public ::testing::Test {
protected:
  RadioGroups() {
    h.setHostAddress("10.0.0.5");
    const std::pair<const char*, std::string> stations[] = {
        {"S2", fmt::format("{}*{}", RadioChannelGroups::GetGroup3Channel(2), kUnit)},
        {"S5", fmt::format("{}*{}", RadioChannelGroups::GetGroup3Channel(5), kUnit)},
        {"T1", fmt::format("{}*radio control #2", RadioChannelGroups::GetGroup3Channel(1))}};
    for (const auto& [station, control] : stations) {
      h.config().setString("Radiostations", station, std::string("Станция ") + station + ",0,1,0.0.0.0");
      h.config().setString(std::string("RadiostationsControl\\") + station, "Control", control);
      h.config().setString(std::string("RadiostationsControl\\") + station, "Input", std::string("in ") + station);
      h.config().setString(std::string("RadiostationsControl\\") + station, "Output", std::string("out ") + station);
    }
    const std::pair<const char*, const char*> plan[] = {
        {"700", "radio;BssGrp"}, {"701", "radio;rtrgrp"}, {"702", "radio;pttgrp"}, {"703", "radio;txgrp"},
        {"704", "Radio;rtrgrp"}, {"705", "radio;shifted"}, {"706", "radio;rtr2"}};
    for (const auto& [number, value] : plan) h.config().setString("NumberPlan", number, value);
    const std::pair<const char*, const char*> groups[] = {
        {"bssgrp", "bss;Группа;10.0.0.5;S2;S5"}, {"rtrgrp", "RTR;Ретрансляция;10.0.0.5;S2;T1"},
        {"pttgrp", "ptt;P;10.0.0.5;S2;S5"},      {"txgrp", "tx;T;10.0.0.9;S2"},
        {"shifted", "rtr;;10.0.0.5;S2;S5"},      {"rtr2", "rtr;R2;10.0.0.5;S5;T1"}};
    for (const auto& [group, value] : groups) h.config().setString("RadioGroup", group, value);
    h.usb().addControlThread(kUnit);
    h.watchControlThread(kUnit);
    h.sync();
  }

  void press(const char* number, bool down = true) {
    USER_REQUEST_MSG request{};
    copyText(request.property.address, number);
    h.postRecord(down ? USER_CALL_BEGIN : USER_CALL_END, request);
    h.sync();
  }
  /// The window's group reports as "code text".
  std::vector<std::string> reports() const {
    std::vector<std::string> out;
    for (const PostedRecord& record : h.windowRecords())
      if (record.code != INFO_MESSAGE && record.code != RADIO_GROUP_STATION_SELECTED)
        out.push_back(fmt::format("{:04X} {}", record.code, record.data.empty() ? "" : record.text()));
    return out;
  }

  EngineHarness h;
};

TEST_F(RadioGroups, Lookups) {
  EXPECT_TRUE(CLinkThread::IsRadioGroupNumber("700"));
  EXPECT_EQ(CLinkThread::GetRadioGroupIdf("700"), "bssgrp");
  EXPECT_EQ(CLinkThread::GetRadioGroupType("700"), 1);
  EXPECT_EQ(CLinkThread::GetRadioGroupType("701"), 2);  // the type is compared in lower case
  EXPECT_EQ(CLinkThread::GetRadioGroupDescription("700"), "Группа");
  EXPECT_EQ(CLinkThread::GetRadioGroupIpControl("700"), "10.0.0.5");
  EXPECT_TRUE(CLinkThread::IsValidRadioGroup("700"));
  EXPECT_FALSE(CLinkThread::IsValidRadioGroup("703"));  // controlled by another terminal
  EXPECT_EQ(CLinkThread::GetRadioGroupTokens("700"), (std::vector<std::string>{"S2", "S5"}));
  EXPECT_EQ(CLinkThread::GetRadioGroupTokensOnIdf("rtr2"), (std::vector<std::string>{"S5", "T1"}));
  EXPECT_TRUE(CLinkThread::IsRadioGroupMember("rtr2", "T1"));
  EXPECT_FALSE(CLinkThread::IsRadioGroupMember("rtr2", "S2"));

  // "Radio" with a capital is a group number without a group id.
  EXPECT_TRUE(CLinkThread::IsRadioGroupNumber("704"));
  EXPECT_EQ(CLinkThread::GetRadioGroupIdf("704"), "");
  EXPECT_EQ(CLinkThread::GetRadioGroupType("704"), 6);
  // An empty description shifts the fields: the address becomes the description, S2 the address.
  EXPECT_EQ(CLinkThread::GetRadioGroupDescription("705"), "10.0.0.5");
  EXPECT_EQ(CLinkThread::GetRadioGroupIpControl("705"), "");
  EXPECT_EQ(CLinkThread::GetRadioGroupTokens("705"), std::vector<std::string>{"S5"});
  for (const char* number : {"", "abc", "999"}) {
    SCOPED_TRACE(number);
    EXPECT_FALSE(CLinkThread::IsRadioGroupNumber(number));
    EXPECT_EQ(CLinkThread::GetRadioGroupType(number), 6);
    EXPECT_TRUE(CLinkThread::GetRadioGroupTokens(number).empty());
  }
  press("704");
  EXPECT_TRUE(reports().empty());
}

INTERFACE_CHANNEL_MSG ReceiveChannel(int index, const char* unit) {
  INTERFACE_CHANNEL_MSG record{};
  record.channel = static_cast<std::uint32_t>(RadioChannelGroups::GetGroup1Channel(index));
  copyText(record.szDevice, unit);
  return record;
}

TEST_F(RadioGroups, RetranslationRelaysAReceivingMember) {
  press("701");
  EXPECT_EQ(reports(), std::vector<std::string>{"4479 701;S2;T1;"});

  // S5 is no member: no bridge.
  h.usb().log().clear();
  h.postRecord(INTERFACE_RADIOSTATION_BUSY_EVENT, ReceiveChannel(5, kUnit));
  h.sync();
  EXPECT_EQ(h.usb().log().count("AddDocumentingChannel"), 0u);

  h.postRecord(INTERFACE_RADIOSTATION_BUSY_EVENT, ReceiveChannel(2, kUnit));
  h.sync();
  EXPECT_EQ(h.usb().log().count("AddDocumentingChannel in S2 out T1"), 1u);
  h.postRecord(INTERFACE_RADIOSTATION_FREE_EVENT, ReceiveChannel(2, kUnit));
  h.sync();
  EXPECT_GE(h.usb().log().count("RemoveDocumentingChannel in S2 out T1"), 1u);

  // Switching off removes every member's bridges to the others.
  h.usb().log().clear();
  h.clearRecords();
  press("701", false);
  EXPECT_EQ(reports(), (std::vector<std::string>{"447B 701;S2;T1;", "4425 "}));
  EXPECT_EQ(h.usb().log().count("RemoveDocumentingChannel in S2 out T1"), 1u);
  EXPECT_EQ(h.usb().log().count("RemoveDocumentingChannel in T1 out S2"), 1u);
}

// A second retranslation button stops the first at once and starts 500 ms later, released or not.
TEST_F(RadioGroups, SecondRetranslationStartsAfterHalfASecond) {
  press("701");
  h.clearRecords();
  press("706");
  press("706", false);
  EXPECT_EQ(reports(), (std::vector<std::string>{"447B 701;S2;T1;", "4425 ", "447B 706;S5;T1;", "4425 "}));
  h.clearRecords();
  h.advance(499ms);
  EXPECT_TRUE(reports().empty());
  h.advance(1ms);
  h.sync();
  EXPECT_EQ(reports(), std::vector<std::string>{"4479 706;S5;T1;"});
}

// Between a retranslation stopped by another group's press and the start of that group, none runs: a
// receiving member of the stopped group is not relayed, and the new group starts when its time comes.
TEST_F(RadioGroups, NoRetranslationRunsBetweenTwoPresses) {
  press("701");
  press("706");
  h.usb().log().clear();
  h.postRecord(INTERFACE_RADIOSTATION_BUSY_EVENT, ReceiveChannel(2, kUnit));
  h.sync();
  EXPECT_EQ(h.usb().log().count("AddDocumentingChannel"), 0u);
  h.postRecord(INTERFACE_RADIOSTATION_FREE_EVENT, ReceiveChannel(2, kUnit));
  h.sync();
  h.clearRecords();
  h.advance(500ms);
  h.sync();
  EXPECT_EQ(reports(), std::vector<std::string>{"4479 706;S5;T1;"});
}

// Members that cannot be keyed report nothing on the press and all of them on the release.
TEST_F(RadioGroups, GroupPushToTalkAndLists) {
  press("702");
  EXPECT_TRUE(reports().empty());
  press("702", false);
  EXPECT_EQ(reports(), std::vector<std::string>{"4466 702;S2;S5;"});
  h.clearRecords();
  press("703");
  press("703", false);
  EXPECT_EQ(reports(), (std::vector<std::string>{"4481 703;S2;", "4483 703;S2;"}));
}

/// "kind channel" of the best-signal commands sent to the unit.
std::vector<std::string> BssCommands(const EngineHarness& h) {
  std::vector<std::string> out;
  for (const PostedRecord& record : h.controlRecords(kUnit)) {
    if (record.code != USB_STATION_VOTING) continue;
    const auto command = record.as<BSS_COMMAND_MSG>();
    EXPECT_EQ(fieldText(command.szGroupId), "bssgrp");
    out.push_back(fmt::format("{} {}", command.kind, command.channel));
  }
  return out;
}

/// The receive keys sent to the unit.
std::vector<std::string> ReceiveKeys(const EngineHarness& h) { return ChannelKeys(h, kUnit); }

TEST_F(RadioGroups, BestSignalSelection) {
  h.window().activeStations = {"S2", "S5"};
  const int channel2 = RadioChannelGroups::GetGroup3Channel(2), channel5 = RadioChannelGroups::GetGroup3Channel(5);
  press("700");
  h.sync();  // the voter's first selection, posted while the press was handled
  EXPECT_EQ(BssCommands(h), (std::vector<std::string>{fmt::format("6 {}", channel2), fmt::format("6 {}", channel5)}));
  EXPECT_EQ(h.engine().GetActiveBssGroups(), std::vector<std::string>{"bssgrp"});
  // The voter starts on the last candidate, index 5; the selection reaches the receive keys and the notice.
  EXPECT_EQ(ReceiveKeys(h), (std::vector<std::string>{fmt::format("release {}", RadioChannelGroups::GetGroup1Channel(2)),
                                                      fmt::format("press {}", RadioChannelGroups::GetGroup1Channel(5))}));
  const auto window = h.windowRecords();
  const auto notice = std::find_if(window.begin(), window.end(),
                                   [](const PostedRecord& r) { return r.code == RADIO_GROUP_STATION_SELECTED; });
  ASSERT_NE(notice, window.end());
  EXPECT_EQ(fieldText(notice->as<RADIO_GROUP_SELECTION_MSG>().szGroupId), "bssgrp");
  EXPECT_EQ(fieldText(notice->as<RADIO_GROUP_SELECTION_MSG>().szStationId), "S5");
  EXPECT_EQ(reports().front(), "4478 700;S2;S5;");
  EXPECT_EQ(h.traces().count("Для группы bssgrp выбрана р/с: Станция S5 (S5)"), 1u);

  // A selection naming two channels takes the last; the unit's indexes 2 and 5 are the candidates.
  BSS_SELECTION_MSG selection{};
  selection.count = 1;
  copyText(selection.devices[0].szDevice, kUnit);
  const std::uint32_t states[8] = {3, 1, 3, 3, 1, 3, 3, 3};
  std::copy(std::begin(states), std::end(states), selection.devices[0].channelState);
  selection.devices[0].channelState[4] = 0;
  h.clearRecords();
  h.postRecord(BSS_SELECTION, selection);
  h.sync();
  EXPECT_EQ(ReceiveKeys(h), (std::vector<std::string>{fmt::format("press {}", RadioChannelGroups::GetGroup1Channel(2)),
                                                      fmt::format("release {}", RadioChannelGroups::GetGroup1Channel(5))}));

  // A selection of a unit no voter uses changes nothing.
  copyText(selection.devices[0].szDevice, "radio control #9");
  h.clearRecords();
  h.postRecord(BSS_SELECTION, selection);
  h.sync();
  EXPECT_TRUE(h.windowRecords().empty());

  h.clearRecords();
  press("700", false);
  EXPECT_EQ(BssCommands(h), (std::vector<std::string>{fmt::format("7 {}", channel2), fmt::format("7 {}", channel5)}));
  EXPECT_EQ(reports(), std::vector<std::string>{"447A 700;S2;S5;"});
  EXPECT_TRUE(h.engine().GetActiveBssGroups().empty());
}

// The unit's levels reach the group's voter: a signal on index 2 alone, once it has ended and the hang
// time has passed, moves the selection to S2.
TEST_F(RadioGroups, LevelsReachTheVoter) {
  h.window().activeStations = {"S2", "S5"};
  press("700");
  h.sync();
  BSS_RESULT_MSG levels{};
  copyText(levels.szDevice, kUnit);
  const auto signalUntil = std::chrono::steady_clock::now() + 150ms;  // three passes and more
  EXPECT_TRUE(testsupport::waitUntil([&] {
    levels.levels[1] = std::chrono::steady_clock::now() < signalUntil ? 1.0f : 0.0f;
    h.postRecord(BSS_DEVICE_LEVELS, levels);
    return h.traces().count("Для группы bssgrp выбрана р/с: Станция S2 (S2)") == 1;
  }));
}

}  // namespace
}  // namespace engine::test
