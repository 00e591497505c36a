// Incoming external-line calls offered through the line's button and their refusals, a broken loudspeaker
// line, line free and busy reports, and the channel-address functions.
#include "call_road_support.h"

#include <gtest/gtest.h>

namespace engine::test {
namespace {

using namespace foundation;

constexpr const char* kDevice = "ggs control #1";
constexpr const char* kLine = "2*ggs control #1@10.0.0.1";
constexpr const char* kToken = "ip$10.0.0.1:1720/21";

INTERFACE_CHANNEL_MSG LineEvent(int channel, std::string_view device = kDevice) {
  INTERFACE_CHANNEL_MSG record{};
  record.channel = static_cast<std::uint32_t>(channel);
  copyText(record.szDevice, device);
  return record;
}

class ExternalLineCalls : public ::testing::Test {
protected:
  ExternalLineCalls() {
    h.setHostAddress(kOwnHost);
    h.usb().addControlThread(kDevice);
    h.watchControlThread(kDevice);
    h.endpoint()->nextCallToken = kToken;
  }
  void LineButton(std::uint32_t type, bool simplex, bool autoAnswer = false) {
    FakeButton button;
    button.property.buttonId = 31;
    button.property.type = type;
    button.property.simplex = simplex ? 1 : 0;
    copyText(button.property.address, kLine);
    button.autoAnswer = autoAnswer;
    h.window().addButton(button);
  }
  void Post(std::uint32_t code, const INTERFACE_CHANNEL_MSG& record) {
    h.clearRecords();
    h.postRecord(code, record);
    h.sync();
  }
  std::size_t Releases() {
    std::size_t n = 0;
    for (const PostedRecord& r : h.controlRecords(kDevice)) n += r.code == USB_CHANNEL_RELEASE ? 1 : 0;
    return n;
  }
  std::size_t Refusals() {
    std::size_t n = 0;
    for (const PostedRecord& r : OfCode(h.windowRecords(), INFO_MESSAGE))
      n += r.text().find("Отмена входящего вызова\n  Нет кнопки или она выключена\n  Линия: 2\n  Устройство: ggs "
                         "control #1") != std::string::npos;
    return n;
  }

