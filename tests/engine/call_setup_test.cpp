// Placing calls: the road of an outgoing call through the dispatch thread, the make-call operation of
// every call kind, the refusals, answering an offered call with the hang-up modes, and the ring-back.
#include "call_road_support.h"

#include "engine/support/flag_guard.h"
#include "foundation/dispatch_thread.h"
#include "foundation/globals.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace engine::test {
namespace {

using namespace foundation;
using namespace std::chrono_literals;

using testsupport::waitUntil;

class CallSetup : public ::testing::Test {
protected:
  CallSetup() {
    h.setHostAddress(kOwnHost);
    h.endpoint()->nextCallToken = "ip$10.0.0.7:1720/1";
    LinkSoundSettings sounds = DefaultSoundSettings();
    sounds.RingOutSoundPeriod = 4000;
    h.engine().SetSoundSettings(sounds);
  }

  /// The releases reported to the main window.
  std::vector<CONNECTION_CLEARED_PROPERTY_MSG> Released() {
    std::vector<CONNECTION_CLEARED_PROPERTY_MSG> released;
    for (const PostedRecord& record : OfCode(h.windowRecords(), CONNECTION_RELEASED))
      released.push_back(record.as<CONNECTION_CLEARED_PROPERTY_MSG>());
    return released;
  }

