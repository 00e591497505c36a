// User input, reverse mute, a held call joined by the call layer, the busy-then-free announcement of an
// external line, digits sent one by one into a line call, and the gatekeeper request.
#include "call_road_support.h"
#include "engine/call_state_codes.h"

#include <gtest/gtest.h>

namespace engine::test {
namespace {

using namespace foundation;
using namespace std::chrono_literals;

class EngineTimers : public ::testing::Test {
protected:
  EngineTimers() {
    h.setHostAddress(kOwnHost);
    h.config().setString("LinePrefixPlan", "9", "city line");
  }
  FakeConnection& Establish(const std::string& address, const std::string& token) {
    FakeConnection& call = h.endpoint()->addConnection(token);
    call.remoteAddress = address;
    h.calls(CallSet::Established).Add(address, token);
    return call;
  }

  EngineHarness h;
};

// The keypad text goes into the first established call character by character, "!" as a 500 ms hook
// flash; without an established call nothing is sent.
TEST_F(EngineTimers, UserInputInOrderWithHookFlash) {
  h.postText(USER_INPUT, "12!3");
  h.sync();
  FakeConnection& call = Establish("10.0.0.7", "ip$10.0.0.7:1720/1");
  h.postText(USER_INPUT, "12!3");
  h.sync();
  EXPECT_EQ(call.log().lines(), (std::vector<std::string>{"SendUserInput 1", "SendUserInput 2",
                                                           "SendUserInputTone ! 500", "SendUserInput 3"}));
  EXPECT_EQ(h.endpoint()->openLocks(), 0);
}

TEST_F(EngineTimers, ReverseMuteOnEveryEstablishedCall) {
  FakeConnection& first = Establish("10.0.0.7", "ip$10.0.0.7:1720/1");
  FakeConnection& second = Establish("10.0.0.8", "ip$10.0.0.8:1720/2");
  h.post(USER_REVERSE_MUTE_ON);
  h.post(USER_REVERSE_MUTE_OFF);
  h.sync();
  for (FakeConnection* call : {&first, &second})
    EXPECT_EQ(call->log().lines(), (std::vector<std::string>{"SetReverseMute 1", "SetReverseMute 0"}));
  EXPECT_EQ(h.windowCodes(), (std::vector<std::uint32_t>{REVERSE_MUTE_ON, REVERSE_MUTE_OFF}));
}

// A call cleared on an external line announces the line busy at once and free 1250 ms later, once; an
// address without a line prefix announces nothing.
TEST_F(EngineTimers, LineBusyThenFree) {
  CONNECTION_CLEARED_PROPERTY_MSG cleared{};
  copyText(cleared.szToken, "ip$10.0.0.7:1720/1");
  copyText(cleared.szAddress, "9123@10.0.0.20");
  h.postRecord(ENDPOINT_CONNECTION_CLEARED_2, cleared);
  h.sync();
  const auto busy = OfCode(h.windowRecords(), EXTERNAL_LINE_BUSY_LOCAL);
  ASSERT_EQ(busy.size(), 1u);
  EXPECT_EQ(fieldText(busy[0].as<NAME_STATE_MSG>().szName), "9");
  ASSERT_EQ(OfCode(h.notifyRecords(), NOTIFY_EXT_LINE_BUSY).size(), 1u);
  EXPECT_EQ(OfCode(h.notifyRecords(), NOTIFY_EXT_LINE_BUSY)[0].text(), "9");

  h.advance(1249ms);
  EXPECT_TRUE(OfCode(h.notifyRecords(), NOTIFY_EXT_LINE_FREE).empty());
  h.advance(1ms);
  h.advance(5000ms);
  ASSERT_EQ(OfCode(h.notifyRecords(), NOTIFY_EXT_LINE_FREE).size(), 1u);
  EXPECT_EQ(OfCode(h.notifyRecords(), NOTIFY_EXT_LINE_FREE)[0].text(), "9");
  EXPECT_EQ(OfCode(h.windowRecords(), EXTERNAL_LINE_FREE_ON_HOST).size(), 1u);

  h.clearRecords();
  copyText(cleared.szAddress, "10.0.0.7");
  h.postRecord(ENDPOINT_CONNECTION_CLEARED_2, cleared);
  h.sync();
  h.advance(2000ms);
  EXPECT_TRUE(OfCode(h.windowRecords(), EXTERNAL_LINE_BUSY_LOCAL).empty());
  EXPECT_TRUE(OfCode(h.notifyRecords(), NOTIFY_EXT_LINE_FREE).empty());
}

// The call layer joined a held call with an established one: the held call is taken back, both parties
// are reported released and leave the engine's sets; a pair the engine does not hold changes nothing.
TEST_F(EngineTimers, TokenPairJoinsHeldAndEstablished) {
  TOKEN_PAIR_MSG pair{};
  copyText(pair.szToken, "ip$10.0.0.7:1720/1");
  copyText(pair.szPairedToken, "ip$10.0.0.8:1720/2");
  h.postRecord(CONNECTION_TOKEN_PAIR, pair);
  h.sync();
  EXPECT_EQ(h.postedCount(), 0u);

  h.endpoint()->addConnection("ip$10.0.0.7:1720/1").remoteAddress = "10.0.0.7";
  h.calls(CallSet::Held).Add("10.0.0.7", "ip$10.0.0.7:1720/1");
  Establish("10.0.0.8", "ip$10.0.0.8:1720/2");
  h.postRecord(CONNECTION_TOKEN_PAIR, pair);
  h.sync();
  EXPECT_EQ(h.endpoint()->connection("ip$10.0.0.7:1720/1")->log().lines(), (std::vector<std::string>{"RetrieveCall"}));
  const auto released = OfCode(h.windowRecords(), CONNECTION_RELEASED);
  ASSERT_EQ(released.size(), 2u);
  EXPECT_EQ(fieldText(released[0].as<CONNECTION_CLEARED_PROPERTY_MSG>().szAddress), "10.0.0.8");
  EXPECT_EQ(fieldText(released[1].as<CONNECTION_CLEARED_PROPERTY_MSG>().szAddress), "10.0.0.7");
  EXPECT_TRUE(h.calls(CallSet::Established).IsEmpty());
  EXPECT_TRUE(h.calls(CallSet::Held).IsEmpty());
  EXPECT_EQ(OfCode(h.windowRecords(), NO_ACTIVE_CALLS).size(), 1u);
}

std::unique_ptr<CMyTimer> LineDigitsTimer(const std::string& digits, const std::string& token) {
  auto timer = std::make_unique<CMyTimer>(LinkTimerNotifier::OnExternalLineSendUserInput, digits);
  timer->SetSecondText(token);
  return timer;
}

// The digits go into the call one 100 ms tone at a time, 200 ms apart; after the last one the timer is gone.
TEST_F(EngineTimers, LineDigitsSentOneByOne) {
  FakeConnection& call = h.endpoint()->addConnection("ip$10.0.0.7:1720/1");
  h.addTimer(LineDigitsTimer("4#2", "ip$10.0.0.7:1720/1"), 50ms);
  h.advance(50ms);
  EXPECT_EQ(call.log().lines(), (std::vector<std::string>{"SendUserInputIndicationTone 4 100"}));
  h.advance(199ms);
  EXPECT_EQ(call.log().size(), 1u);
  h.advance(1ms);
  h.advance(200ms);
  h.advance(2000ms);
  EXPECT_EQ(call.log().lines(), (std::vector<std::string>{"SendUserInputIndicationTone 4 100",
                                                           "SendUserInputIndicationTone # 100",
                                                           "SendUserInputIndicationTone 2 100"}));
  EXPECT_EQ(h.endpoint()->openLocks(), 0);
}

// A call that is gone ends the sending: the rest of the digits is dropped and the timer is not armed again,
// so a later call with the same token gets nothing. An empty digit text sends nothing.
TEST_F(EngineTimers, LineDigitsStopWhenTheCallIsGone) {
  const std::string token = "ip$10.0.0.7:1720/1";
  h.endpoint()->addConnection(token);
  h.addTimer(LineDigitsTimer("123", token), 50ms);
  h.advance(50ms);
  EXPECT_EQ(h.endpoint()->connection(token)->log().size(), 1u);
  h.endpoint()->removeConnection(token);
  h.advance(200ms);
  FakeConnection& later = h.endpoint()->addConnection(token);
  h.advance(2000ms);
  EXPECT_EQ(later.log().size(), 0u);

  h.addTimer(LineDigitsTimer("", token), 0ms);
  h.advance(2000ms);
  EXPECT_EQ(later.log().size(), 0u);
  EXPECT_EQ(h.endpoint()->openLocks(), 0);
}

TEST_F(EngineTimers, GatekeeperRequestReachesTheEndPoint) {
  h.addTimer(std::make_unique<CMyTimer>(LinkTimerNotifier::OnGkRequest), 10ms);
  h.advance(10ms);
  EXPECT_EQ(h.endpoint()->log().count("GatekeeperRequest"), 1u);
  EXPECT_EQ(h.traces().count("Exit - OnGkRequest"), 1u);
}

}  // namespace
}  // namespace engine::test
