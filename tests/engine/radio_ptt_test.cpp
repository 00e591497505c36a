// Radio push-to-talk: the speech devices' station lists, keying a station or its pair, the fallback to
// the radio-control call, the receive and transmit journals, the RT-mode key.
#include "engine/load_statistics.h"
#include "engine/channel_keys.h"
#include "engine/support/engine_harness.h"
#include "engine/support/flag_guard.h"
#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "foundation/radio_channel_groups.h"
#include "foundation/records.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace engine::test {
namespace {

using namespace foundation;

constexpr const char* kHeadset = "headset #1";
constexpr const char* kControlDevice = "radio control #1";

/// Host 10.0.0.5; S1 (control channel 11) and S2 (12) are a pair on "radio control #1"; the headset's key
/// switches S1 and the loudspeaker-line key.
class RadioPtt : public ::testing::Test {
protected:
  RadioPtt() {
    h.setHostAddress("10.0.0.5");
    h.config().setString("Radiostations", "S1", "Станция 1,0,1,0.0.0.0");
    h.config().setString("Radiostations", "S2", "Станция 2,0,1,0.0.0.0");
    h.config().setString("RadiostationsControl\\S1", "Control", "11*radio control #1");
    h.config().setString("RadiostationsControl\\S1", "Pair", "S2");
    h.config().setString("RadiostationsControl\\S2", "Control", "12*radio control #1");
    h.config().setString("RadiostationsControl\\S2", "Pair", "S1");
    h.config().setString("SpeechDevicesParameters", "headset #1 :ptt", "S1,GGS");
    h.usb().addControlThread(kControlDevice);
    h.watchControlThread(kControlDevice);
    h.sync();
  }

  void connectTransmit(const std::string& station) {
    h.channelRoutes().emplace("mic #1:out", RadioChannelGroups::GetGroup2FullAddress(station));
  }

  std::string ptt(bool pressed) {
    h.postText(pressed ? PTT_DOWN : PTT_UP, kHeadset);
    h.sync();
    for (const PostedRecord& record : h.windowRecords())
      if (record.code == (pressed ? PTT_PRESSED : PTT_RELEASED)) return record.text();
    return {};
  }

  std::vector<std::string> keys() const { return ChannelKeys(h, kControlDevice); }

  /// "DOWN S1", "UP S2": the station reports to the notify thread, in order.
  std::vector<std::string> reports() const {
    std::vector<std::string> out;
    for (const PostedRecord& record : h.notifyRecords())
      if (record.code == RADIOSTATION_DOWN || record.code == RADIOSTATION_UP)
        out.push_back((record.code == RADIOSTATION_DOWN ? "DOWN " : "UP ") + record.text());
    return out;
  }