  EngineHarness h;
};

// The operator presses a call button: the dispatch thread hands the request to the engine, which places
// one ordinary call to the button's address and reports it outgoing; the endpoint's report of the
// established call then lights the button and makes the terminal busy.
TEST_F(CallSetup, RoadOfAnOutgoingCall) {
  Queue events;
  CDispatchThread dispatch(events, h.window().DialogQueue(), h.linkQueue());
  dispatch.CreateThread();
  events.SetTarget(dispatch.ThreadId(), nullptr, QUEUE_WAKE_DISPATCH);
  dispatch.ResumeThread();

  const USER_REQUEST_MSG request = Request("10.0.0.7");
  events.Post(BUTTON_DOWN, sizeof request, &request);
  ASSERT_TRUE(waitUntil([&] { return h.endpoint()->log().count("MakeCallLocked") > 0; }));
  h.sync();
  EXPECT_EQ(h.endpoint()->log().lines(), (std::vector<std::string>{"MakeCallLocked 10.0.0.7"}));
  const auto outgoing = OfCode(h.windowRecords(), CONNECTION_OUTGOING);
  ASSERT_EQ(outgoing.size(), 1u);
  EXPECT_EQ(outgoing[0].as<USER_REQUEST_MSG>().property.buttonId, 7u);
  EXPECT_EQ(fieldText(outgoing[0].as<USER_REQUEST_MSG>().property.address), "10.0.0.7");
  EXPECT_TRUE(h.engine().IsRingOutSoundRunning());
  EXPECT_EQ(h.endpoint()->openLocks(), 0);

  h.clearRecords();
  h.postRecord(ENDPOINT_CONNECTION_ESTABLISHED, Established("ip$10.0.0.7:1720/1", "10.0.0.7", request));
  h.sync();
  const auto established = OfCode(h.windowRecords(), CONNECTION_ESTABLISHED);
  ASSERT_EQ(established.size(), 1u);
  EXPECT_EQ(fieldText(established[0].as<CONNECTION_ESTABLISHED_PROPERTY_MSG>().szToken), "ip$10.0.0.7:1720/1");
  EXPECT_EQ(OfCode(h.notifyRecords(), TERMINAL_BUSY).size(), 1u);
  EXPECT_FALSE(h.engine().IsRingOutSoundRunning());

  dispatch.PostQuit();
  EXPECT_TRUE(dispatch.WaitForExit(10s));
}

// Every call kind a press can ask for reaches its own make-call operation; a new call is reported as
// outgoing unless it is a listening call, and member calls carry their conference room.
TEST_F(CallSetup, EachCallKindUsesItsMakeCallOperation) {
  struct Case {
    const char* name;
    bool simplex, duplexPtt;
    ConnectionBeginOptions options;
    const char* operation;
    bool reported;
  };
  const auto with = [](auto set) {
    ConnectionBeginOptions options;
    set(options);
    return options;
  };
  const Case cases[] = {
      {"ordinary", false, false, {}, "MakeCallLocked", true},
      {"listening", false, false, with([](auto& o) { o.listening = true; }), "MakeListeningCall", false},
      {"mix listening", false, false, with([](auto& o) { o.mixListening = true; }), "MakeMixListeningCall", true},
      {"radio station", false, false, with([](auto& o) { o.radiostationCall = true; }), "MakeRadiostationCall", true},
      {"invite", false, false, with([](auto& o) { o.conferenceInvite = true; }), "MakeConferenceInviteCall", true},
      {"simplex", true, false, {}, "MakeSimplexCall", true},
      {"duplex with handset ptt", false, true, {}, "MakeDuplexPttCall", true},
      {"circular member", true, false,
       with([](auto& o) { o.circularMember = true; o.conferenceRoom = "room 5"; }), "MakeCircularCall", true},
      {"group member", false, true,
       with([](auto& o) { o.groupMember = true; o.conferenceRoom = "room 6"; }), "MakeConferenceInviteCall", true},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string address = fmt::format("10.0.1.{}", ++index);
    const std::string token = fmt::format("ip$10.0.1.{}:1720/{}", index, index);
    h.endpoint()->nextCallToken = token;
    h.endpoint()->log().clear();
    h.clearRecords();
    USER_REQUEST_MSG request = Request(address);
    request.property.simplex = c.simplex ? 1 : 0;
    request.property.duplexHandsetPtt = c.duplexPtt ? 1 : 0;

    EXPECT_EQ(Press(h, request, c.options), 1);
    EXPECT_EQ(h.endpoint()->log().lines(), (std::vector<std::string>{fmt::format("{} {}", c.operation, address)}));
    EXPECT_EQ(OfCode(h.windowRecords(), CONNECTION_OUTGOING).size(), c.reported ? 1u : 0u);
    EXPECT_EQ(h.endpoint()->connection(token)->conferenceRoom, c.options.conferenceRoom);
    EXPECT_EQ(h.endpoint()->openLocks(), 0);
  }
}

TEST_F(CallSetup, NewCallCarriesItsMarks) {
  ConnectionBeginOptions options;
  options.originatingText = "from 17";
  options.hunting = true;
  EXPECT_EQ(Press(h, Request("10.0.0.7"), options), 1);
  EXPECT_EQ(h.endpoint()->connection("ip$10.0.0.7:1720/1")->log().lines(),
            (std::vector<std::string>{"SetOriginatingText from 17", "SetHuntingCall true"}));
}

// A button without gateway whose number the number plan does not know is called as typed; a known
// number is called at its address, and a gateway is joined with "@".
TEST_F(CallSetup, CallAddressOfTheButton) {
  h.config().setString("NumberPlan", "201", "10.0.0.8");
  const struct {
    const char* address;
    const char* gateway;
    const char* called;
  } cases[] = {{"555", "", "555"}, {"201", "", "10.0.0.8"}, {"555", "10.0.0.9", "555@10.0.0.9"}};
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.called);
    const std::string token = fmt::format("ip$10.0.5.{}:1720/{}", ++index, index);
    h.endpoint()->nextCallToken = token;
    h.endpoint()->log().clear();
    EXPECT_EQ(Press(h, Request(c.address, c.gateway)), 1);
    EXPECT_EQ(h.endpoint()->log().lines(), (std::vector<std::string>{fmt::format("MakeCallLocked {}", c.address)}));
    // The call is filed under its call address: a second press of that address is a duplicate, also
    // once the call is established.
    h.endpoint()->log().clear();
    EXPECT_EQ(Press(h, Request(c.address, c.gateway)), 0);
    h.postRecord(ENDPOINT_CONNECTION_ESTABLISHED, Established(token, c.called));
    h.sync();
    EXPECT_EQ(Press(h, Request(c.address, c.gateway)), 0);
    EXPECT_EQ(h.endpoint()->log().size(), 0u);
  }
  EXPECT_EQ(Sounded(h, Tone::Error), 6u);
}

