// The foot pedal's station list, call forwarding (set from a button, cancelled, followed and reported) and
// the additional headset.
#include "call_road_support.h"

#include <gtest/gtest.h>

namespace engine::test {
namespace {

using namespace foundation;

std::string PedalText(EngineHarness& h) { return h.config().getString("PTT Pedal", "PttPedalConfig", "<none>"); }

// Pieces are compared whole: "1" may join "11"; removing keeps the other pieces without a trailing ",".
TEST(PttPedalStations, ListEditsCompareWholeIds) {
  EngineHarness h;
  EXPECT_TRUE(CLinkThread::AddPttPedalStation("11"));
  EXPECT_EQ(PedalText(h), "11");
  EXPECT_TRUE(CLinkThread::AddPttPedalStation("1"));
  EXPECT_FALSE(CLinkThread::AddPttPedalStation("1"));
  EXPECT_TRUE(CLinkThread::AddPttPedalStation("12"));
  EXPECT_EQ(PedalText(h), "11,1,12");

  EXPECT_FALSE(CLinkThread::RemovePttPedalStation("2"));
  EXPECT_EQ(PedalText(h), "11,1,12");
  EXPECT_TRUE(CLinkThread::RemovePttPedalStation("12"));
  EXPECT_EQ(PedalText(h), "11,1");
  EXPECT_EQ(CLinkThread::GetPttPedalStations(), (std::vector<std::string>{"11", "1"}));

  h.config().setString("PTT Pedal", "PttPedalConfig", "5,,5");
  EXPECT_EQ(CLinkThread::GetPttPedalStations(), (std::vector<std::string>{"5", "", "5"}));
  EXPECT_TRUE(CLinkThread::RemovePttPedalStation("5"));
  EXPECT_EQ(PedalText(h), "");
}

class Forwarding : public ::testing::Test {
protected:
  Forwarding() {
    h.setHostAddress(kOwnHost);
    h.config().setString("NumberPlan", "201", "10.0.0.8");
    h.config().setString("NumberPlan", "202", "10.0.0.9");
  }
  void Press(const USER_REQUEST_MSG& request) {
    h.clearRecords();
    h.postRecord(FORWARDING_ADDRESS, request);
    h.sync();
  }
  std::vector<std::string> Journal() {
    std::vector<std::string> texts;
    for (const PostedRecord& record : OfCode(h.windowRecords(), INFO_MESSAGE)) texts.push_back(record.text());
    return texts;
  }
  bool Journaled(std::string_view text) {
    for (const std::string& line : Journal())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  FORWARD_CALL_PROPERTY_MSG Forwarded(std::string_view to, std::string_view remote, std::string_view origin = "") {
    FORWARD_CALL_PROPERTY_MSG record{};
    copyText(record.szToken, "ip$10.0.0.8:1720/4");
    copyText(record.szForwardParty, to);
    copyText(record.szRemoteAddress, remote);
    copyText(record.szOrigin, origin);
    return record;
  }

  EngineHarness h;
};

// A button sets forwarding to its number's address: the button is released, the other terminals and the
// endpoint hear of it, the run-time keys follow; the cancel key undoes it all.
TEST_F(Forwarding, SetFromAButtonAndCancel) {
  h.config().setBoolean("EndPointParameters", "RemoteForwardingEnable", true);
  Press(Request("201"));

  ASSERT_EQ(OfCode(h.windowRecords(), CONNECTION_RELEASED).size(), 1u);
  EXPECT_EQ(OfCode(h.windowRecords(), CONNECTION_RELEASED)[0].as<CONNECTION_CLEARED_PROPERTY_MSG>().callEndReason, 255u);
  const auto announced = OfCode(h.notifyRecords(), NOTIFY_STATE_6);
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_EQ(announced[0].text(), "10.0.0.8");
  EXPECT_EQ(h.endpoint()->forwardingAddress, "10.0.0.8");
  EXPECT_EQ(h.config().getInteger("RunTime", "LocalForwardingEnable", 0), 1);
  EXPECT_EQ(h.config().getString("RunTime", "LocalForwardingNumber", ""), "201");
  EXPECT_FALSE(h.config().getBoolean("EndPointParameters", "RemoteForwardingEnable", true));

  h.clearRecords();
  h.post(FORWARDING_CANCEL);
  h.sync();
  EXPECT_EQ(OfCode(h.notifyRecords(), NOTIFY_STATE_7).size(), 1u);
  EXPECT_EQ(h.endpoint()->forwardingAddress, "");
  EXPECT_EQ(h.config().getInteger("RunTime", "LocalForwardingEnable", 1), 0);
  EXPECT_EQ(h.config().getString("RunTime", "LocalForwardingNumber", "x"), "");
}

// Refused targets: a gateway button (journal 210), a local line or radio channel (210), and a target the
// notify thread refuses, such as an unknown number's empty one (197). Each plays the error signal and
// changes nothing.
TEST_F(Forwarding, RefusedTargets) {
  struct Case {
    const char* name;
    USER_REQUEST_MSG request;
    const char* journal;
  };
  const Case cases[] = {
      {"gateway", Request("5551234", "10.0.0.50"), "Введена ошибочная команда"},
      {"line", Request("2*ggs control #1"), "Введена ошибочная команда"},
      {"unknown number", Request("999"), "Обратная переадресация  невозможна"},
  };
  h.config().setString("NumberPlan", "2*ggs control #1", "2*ggs control #1@10.0.0.1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.notify().forwardingAllowed = std::string(c.name) != "unknown number";
    Press(c.request);
    EXPECT_TRUE(Journaled(c.journal));
    EXPECT_EQ(Sounded(h, Tone::Error), 1u);
    EXPECT_EQ(OfCode(h.notifyRecords(), NOTIFY_STATE_6).size(), 0u);
    EXPECT_EQ(h.endpoint()->log().count("EnableForwarding"), 0u);
    EXPECT_EQ(h.config().getInteger("RunTime", "LocalForwardingEnable", 0), 0);
  }
}

// A call this terminal forwarded is journalled with the caller's number and the destination's name.
TEST_F(Forwarding, ReportsAForwardedIncomingCall) {
  h.postRecord(CONNECTION_FORWARD_CALL, Forwarded("10.0.0.9", "10.0.0.8"));
  h.sync();
  EXPECT_TRUE(Journaled("Входящий вызов. Абонент: 201\nПереадресован на абонента: 202"));
}

// The called party forwarded our call: it is placed to the destination with the forwarding origin, from
// the destination's button when there is one, else as a dialled number on the intercom's devices; a
// destination that is this terminal is not followed.
TEST_F(Forwarding, FollowsAForwardedOutgoingCall) {
  h.config().setString("InternalCommunicationControl", "Headset1", "headset #1");
  h.config().setString("InternalCommunicationControl", "MicHeadset1", "mic #1");
  h.endpoint()->nextCallToken = "ip$10.0.0.9:1720/9";
  h.postRecord(ENDPOINT_CALL_FORWARDED, Forwarded("10.0.0.9", "10.0.0.8", "origin text"));
  h.sync();
  EXPECT_TRUE(Journaled("Переадресация исходящего вызова\nАбонент: 202"));
  EXPECT_EQ(h.endpoint()->log().count("MakeCallLocked 10.0.0.9"), 1u);
  FakeConnection* call = h.endpoint()->connection("ip$10.0.0.9:1720/9");
  ASSERT_NE(call, nullptr);
  const auto& property = call->buttonReference.property;
  EXPECT_EQ(fieldText(property.caption), "telephone dialer");
  EXPECT_EQ(fieldText(property.alias), "operator");
  EXPECT_EQ(fieldText(property.speaker), "headset #1");
  EXPECT_EQ(fieldText(property.microphone), "mic #1");
  EXPECT_EQ(call->log().count("SetOriginatingText origin text"), 1u);

  h.clearRecords();
  h.postRecord(ENDPOINT_CALL_FORWARDED, Forwarded(kOwnHost, "10.0.0.8"));
  h.sync();
  EXPECT_TRUE(Journaled("Обратная переадресация  невозможна"));
  EXPECT_EQ(h.endpoint()->log().count("MakeCallLocked"), 1u);

  // A destination that cannot be called is journalled as a forwarding error.
  h.endpoint()->nextCallToken.clear();
  h.clearRecords();
  h.postRecord(ENDPOINT_CALL_FORWARDED, Forwarded("10.0.0.7", "10.0.0.8"));
  h.sync();
  EXPECT_TRUE(Journaled("Ошибка переадресации.\nАбонент:10.0.0.7"));
}

// The talk-device toggle needs two headsets; the last in character-code order becomes the second
// operator's. Attach and detach tell the window whether a second headset exists.
TEST(AdditionalHeadset, ToggleAndAttachReports) {
  EngineHarness h;
  h.usb().soundDevices = {"headset #2", "speaker"};
  EXPECT_FALSE(h.engine().SwitchTalkDevice(true));
  h.usb().radioControlDevices = {"radio control headset"};
  EXPECT_TRUE(h.engine().SwitchTalkDevice(true));
  EXPECT_EQ(h.usb().secondOperatorDevice, "radio control headset");
  EXPECT_TRUE(h.engine().SwitchTalkDevice(false));
  EXPECT_EQ(h.usb().secondOperatorDevice, "");
  h.sync();
  EXPECT_EQ(h.windowCodes(), (std::vector<std::uint32_t>{TALK_DEVICE_OFF}));

  const auto device = [](std::string_view name) {
    ADDRESS_MSG record{};
    copyText(record.szAddress, name);
    return record;
  };
  h.usb().soundDevices = {"headset #1", "headset #2"};
  h.clearRecords();
  h.postRecord(USB_SOUND_THREAD_STARTED, device("headset #2"));
  h.postRecord(USB_SOUND_THREAD_STARTED, device("speaker"));
  h.sync();
  EXPECT_EQ(OfCode(h.windowRecords(), TALK_DEVICE_ON).size(), 1u);
  h.usb().soundDevices = {"headset #1"};
  h.clearRecords();
  h.postText(USB_SOUND_THREAD_STOPPED, "headset #2");
  h.sync();
  EXPECT_EQ(OfCode(h.windowRecords(), TALK_DEVICE_OFF).size(), 1u);
}

}  // namespace
}  // namespace engine::test
