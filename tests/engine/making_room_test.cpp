// Making room for a new or answered call (hold first, or clear first), the answer request of the main
// window, conference rooms, listening calls and the clearing of a detached device's calls.
#include "call_road_support.h"

#include <gtest/gtest.h>

namespace engine::test {
namespace {

using namespace foundation;

constexpr const char* kLine = "3*ggs control 1@10.0.0.1";

class MakeRoom : public ::testing::Test {
protected:
  MakeRoom() { h.setHostAddress(kOwnHost); }

  void Establish(const std::string& address, const std::string& token) {
    h.endpoint()->addConnection(token);
    h.calls(CallSet::Established).Add(address, token);
  }
  /// Runs an engine operation on the test thread while the link thread idles between two syncs.
  template <class Operation>
  int OnIdleEngine(Operation operation) {
    h.sync();
    const int result = operation(h.engine());
    h.sync();
    return result;
  }

  EngineHarness h;
};

// When the first call cannot be held, the next established call is tried; the operation returns 1 also
// when nothing could be held.
TEST_F(MakeRoom, HoldFailureMovesOnToTheNextCall) {
  Establish("10.0.0.7", "ip$10.0.0.7:1720/1");
  Establish("10.0.0.8", "ip$10.0.0.8:1720/2");
  h.endpoint()->connection("ip$10.0.0.7:1720/1")->holdResult = 0;
  EXPECT_EQ(OnIdleEngine([](CLinkThread& e) { return e.EstablishedCall_FirstHold(); }), 1);
  EXPECT_EQ(h.traces().count("EstablishedCall_FirstHold - 11 0"), 1u);
  EXPECT_EQ(h.traces().count("EstablishedCall_FirstHold - 13 0"), 1u);
  EXPECT_EQ(h.traces().count("EstablishedCall_FirstHold - 11 1"), 1u);
}

// When the first call can be held, it is held and filed as held, and no other call is touched.
TEST_F(MakeRoom, HoldOfTheFirstCallEndsTheSearch) {
  Establish("10.0.0.7", "ip$10.0.0.7:1720/1");
  Establish("10.0.0.8", "ip$10.0.0.8:1720/2");
  EXPECT_EQ(OnIdleEngine([](CLinkThread& e) { return e.EstablishedCall_FirstHold(); }), 1);
  EXPECT_EQ(h.traces().count("EstablishedCall_FirstHold - 12 0"), 1u);
  EXPECT_EQ(h.traces().count("EstablishedCall_FirstHold - 11 1"), 0u);
  std::string address;
  EXPECT_TRUE(h.calls(CallSet::Held).Find("ip$10.0.0.7:1720/1", address));
  EXPECT_FALSE(h.calls(CallSet::Held).Find("ip$10.0.0.8:1720/2", address));
  EXPECT_TRUE(h.calls(CallSet::Established).Find("ip$10.0.0.8:1720/2", address));
}

// A line call's legs: making room by clearing clears the leg away from the local line; a paired call one
// of whose legs is a local radio receive or transmit channel is never held, the next call is taken.
TEST_F(MakeRoom, PairedLegs) {
  Establish(kLine, "ip$10.0.0.1:1721/5");
  Establish("10.0.0.7", "ip$10.0.0.7:1720/5");
  EXPECT_EQ(OnIdleEngine([](CLinkThread& e) { return e.EstablishedCall_FirstClear(); }), 1);
  EXPECT_EQ(h.endpoint()->log().lines(), (std::vector<std::string>{"ClearCall ip$10.0.0.7:1720/5 0"}));

  h.calls(CallSet::Established).Clear();
  Establish("1*radio control 1@10.0.0.1", "ip$10.0.0.1:1721/6");  // station 1's receive channel
  Establish("10.0.0.8", "ip$10.0.0.8:1720/6");
  Establish("10.0.0.9", "ip$10.0.0.9:1720/7");
  h.traces().clear();
  OnIdleEngine([](CLinkThread& e) { return e.EstablishedCall_FirstHold(); });
  EXPECT_EQ(h.traces().count("EstablishedCall_FirstHold - 11 0"), 0u);
  EXPECT_EQ(h.traces().count("EstablishedCall_FirstHold - 11 1"), 0u);
  EXPECT_EQ(h.traces().count("EstablishedCall_FirstHold - 11 2"), 1u);
}

// Clearing to make room goes on past calls the endpoint no longer knows.
TEST_F(MakeRoom, ClearSkipsCallsTheEndpointDoesNotKnow) {
  h.calls(CallSet::Established).Add("10.0.0.6", "ip$10.0.0.6:1720/1");  // no connection
  Establish("10.0.0.7", "ip$10.0.0.7:1720/2");
  EXPECT_EQ(OnIdleEngine([](CLinkThread& e) { return e.EstablishedCall_FirstClear(); }), 1);
  EXPECT_EQ(h.endpoint()->log().lines(),
            (std::vector<std::string>{"ClearCall ip$10.0.0.6:1720/1 0", "ClearCall ip$10.0.0.7:1720/2 0"}));
}

// The window's answer request: the current call makes room, then the offered call is answered with the
// button's request; a simplex button answers without making room; a call no longer offered is left alone.
TEST_F(MakeRoom, AnswerRequest) {
  h.calls(CallSet::Incoming).Add("10.0.0.7", "ip$10.0.0.7:1720/1");
  Establish("10.0.0.8", "ip$10.0.0.8:1720/2");
  BUTTON_ATTACH_MSG answer{};
  copyText(answer.szToken, "ip$10.0.0.7:1720/1");
  copyText(answer.szAddress, "10.0.0.7");
  answer.request = Request("10.0.0.7");
  h.postRecord(DIALOG_CALL_REQUEST, answer);
  h.sync();
  EXPECT_EQ(h.traces().count("EstablishedCall_FirstHold - 11 0"), 1u);
  EXPECT_EQ(h.endpoint()->log().lines(), (std::vector<std::string>{"AnswerCall ip$10.0.0.7:1720/1 true"}));

  h.traces().clear();
  h.endpoint()->log().clear();
  answer.request.property.simplex = 1;
  h.postRecord(DIALOG_CALL_REQUEST, answer);
  copyText(answer.szAddress, "10.0.0.99");
  h.postRecord(DIALOG_CALL_REQUEST, answer);
  h.sync();
  EXPECT_EQ(h.traces().count("EstablishedCall_FirstHold"), 0u);
  EXPECT_EQ(h.endpoint()->log().lines(), (std::vector<std::string>{"AnswerCall ip$10.0.0.7:1720/1 true"}));
}

// A detached device takes every call whose address names it with it, in every set, one at a time; calls of
// other devices stay.
TEST_F(MakeRoom, DeviceDetachClearsItsCallsInEverySet) {
  const std::string device = "jex control 2";
  int n = 0;
  for (CCallTokenQueue* calls : {&h.calls(CallSet::Established), &h.calls(CallSet::Held), &h.calls(CallSet::RemoteHold),
                                 &h.calls(CallSet::Incoming), &h.calls(CallSet::Outgoing)}) {
    ++n;
    calls->Add(fmt::format("{}*{}@10.0.0.1", n, device), fmt::format("ip$10.0.0.1:1720/{}", n));
    calls->Add(fmt::format("{}*{}@10.0.0.1", n + 10, device), fmt::format("ip$10.0.0.1:1720/{}", n + 10));
    calls->Add("4*jex control 3@10.0.0.1", fmt::format("ip$10.0.0.1:1720/{}", n + 20));
  }
  ADDRESS_MSG detached{};
  copyText(detached.szAddress, device);
  h.postRecord(USB_DEVICE_DETACH, detached);
  h.sync();

  EXPECT_EQ(h.endpoint()->log().count("ClearCall"), 10u);
  for (CCallTokenQueue* calls : {&h.calls(CallSet::Established), &h.calls(CallSet::Held), &h.calls(CallSet::RemoteHold),
                                 &h.calls(CallSet::Incoming), &h.calls(CallSet::Outgoing)}) {
    EXPECT_EQ(calls->GetCount(), 1);
    std::string token;
    EXPECT_FALSE(calls->FindContaining(device, token));
  }

  // A detach without a device name is not a licence to clear every call.
  h.endpoint()->log().clear();
  h.postRecord(USB_DEVICE_DETACH, ADDRESS_MSG{});
  h.sync();
  EXPECT_EQ(h.endpoint()->log().size(), 0u);
  EXPECT_EQ(h.calls(CallSet::Established).GetCount(), 1);
}

// Listening: a party that listens to this terminal cannot be listened to (security denial); a second
// press on a listening call ends it; otherwise a listening call is placed.
TEST_F(MakeRoom, ListeningRequests) {
  h.calls(CallSet::IncomingListening).Add("10.0.0.7@10.0.0.7", "ip$10.0.0.7:1720/1");
  h.postRecord(FUNCTION_8_ADDRESS, Request("10.0.0.7", "10.0.0.7"));
  h.sync();
  const auto released = OfCode(h.windowRecords(), CONNECTION_RELEASED);
  ASSERT_EQ(released.size(), 1u);
  EXPECT_EQ(released[0].as<CONNECTION_CLEARED_PROPERTY_MSG>().callEndReason, 14u);
  EXPECT_EQ(h.endpoint()->log().size(), 0u);

  h.endpoint()->addConnection("ip$10.0.0.8:1720/2");
  h.calls(CallSet::OutgoingListening).Add("10.0.0.8@10.0.0.8", "ip$10.0.0.8:1720/2");
  h.postRecord(FUNCTION_8_ADDRESS, Request("10.0.0.8", "10.0.0.8"));
  h.sync();
  EXPECT_EQ(h.endpoint()->log().lines(), (std::vector<std::string>{"ClearCall ip$10.0.0.8:1720/2 0"}));
}

// An invitation into a room that does not exist is refused with the error tone, a released report and the
// journal.
TEST_F(MakeRoom, InvitationWithoutRoomIsRefused) {
  h.endpoint()->defaultRoomName = "room1";
  h.postRecord(FUNCTION_6_ADDRESS, Request("7001", "10.0.0.7"));
  h.sync();
  EXPECT_EQ(Sounded(h, Tone::Error), 1u);
  const auto released = OfCode(h.windowRecords(), CONNECTION_RELEASED);
  ASSERT_EQ(released.size(), 1u);
  EXPECT_EQ(fieldText(released[0].as<CONNECTION_CLEARED_PROPERTY_MSG>().szAddress), "7001@10.0.0.7");
  EXPECT_EQ(released[0].as<CONNECTION_CLEARED_PROPERTY_MSG>().callEndReason, 255u);
  EXPECT_EQ(OfCode(h.windowRecords(), INFO_MESSAGE).size(), 1u);
}

// Function key 7 makes the next call join the keypad's room, or the default room when the keypad is empty;
// the call after it is an ordinary call again.
TEST_F(MakeRoom, FunctionKey7JoinsTheNextCallToARoom) {
  h.endpoint()->defaultRoomName = "room1";
  h.endpoint()->nextCallToken = "ip$10.0.0.7:1720/1";
  h.window().dialString = "555";
  h.post(FUNCTION_KEY_7);
  h.postRecord(USER_CALL_BEGIN, Request("7001"));
  h.sync();
  EXPECT_EQ(h.endpoint()->log().count("JoinRoom 555"), 1u);

  h.window().dialString.clear();
  h.endpoint()->nextCallToken = "ip$10.0.0.8:1720/2";
  h.post(FUNCTION_KEY_7);
  h.postRecord(USER_CALL_BEGIN, Request("7002"));
  h.endpoint()->nextCallToken = "ip$10.0.0.9:1720/3";
  h.postRecord(USER_CALL_BEGIN, Request("7003"));
  h.sync();
  EXPECT_EQ(h.endpoint()->log().count("JoinRoom room1"), 1u);
  EXPECT_EQ(h.endpoint()->log().count("JoinRoom"), 2u);
}

}  // namespace
}  // namespace engine::test