// Refused presses: each is reported to the main window as a released connection with reason 19, the
// request and a host-state update, and (but for a missing loudspeaker-line control device) the error tone.
TEST_F(CallSetup, RefusalsAreReportedAsReleasedWithReason19) {
  const std::string ggs = fmt::format("3*ggs control #1@{}", kOwnHost);
  struct Case {
    const char* name;
    std::string address;
    bool listening;
    bool callPossible;
    int buttonControl;
    bool errorTone;
    bool outgoingReported;
  };
  const Case cases[] = {
      {"own address", kOwnHost, false, true, 1, true, false},
      {"no connection", "10.0.0.7", false, false, 1, true, true},
      {"listening to a loudspeaker line", ggs, true, true, 0, true, false},
      {"loudspeaker line without its control device", ggs, false, true, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlagGuard buttonControl(g_ButtonControlEnable, c.buttonControl);
    h.endpoint()->nextCallToken = c.callPossible ? "ip$10.0.0.7:1720/1" : "";
    h.endpoint()->log().clear();
    h.clearRecords();
    USER_REQUEST_MSG request = Request(c.address);
    ConnectionBeginOptions options;
    options.listening = c.listening;

    EXPECT_EQ(Press(h, request, options), 0);
    const auto released = Released();
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].callEndReason, 19u);
    EXPECT_EQ(fieldText(released[0].szAddress), c.address);
    EXPECT_EQ(released[0].request.property.buttonId, 7u);
    const auto update = OfCode(h.notifyRecords(), NOTIFY_UPDATE_HOST_STATE);
    ASSERT_EQ(update.size(), 1u);
    EXPECT_EQ(update[0].text(), c.address);
    EXPECT_EQ(Sounded(h, Tone::Error), c.errorTone ? 1u : 0u);
    EXPECT_EQ(OfCode(h.windowRecords(), CONNECTION_OUTGOING).size(), c.outgoingReported ? 1u : 0u);
    EXPECT_FALSE(h.engine().IsRingOutSoundRunning());
    EXPECT_EQ(h.endpoint()->openLocks(), 0);
  }
}

// With button control off a loudspeaker-line press counts as done without a control device: the call
// is placed and marked as such a call.
TEST_F(CallSetup, LoudspeakerLineWithoutButtonControl) {
  FlagGuard buttonControl(g_ButtonControlEnable, 0);
  const std::string ggs = fmt::format("3*ggs control #1@{}", kOwnHost);
  EXPECT_EQ(Press(h, Request(ggs)), 1);
  EXPECT_EQ(h.endpoint()->connection("ip$10.0.0.7:1720/1")->log().lines(),
            (std::vector<std::string>{"SetGgsControlAddress " + ggs, "SetGgsControlCall true"}));
  // A control channel of this terminal rings nothing back.
  EXPECT_FALSE(h.engine().IsRingOutSoundRunning());
}

// Without a USB device monitor the loudspeaker-line press follows button control as well: off, it
// counts as done and the call is placed; on, it is refused.
TEST(CallSetupWithoutUsb, LoudspeakerLinePressFollowsButtonControl) {
  for (const int buttonControl : {0, 1}) {
    SCOPED_TRACE(buttonControl);
    FlagGuard control(g_ButtonControlEnable, buttonControl);
    EngineHarness h({.withUsbMonitor = false});
    h.setHostAddress(kOwnHost);
    h.endpoint()->nextCallToken = "ip$10.0.0.7:1720/1";
    EXPECT_EQ(Press(h, Request(fmt::format("3*ggs control #1@{}", kOwnHost))), buttonControl != 0 ? 0 : 1);
    EXPECT_EQ(h.endpoint()->connection("ip$10.0.0.7:1720/1") != nullptr, buttonControl == 0);
  }
}