  EngineHarness h;
};

// The line's simplex button places a simplex call that is offered like any incoming call.
TEST_F(ExternalLineCalls, LineCallIsOfferedThroughTheLinesButton) {
  LineButton(1, true);
  Post(INTERFACE_LINE_INCOMING, LineEvent(2));

  EXPECT_EQ(h.endpoint()->log().count(fmt::format("MakeSimplexCall {}", kLine)), 1u);
  const auto offered = OfCode(h.windowRecords(), EXTERNAL_INCOMING_CALL_OFFERED);
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(fieldText(offered[0].as<INCOMING_CALL_PROPERTY_MSG>().szToken), kToken);
  EXPECT_EQ(fieldText(offered[0].as<INCOMING_CALL_PROPERTY_MSG>().szAddress), kLine);
  EXPECT_EQ(h.endpoint()->connection(kToken)->log().count(fmt::format("SetGgsControlAddress {}", kLine)), 1u);
  EXPECT_EQ(h.window().log().count(fmt::format("SetLineConnectionButtonReference {} {}", kToken, kLine)), 1u);
  std::string filed;
  EXPECT_TRUE(h.calls(CallSet::Incoming).Find(kToken, filed));
  EXPECT_EQ(filed, kLine);
  EXPECT_EQ(h.endpoint()->openLocks(), 0);
  EXPECT_EQ(Releases(), 0u);

  // A second call on the same line, or any call while the device's circular channel is busy, is dropped
  // without a journal entry.
  Post(INTERFACE_LINE_INCOMING, LineEvent(2));
  h.calls(CallSet::Incoming).Clear();
  h.calls(CallSet::Held).Add("19*ggs control #1@10.0.0.1", "ip$10.0.0.1:1720/19");
  Post(INTERFACE_LINE_INCOMING, LineEvent(2));
  EXPECT_EQ(h.endpoint()->log().count("MakeSimplexCall"), 1u);
  EXPECT_TRUE(h.windowRecords().empty());
  EXPECT_EQ(Releases(), 0u);
}

// Without a button, with a switched-off button, or when the call cannot be placed, the line key is released
// and journal 205 records the refusal.
TEST_F(ExternalLineCalls, RefusedLineCallsReleaseTheKeyAndAreJournalled) {
  struct Case {
    const char* name;
    int buttonType;  // 0: no button
    bool placeable;
  };
  for (const Case& c : {Case{"no button", 0, true}, Case{"switched off", 4, true}, Case{"not placed", 1, false}}) {
    SCOPED_TRACE(c.name);
    if (c.buttonType != 0) LineButton(static_cast<std::uint32_t>(c.buttonType), false);
    h.endpoint()->nextCallToken = c.placeable ? kToken : "";
    Post(INTERFACE_LINE_INCOMING, LineEvent(2));
    EXPECT_EQ(Releases(), 1u);
    EXPECT_EQ(Refusals(), 1u);
    EXPECT_TRUE(OfCode(h.windowRecords(), EXTERNAL_INCOMING_CALL_OFFERED).empty());
    EXPECT_TRUE(h.calls(CallSet::Incoming).IsEmpty());
  }
}

// An auto-answering line button makes room first: cleared with hang-up mode 2, held otherwise.
TEST(ExternalLineCall, AutoAnsweringButtonMakesRoomByTheHangUpMode) {
  for (const int mode : {2, 0}) {
    SCOPED_TRACE(mode);
    EngineHarness local;
    local.setHostAddress(kOwnHost);
    local.endpoint()->hungoffMode = mode;
    local.endpoint()->nextCallToken = kToken;
    FakeButton button;
    button.property.buttonId = 31;
    button.property.type = 1;
    copyText(button.property.address, kLine);
    button.autoAnswer = true;
    local.window().addButton(button);
    FakeConnection& talking = local.endpoint()->addConnection("ip$10.0.0.7:1720/1");
    local.calls(CallSet::Established).Add("10.0.0.7", "ip$10.0.0.7:1720/1");

    local.postRecord(INTERFACE_LINE_INCOMING, LineEvent(2));
    local.sync();
    EXPECT_EQ(local.endpoint()->log().count("ClearCall ip$10.0.0.7:1720/1"), mode == 2 ? 1u : 0u);
    EXPECT_EQ(talking.log().count("HoldCall"), mode == 2 ? 0u : 1u);
    EXPECT_EQ(local.endpoint()->log().count(fmt::format("MakeCallLocked {}", kLine)), 1u);
  }
}

// A broken loudspeaker line clears its outgoing call and its simplex calls, leaves a duplex call, and asks
// the notify thread for the line's state; a break on another device changes nothing.
TEST_F(ExternalLineCalls, LineBreakClearsOnlySimplexAndOutgoingCalls) {
  h.endpoint()->addConnection("ip$x/1").simplex = true;
  h.endpoint()->addConnection("ip$x/2");
  h.endpoint()->addConnection("ip$x/3");
  h.calls(CallSet::Established).Add(kLine, "ip$x/1");
  h.calls(CallSet::Incoming).Add(kLine, "ip$x/2");
  h.calls(CallSet::Outgoing).Add(kLine, "ip$x/3");

  Post(INTERFACE_LINE_BREAK, LineEvent(2, "jex control #1"));
  EXPECT_EQ(h.endpoint()->log().count("ClearCall"), 0u);
  EXPECT_EQ(h.notify().log().count("UpdateHostState"), 0u);

  Post(INTERFACE_LINE_BREAK, LineEvent(2));
  EXPECT_EQ(h.endpoint()->log().count("ClearCall ip$x/1 0"), 1u);
  EXPECT_EQ(h.endpoint()->log().count("ClearCall ip$x/2"), 0u);
  EXPECT_EQ(h.endpoint()->log().count("ClearCall ip$x/3 0"), 1u);
  EXPECT_EQ(h.traces().count("Not Effected - NO SIMPLEX CALL"), 1u);
  EXPECT_EQ(h.notify().log().count(fmt::format("UpdateHostState {}", kLine)), 1u);
  EXPECT_EQ(h.endpoint()->openLocks(), 0);
}

// Free and busy reports keep the free-line list without repeats and pass a loudspeaker line's report on to
// the main window, but not while the line is in a call.
TEST_F(ExternalLineCalls, LineFreeAndBusyReports) {
  Post(INTERFACE_LINE_FREE, LineEvent(2));
  Post(INTERFACE_LINE_FREE, LineEvent(2));
  EXPECT_EQ(h.engine().FreeHostLines(), (std::vector<std::string>{kLine}));
  EXPECT_EQ(OfCode(h.windowRecords(), INTERFACE_EXTERNAL_CHANNEL_FREE).size(), 1u);

  Post(INTERFACE_LINE_BUSY, LineEvent(2));
  EXPECT_TRUE(h.engine().FreeHostLines().empty());
  EXPECT_EQ(OfCode(h.windowRecords(), INTERFACE_EXTERNAL_CHANNEL_BUSY).size(), 1u);

  h.calls(CallSet::Established).Add(kLine, kToken);
  Post(INTERFACE_LINE_FREE, LineEvent(2));
  EXPECT_EQ(h.engine().FreeHostLines(), (std::vector<std::string>{kLine}));
  EXPECT_TRUE(OfCode(h.windowRecords(), INTERFACE_EXTERNAL_CHANNEL_FREE).empty());

  Post(INTERFACE_LINE_FREE, LineEvent(5, "usb phone"));  // neither a station channel nor a loudspeaker line
  EXPECT_TRUE(h.windowRecords().empty());
}

TEST(ChannelAddressFunctions, SplitAndLocalNetwork) {
  EngineHarness h;
  h.setHostAddress("10.0.0.5");
  EXPECT_EQ(CLinkThread::MakeChannelAddress(3, "D"), "3*D@10.0.0.5");

  int channel = -1;
  std::string rest;
  EXPECT_TRUE(CLinkThread::SplitChannelAddress("12*D@10.0.0.5", channel, rest));
  EXPECT_EQ(channel, 12);
  EXPECT_EQ(rest, "D@10.0.0.5");
  EXPECT_FALSE(CLinkThread::SplitChannelAddress("0*D", channel, rest));
  EXPECT_FALSE(CLinkThread::SplitChannelAddress("12D", channel, rest));

  EXPECT_TRUE(CLinkThread::IsLocalNetworkAddress("10.0.1.7", "255.255.0.0"));
  EXPECT_FALSE(CLinkThread::IsLocalNetworkAddress("10.0.1.7", "255.255.255.0"));
  EXPECT_FALSE(CLinkThread::IsLocalNetworkAddress("host.example", "0.0.0.0"));
}

}  // namespace
}  // namespace engine::test