  EngineHarness h;
};

TEST_F(RadioPtt, StationListAccessors) {
  const std::string device = "handset :x";
  EXPECT_TRUE(CLinkThread::GetSpeechDevicePttStations(device).empty());
  EXPECT_TRUE(CLinkThread::AddSpeechDevicePttStation(device, "S1"));
  EXPECT_FALSE(CLinkThread::AddSpeechDevicePttStation(device, "S1"));
  EXPECT_TRUE(CLinkThread::AddSpeechDevicePttStation(device, "GGS"));
  EXPECT_EQ(h.config().getString("SpeechDevicesParameters", "handset :x :ptt"), "S1,GGS");
  EXPECT_TRUE(CLinkThread::IsSpeechDevicePttStation(device, "S1"));
  EXPECT_FALSE(CLinkThread::IsSpeechDevicePttStation(device, "S"));  // pieces, not a substring
  EXPECT_TRUE(CLinkThread::IsSpeechDeviceGgsPtt(device));

  EXPECT_TRUE(CLinkThread::RemoveSpeechDevicePttStation(device, "GGS"));
  EXPECT_FALSE(CLinkThread::RemoveSpeechDevicePttStation(device, "S9"));
  // Removing the only station writes the empty list and answers false.
  EXPECT_FALSE(CLinkThread::RemoveSpeechDevicePttStation(device, "S1"));
  EXPECT_TRUE(h.config().hasKey("SpeechDevicesParameters", "handset :x :ptt"));
  EXPECT_EQ(h.config().getString("SpeechDevicesParameters", "handset :x :ptt", "unset"), "");

  CLinkThread::SetSpeechDevicePttStations(device, {"S1", "", "S2"});
  EXPECT_EQ(CLinkThread::GetSpeechDevicePttStations(device), (std::vector<std::string>{"S1", "", "S2"}));
}

// The texts shown for a press and a release, whether the station can be switched or not.
TEST_F(RadioPtt, KeyingTexts) {
  EXPECT_EQ(ptt(true), "GGS;");  // nothing connected: only the loudspeaker-line key is shown
  EXPECT_TRUE(keys().empty());
  EXPECT_TRUE(reports().empty());
  h.clearRecords();
  EXPECT_EQ(ptt(false), "S1;GGS;");
  EXPECT_TRUE(keys().empty());

  connectTransmit("S1");
  h.clearRecords();
  EXPECT_EQ(ptt(true), "S1;GGS;");
  EXPECT_EQ(keys(), (std::vector<std::string>{"release 12", "press 11"}));
  EXPECT_EQ(reports(), (std::vector<std::string>{"DOWN S1", "DOWN S2"}));
  EXPECT_EQ(h.windowCodes().back(), PTT_PRESSED);
  EXPECT_EQ(h.traces().count("Радиостанция: S1\tТангента: Нажата\tВремя: "), 1u);
  h.clearRecords();
  EXPECT_EQ(ptt(false), "S1;GGS;");
  EXPECT_EQ(keys(), (std::vector<std::string>{"release 11"}));
  EXPECT_EQ(reports(), (std::vector<std::string>{"UP S1", "UP S2"}));
}

// The key acts on the pair when only the pair's transmit channel is connected: the station's own key is
// released first and both stations are reported taken.
TEST_F(RadioPtt, PairKeyedWhenOnlyItsTransmitChannelIsConnected) {
  connectTransmit("S2");
  EXPECT_EQ(ptt(true), "S1;GGS;");
  EXPECT_EQ(keys(), (std::vector<std::string>{"release 11", "press 12"}));
  EXPECT_EQ(reports(), (std::vector<std::string>{"DOWN S2", "DOWN S1"}));
}

// A station another terminal uses is keyed only when it is free for this terminal's priority; unkeyed,
// it is still shown.
TEST_F(RadioPtt, StationOfAnotherTerminal) {
  connectTransmit("S1");
  h.notify().radiostationUsedByOtherHost = true;
  for (const bool free : {false, true}) {
    SCOPED_TRACE(free);
    h.notify().radiostationFree = free;
    h.clearRecords();
    EXPECT_EQ(ptt(true), "S1;GGS;");
    EXPECT_EQ(keys().size(), free ? 2u : 1u);  // the pair's key is released in both cases
    EXPECT_EQ(reports().size(), free ? 2u : 0u);
  }
}

// Without the control thread the key falls back to the radio-control call, or counts as pressed while
// button control is off.
TEST_F(RadioPtt, ControlCallFallback) {
  FakeConnection& call = h.endpoint()->addConnection("ip$10.0.0.9:1720/1");
  call.radiostationIdf = "S1";
  call.localGroup3 = true;
  call.group2On = true;
  call.radioControlAddress = "13*radio control #9@10.0.0.9";
  h.calls(CallSet::Radio).Add("13*radio control #9@10.0.0.9", "ip$10.0.0.9:1720/1");
  h.config().setString("RadiostationsControl\\S1", "Control", "11*radio control #9");
  h.config().setString("RadiostationsControl\\S2", "Control", "12*radio control #9");

  for (const int buttonControl : {0, 1}) {
    SCOPED_TRACE(buttonControl);
    const FlagGuard guard(g_ButtonControlEnable, buttonControl);
    call.log().clear();
    h.clearRecords();
    EXPECT_EQ(ptt(true), "S1;GGS;");
    if (buttonControl == 0) {
      EXPECT_TRUE(call.log().lines().empty());
      EXPECT_EQ(reports(), (std::vector<std::string>{"DOWN S1", "DOWN S2"}));
    } else {
      // The pair's key is released over the call first (the call reports its station either way), then
      // the station's transmit state goes on.
      EXPECT_EQ(call.log().lines(),
                (std::vector<std::string>{"SendRadioControlState11 false", "SendRadioControlState11 true"}));
      EXPECT_EQ(reports(), (std::vector<std::string>{"DOWN S1", "DOWN S1", "DOWN S1", "DOWN S2"}));
      const auto window = h.windowRecords();
      const auto established = std::find_if(window.begin(), window.end(),
                                            [](const PostedRecord& r) { return r.code == CONNECTION_ESTABLISHED; });
      ASSERT_NE(established, window.end());
      EXPECT_EQ(fieldText(established->as<CONNECTION_ESTABLISHED_PROPERTY_MSG>().szRemoteName),
                "13*radio control #9@10.0.0.9");
    }
  }
  EXPECT_EQ(h.endpoint()->openLocks(), 0);
}

RADIO_RECEIVE_MSG Receive(std::string_view station, std::uint32_t kind) {
  RADIO_RECEIVE_MSG record{};
  copyText(record.szStationId, station);
  record.channelKind = kind;
  return record;
}

// A second start keeps the first time; the journal entry spans both. Kind 2 changes nothing.
TEST_F(RadioPtt, ReceiveJournal) {
  h.postRecord(SQUELCH_ON, Receive("S1", 2));
  h.postRecord(SQUELCH_OFF, Receive("S1", 2));
  h.postRecord(SQUELCH_ON, Receive("S1", 1));
  h.sync();
  EXPECT_EQ(h.loadStatistics().GetReceivingCount(), 1);
  h.advance(std::chrono::milliseconds(1500));
  h.postRecord(SQUELCH_ON, Receive("S1", 1));
  h.advance(std::chrono::milliseconds(1000));
  h.postRecord(SQUELCH_OFF, Receive("S1", 1));
  h.postRecord(SQUELCH_OFF, Receive("S1", 1));  // no start recorded: no entry
  h.sync();
  EXPECT_EQ(h.statistics().getString(kStatRadioChannel, "S1:ПРМ"),
            FormatTime(static_cast<std::uint32_t>(kWallClockStart / 1000000), 0) + "-2500");
}

TEST_F(RadioPtt, TransmitJournal) {
  RADIO_TRANSMIT_TIME_MSG record{};
  copyText(record.szStationId, "S1");
  record.start.seconds = static_cast<std::uint32_t>(kWallClockStart / 1000000);
  record.duration = 700;
  h.postRecord(RADIOSTATION_TRANSMIT_TIME, record);
  h.postRecord(RADIOSTATION_TRANSMIT_TIME, record);
  copyText(record.szStationId, "");
  h.postRecord(RADIOSTATION_TRANSMIT_TIME, record);
  h.sync();
  const std::string entry = FormatTimeStamp(record.start) + "-700";
  EXPECT_EQ(h.statistics().getString(kStatRadioChannel, "S1:ПРД"), entry + "," + entry);
  EXPECT_EQ(h.statistics().keys(kStatRadioChannel).size(), 1u);
}

// A speech device that starts gives its modes to the intercom and the stations whose mode is unset.
TEST_F(RadioPtt, NewSpeechDeviceGivesUnsetModes) {
  h.config().setString("InternalCommunicationControl", "TransmitMode", "-1");
  h.config().setString("InternalCommunicationControl", "ReciveMode", "-1");
  h.config().setString("InternalCommunicationControl", "MicHeadset1", "headset #1");
  h.config().setString("RadiostationsControl\\S1", "TransmitMode", "-1");
  h.config().setString("RadiostationsControl\\S1", "MicHeadset2", "headset #1");
  h.config().setString("RadiostationsControl\\S2", "TransmitMode", "3");
  h.config().setString("RadiostationsControl\\S2", "MicHand1", "hand #1");
  h.config().setString("RadiostationsControl\\S2", "MicHeadset1", "headset #1");
  ADDRESS_MSG started{};
  copyText(started.szAddress, kHeadset);
  h.postRecord(USB_SOUND_THREAD_STARTED, started);
  h.sync();
  EXPECT_EQ(h.config().getInteger("InternalCommunicationControl", "TransmitMode", 9), 0);
  EXPECT_EQ(h.config().getInteger("InternalCommunicationControl", "ReciveMode", 9), -1);  // no listening device
  EXPECT_EQ(h.config().getInteger("RadiostationsControl\\S1", "TransmitMode", 9), 1);
  EXPECT_EQ(h.config().getInteger("RadiostationsControl\\S2", "TransmitMode", 9), 3);  // set already
}

TEST_F(RadioPtt, RtModeKey) {
  h.config().setString("InternalCommunicationControl", "ReciveMode", "0");
  std::uint32_t down = 0;
  h.post(FUNCTION_KEY_20_DOWN, sizeof down, &down);
  h.post(FUNCTION_KEY_20_UP, sizeof down, &down);
  h.sync();
  EXPECT_EQ(h.windowCodes(), (std::vector<std::uint32_t>{GUI_FUNCTION_KEY_20_DOWN, GUI_FUNCTION_KEY_20_UP}));
  EXPECT_EQ(h.usb().log().count("SetRTMode true"), 1u);
  EXPECT_EQ(h.usb().log().count("SetRTMode false"), 1u);
}

}  // namespace
}  // namespace engine::test