TEST_F(CallSetup, LoudspeakerLinePressesItsChannelKey) {
  h.watchControlThread("ggs control #1");
  EXPECT_EQ(Press(h, Request(fmt::format("3*ggs control #1@{}", kOwnHost))), 1);
  const auto presses = h.controlRecords("ggs control #1");
  ASSERT_EQ(presses.size(), 1u);
  EXPECT_EQ(presses[0].code, USB_CHANNEL_PRESS);
  EXPECT_EQ(presses[0].as<INTERFACE_CHANNEL_MSG>().channel, 3u);
}

// A press for an address that already has an outgoing or an established call only plays the error tone.
TEST_F(CallSetup, DuplicatesOnlyPlayTheErrorTone) {
  EXPECT_EQ(Press(h, Request("10.0.0.7")), 1);
  h.clearRecords();
  h.endpoint()->log().clear();
  EXPECT_EQ(Press(h, Request("10.0.0.7")), 0);
  EXPECT_EQ(h.endpoint()->log().size(), 0u);
  EXPECT_EQ(h.windowRecords().size(), 0u);
  EXPECT_EQ(Sounded(h, Tone::Error), 1u);

  h.postRecord(ENDPOINT_CONNECTION_ESTABLISHED, Established("ip$10.0.0.7:1720/1", "10.0.0.7"));
  h.sync();
  h.clearRecords();
  EXPECT_EQ(Press(h, Request("10.0.0.7")), 0);
  EXPECT_EQ(h.endpoint()->log().size(), 0u);
  EXPECT_EQ(OfCode(h.windowRecords(), CONNECTION_OUTGOING).size(), 0u);
  EXPECT_EQ(Sounded(h, Tone::Error), 1u);
}

// A new call first holds the current call, or clears it in hang-up mode 2; simplex, listening and
// invite calls and calls to this terminal's own lines leave it alone.
TEST_F(CallSetup, NewCallPutsTheCurrentCallAway) {
  struct Case {
    const char* name;
    std::string address;
    int hungoffMode;
    bool simplex;
    bool listening;
    std::size_t held, cleared;
  };
  const Case cases[] = {
      {"mode 0 holds", "10.0.2.1", 0, false, false, 1, 0},
      {"mode 1 holds", "10.0.2.2", 1, false, false, 1, 0},
      {"mode 2 clears", "10.0.2.3", 2, false, false, 0, 1},
      {"simplex", "10.0.2.4", 2, true, false, 0, 0},
      {"listening", "10.0.2.5", 2, false, true, 0, 0},
      {"own line", fmt::format("123@{}", kOwnHost), 2, false, false, 0, 0},
  };
  // The current call, established afresh for every case.
  FakeConnection& current = h.endpoint()->addConnection("ip$10.0.9.9:1720/99");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    current.held = false;
    h.calls(CallSet::Held).Clear();
    h.calls(CallSet::Established).Add("10.0.9.9", "ip$10.0.9.9:1720/99");
    h.endpoint()->hungoffMode = c.hungoffMode;
    h.clearRecords();
    h.endpoint()->log().clear();
    USER_REQUEST_MSG request = Request(c.address);
    request.property.simplex = c.simplex ? 1 : 0;
    ConnectionBeginOptions options;
    options.listening = c.listening;
    EXPECT_EQ(Press(h, request, options), 1);
    EXPECT_EQ(h.traces().count("EstablishedCall_FirstHold - 11 0"), c.held);
    EXPECT_EQ(h.endpoint()->log().count("ClearCall ip$10.0.9.9:1720/99 0"), c.cleared);
  }
}

// The ring-back starts with a new call that reaches another party, unless the call is simplex, a
// listening call, or goes to a local channel or to this terminal's own lines; a second call while it
// runs does not restart it, and the last outgoing call being established stops it.
TEST_F(CallSetup, RingBack) {
  struct Case {
    const char* name;
    std::string address;
    bool simplex;
    bool listening;
    bool rings;
  };
  const Case cases[] = {
      {"ordinary", "10.0.3.1", false, false, true},
      {"simplex", "10.0.3.2", true, false, false},
      {"listening", "10.0.3.3", false, true, false},
      {"local channel", fmt::format("4*jex control #1@{}", kOwnHost), false, false, false},
      {"own line", fmt::format("123@{}", kOwnHost), false, false, false},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string token = fmt::format("ip$10.0.3.9:1720/{}", ++index);
    h.endpoint()->nextCallToken = token;
    h.clearRecords();
    USER_REQUEST_MSG request = Request(c.address);
    request.property.simplex = c.simplex ? 1 : 0;
    ConnectionBeginOptions options;
    options.listening = c.listening;
    EXPECT_EQ(Press(h, request, options), 1);
    EXPECT_EQ(h.engine().IsRingOutSoundRunning(), c.rings);
    EXPECT_EQ(Sounded(h, Tone::RingOut), c.rings ? 1u : 0u);
    h.postRecord(ENDPOINT_CONNECTION_ESTABLISHED, Established(token, c.address));
    h.sync();
    EXPECT_FALSE(h.engine().IsRingOutSoundRunning());
  }
}

TEST_F(CallSetup, SecondCallKeepsTheRunningRingBack) {
  EXPECT_EQ(Press(h, Request("10.0.0.7")), 1);
  h.endpoint()->nextCallToken = "ip$10.0.0.8:1720/2";
  EXPECT_EQ(Press(h, Request("10.0.0.8")), 1);
  EXPECT_EQ(Sounded(h, Tone::RingOut), 1u);
  h.advance(4000ms);
  EXPECT_EQ(Sounded(h, Tone::RingOut), 2u);

  // The ring-back goes on while one outgoing call is left.
  h.postRecord(ENDPOINT_CONNECTION_ESTABLISHED, Established("ip$10.0.0.7:1720/1", "10.0.0.7"));
  h.sync();
  EXPECT_TRUE(h.engine().IsRingOutSoundRunning());
  h.postRecord(ENDPOINT_CONNECTION_ESTABLISHED, Established("ip$10.0.0.8:1720/2", "10.0.0.8"));
  h.sync();
  EXPECT_FALSE(h.engine().IsRingOutSoundRunning());
}

// A press for the address of an offered call answers it, first holding the current call, or clearing
// it in hang-up mode 1; a simplex request leaves the current call alone.
TEST_F(CallSetup, AnsweringWithTheHangUpModes) {
  struct Case {
    const char* name;
    int hungoffMode;
    bool simplex;
    std::size_t held, cleared;
  };
  const Case cases[] = {
      {"mode 0 holds", 0, false, 1, 0},
      {"mode 1 clears", 1, false, 0, 1},
      {"mode 2 holds", 2, false, 1, 0},
      {"simplex", 1, true, 0, 0},
  };
  FakeConnection& current = h.endpoint()->addConnection("ip$10.0.9.9:1720/99");
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    current.held = false;
    h.calls(CallSet::Held).Clear();
    h.calls(CallSet::Established).Add("10.0.9.9", "ip$10.0.9.9:1720/99");
    const std::string token = fmt::format("ip$10.0.4.{}:1720/{}", ++index, index);
    const std::string address = fmt::format("10.0.4.{}", index);
    h.endpoint()->addConnection(token);
    h.endpoint()->hungoffMode = c.hungoffMode;
    h.postRecord(ENDPOINT_INCOMING_QUEUED, Offered(token, address));
    h.sync();
    h.clearRecords();
    h.endpoint()->log().clear();
    USER_REQUEST_MSG request = Request(address);
    request.property.simplex = c.simplex ? 1 : 0;

    EXPECT_EQ(Press(h, request), 0);
    EXPECT_EQ(h.endpoint()->log().count(fmt::format("AnswerCall {} true", token)), 1u);
    EXPECT_EQ(h.traces().count("EstablishedCall_FirstHold - 11 0"), c.held);
    EXPECT_EQ(h.endpoint()->log().count("ClearCall ip$10.0.9.9:1720/99 0"), c.cleared);
    EXPECT_EQ(OfCode(h.windowRecords(), CONNECTION_OUTGOING).size(), 0u);
  }
}

// Answering a call the endpoint has forgotten clears it, drops it from the offered calls and reports
// reason 19; the next press of that address places a new call.
TEST_F(CallSetup, AnsweringAForgottenCall) {
  const std::string token = "ip$10.0.0.7:1720/9";
  h.postRecord(ENDPOINT_INCOMING_QUEUED, Offered(token, "10.0.0.7"));
  h.sync();
  h.endpoint()->answerResult = 0;
  h.clearRecords();

  EXPECT_EQ(Press(h, Request("10.0.0.7")), 0);
  EXPECT_EQ(h.endpoint()->log().lines(),
            (std::vector<std::string>{fmt::format("AnswerCall {} true", token), fmt::format("ClearCall {} 0", token)}));
  const auto released = Released();
  ASSERT_EQ(released.size(), 1u);
  EXPECT_EQ(released[0].callEndReason, 19u);

  h.endpoint()->log().clear();
  EXPECT_EQ(Press(h, Request("10.0.0.7")), 1);
  EXPECT_EQ(h.endpoint()->log().lines(), (std::vector<std::string>{"MakeCallLocked 10.0.0.7"}));
}

// A press of a held call's button with nothing held to take back does nothing else.
TEST_F(CallSetup, HeldButtonWithoutHeldCall) {
  USER_REQUEST_MSG request = Request("10.0.0.7");
  request.property.state = 5;
  EXPECT_EQ(Press(h, request), 0);
  EXPECT_EQ(h.endpoint()->log().size(), 0u);
  EXPECT_EQ(h.windowRecords().size(), 0u);
  EXPECT_EQ(h.traces().count("Connection_Begin - 6"), 1u);
  EXPECT_EQ(Entered(h, "RetrieveCall"), 0u);
}

// A listening call to a party that is busy is shown as connected at once, without a new call.
TEST_F(CallSetup, ListeningToABusyParty) {
  CONNECTION_ESTABLISHED_PROPERTY_MSG listening = Established("ip$10.0.0.7:1720/1", "10.0.0.7");
  listening.callData.bListeningCall = 1;
  h.notify().busyHosts = {"10.0.0.7"};
  h.postRecord(ENDPOINT_CONNECTION_ESTABLISHED, listening);
  h.sync();
  h.clearRecords();
  h.endpoint()->log().clear();

  EXPECT_EQ(Press(h, Request("10.0.0.7")), 0);
  EXPECT_EQ(h.endpoint()->log().size(), 0u);
  EXPECT_EQ(Sounded(h, Tone::Busy), 1u);
  const auto established = OfCode(h.windowRecords(), CONNECTION_ESTABLISHED);
  ASSERT_EQ(established.size(), 1u);
  const auto record = established[0].as<CONNECTION_ESTABLISHED_PROPERTY_MSG>();
  EXPECT_EQ(record.callData.bListeningCall, 1u);
  EXPECT_EQ(record.request.property.buttonId, 0u);
  EXPECT_EQ(fieldText(record.szRemoteName), "10.0.0.7");
  const auto update = OfCode(h.notifyRecords(), NOTIFY_UPDATE_HOST_STATE);
  ASSERT_EQ(update.size(), 1u);
  EXPECT_EQ(update[0].text(), "10.0.0.7");
}

// The released report of a request without an address names the request's address and gateway, but the
// notify thread gets the empty text it was given.
TEST_F(CallSetup, ReleasedReportOfARequest) {
  h.sync();
  const USER_REQUEST_MSG request = Request("555", "10.0.0.9");
  h.engine().Connection_NotifyReleased("", &request, 255, 1, 12);
  h.sync();
  const auto released = Released();
  ASSERT_EQ(released.size(), 1u);
  EXPECT_EQ(fieldText(released[0].szAddress), "555@10.0.0.9");
  EXPECT_EQ(released[0].callEndReason, 255u);
  EXPECT_EQ(released[0].duration, 12u);
  EXPECT_EQ(fieldText(released[0].szToken), "");
  const auto update = OfCode(h.notifyRecords(), NOTIFY_UPDATE_HOST_STATE);
  ASSERT_EQ(update.size(), 1u);
  EXPECT_EQ(update[0].data.size(), 1u);
}

}  // namespace
}  // namespace engine::test
