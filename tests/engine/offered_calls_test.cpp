// Calls the endpoint offers, answers by itself or passes on as offered listening calls: the size limit of
// the incoming set, the ring-in and its period, and the answers the endpoint gets.
#include "call_road_support.h"
#include "engine/call_state_codes.h"
#include "foundation/sound_signal_cfg.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace engine::test {
namespace {

using namespace foundation;
using namespace std::chrono_literals;

class OfferedCalls : public ::testing::Test {
protected:
  OfferedCalls() { h.setHostAddress(kOwnHost); }

  void Offer(const std::string& token, const std::string& address) {
    h.postRecord(ENDPOINT_INCOMING_CALL, Offered(token, address));
    h.sync();
  }
  void EnableSignal(std::uint32_t kind, bool on) {
    h.config().setBoolean("SoundsParameters", CSoundSignalCfg(kind).GetEnableKey(), on);
  }
  std::size_t Shown() { return OfCode(h.windowRecords(), CONNECTION_INCOMING).size(); }

  EngineHarness h;
};

// With "IncomingQueueSize" 3 the fourth offered call is refused as remote busy and not shown; with 0 there
// is no limit.
TEST_F(OfferedCalls, CallBeyondTheQueueSizeIsRefusedWithRemoteBusy) {
  h.endpoint()->incomingQueueSize = 3;
  for (int i = 1; i <= 4; ++i) Offer(fmt::format("ip$10.0.0.{}:1720/{}", i + 10, i), fmt::format("10.0.0.{}", i + 10));
  EXPECT_EQ(Shown(), 3u);
  EXPECT_EQ(h.endpoint()->log().lines(), (std::vector<std::string>{"ClearCall ip$10.0.0.14:1720/4 17"}));
  EXPECT_EQ(h.calls(CallSet::Incoming).GetCount(), 3);

  h.endpoint()->incomingQueueSize = 0;
  Offer("ip$10.0.0.15:1720/5", "10.0.0.15");
  EXPECT_EQ(Shown(), 4u);
  EXPECT_EQ(h.calls(CallSet::Incoming).GetCount(), 4);
}

// The first offered call rings and announces the caller's line busy; a call offered again is neither shown
// nor rung again.
TEST_F(OfferedCalls, SecondOfferOfACallIsNotShownAgain) {
  h.config().setString("LinePrefixPlan", "10.0.0.", "line 1");
  Offer("ip$10.0.0.7:1720/1", "10.0.0.7");
  EXPECT_EQ(Shown(), 1u);
  EXPECT_EQ(Sounded(h, Tone::RingIn), 1u);
  EXPECT_EQ(OfCode(h.windowRecords(), EXTERNAL_LINE_BUSY_LOCAL).size(), 1u);
  Offer("ip$10.0.0.7:1720/1", "10.0.0.7");
  EXPECT_EQ(Shown(), 1u);
  EXPECT_EQ(Sounded(h, Tone::RingIn), 1u);
  EXPECT_EQ(h.calls(CallSet::Incoming).GetCount(), 1);
}

// A call offered again while the incoming set is full is the call already waiting there: it is kept, not
// refused as busy.
TEST_F(OfferedCalls, SecondOfferIntoAFullQueueKeepsTheCall) {
  h.endpoint()->incomingQueueSize = 1;
  Offer("ip$10.0.0.7:1720/1", "10.0.0.7");
  Offer("ip$10.0.0.7:1720/1", "10.0.0.7");
  EXPECT_EQ(Shown(), 1u);
  EXPECT_TRUE(h.endpoint()->log().lines().empty());
  EXPECT_EQ(h.calls(CallSet::Incoming).GetCount(), 1);
}

// With the buzzer on, the ring-in timer practically never repeats; without it the ring-in repeats every
// "RingInSoundPeriod" ms, and a second offered call does not ring while the timer runs.
TEST_F(OfferedCalls, RingInRepeatsByItsPeriodUnlessTheBuzzerSounds) {
  LinkSoundSettings settings = DefaultSoundSettings();
  settings.RingInSoundPeriod = 4000;
  h.engine().SetSoundSettings(settings);
  EnableSignal(CSoundSignalCfg::RingIn, true);

  EnableSignal(CSoundSignalCfg::Buzzer, true);
  Offer("ip$10.0.0.7:1720/1", "10.0.0.7");
  EXPECT_TRUE(h.engine().IsRingInSoundRunning());
  h.advance(3600s);
  EXPECT_EQ(Sounded(h, Tone::RingIn), 1u);

  CONNECTION_CLEARED_PROPERTY_MSG cleared{};
  copyText(cleared.szToken, "ip$10.0.0.7:1720/1");
  copyText(cleared.szAddress, "10.0.0.7");
  h.postRecord(ENDPOINT_CONNECTION_CLEARED, cleared);  // no offered call left: the ring-in stops
  h.sync();
  EXPECT_FALSE(h.engine().IsRingInSoundRunning());

  EnableSignal(CSoundSignalCfg::Buzzer, false);
  Offer("ip$10.0.0.8:1720/2", "10.0.0.8");
  Offer("ip$10.0.0.9:1720/3", "10.0.0.9");
  EXPECT_EQ(Sounded(h, Tone::RingIn), 2u);  // one for each time the timer was not running
  h.advance(3999ms);
  EXPECT_EQ(Sounded(h, Tone::RingIn), 2u);
  h.advance(1ms);
  EXPECT_EQ(Sounded(h, Tone::RingIn), 3u);
}

// A ring-in expiry already queued when the ring-in stops is dropped, and so is one queued before the
// ring-in started again; the new run repeats after its own full period.
TEST_F(OfferedCalls, RingInExpiryQueuedBeforeTheStopIsDropped) {
  LinkSoundSettings settings;
  settings.RingInSoundPeriod = 4000;
  h.engine().SetSoundSettings(settings);
  EnableSignal(CSoundSignalCfg::RingIn, true);
  EnableSignal(CSoundSignalCfg::Buzzer, false);
  CONNECTION_CLEARED_PROPERTY_MSG cleared{};
  copyText(cleared.szToken, "ip$10.0.0.7:1720/1");
  copyText(cleared.szAddress, "10.0.0.7");

  Offer("ip$10.0.0.7:1720/1", "10.0.0.7");
  h.holdEngine();
  h.postRecord(ENDPOINT_CONNECTION_CLEARED, cleared);  // the last offered call goes: the ring-in stops
  h.fireTimers(4000ms);                                // the expiry queues behind the stop
  h.releaseEngine();
  EXPECT_FALSE(h.engine().IsRingInSoundRunning());
  EXPECT_EQ(h.traces().count("Enter - OnRingInSoundAgain"), 0u);

  Offer("ip$10.0.0.7:1720/1", "10.0.0.7");
  h.holdEngine();
  h.postRecord(ENDPOINT_CONNECTION_CLEARED, cleared);
  h.postRecord(ENDPOINT_INCOMING_CALL, Offered("ip$10.0.0.8:1720/2", "10.0.0.8"));  // rings anew
  h.fireTimers(4000ms);
  h.releaseEngine();
  EXPECT_TRUE(h.engine().IsRingInSoundRunning());
  EXPECT_EQ(h.traces().count("Enter - OnRingInSoundAgain"), 0u);
  h.advance(3999ms);
  EXPECT_EQ(h.traces().count("Enter - OnRingInSoundAgain"), 0u);
  h.advance(1ms);
  EXPECT_EQ(h.traces().count("Enter - OnRingInSoundAgain"), 1u);
}

// A disabled ring-in signal sounds once and is not repeated.
TEST_F(OfferedCalls, DisabledRingInIsNotRepeated) {
  EnableSignal(CSoundSignalCfg::RingIn, false);
  Offer("ip$10.0.0.7:1720/1", "10.0.0.7");
  EXPECT_EQ(Sounded(h, Tone::RingIn), 1u);
  EXPECT_FALSE(h.engine().IsRingInSoundRunning());
}

// An auto-answered simplex call from a party this terminal already talks to clears both calls; any other
// auto-answered call is filed and shown, and put on hold in auto-answer-on-busy mode 2.
TEST_F(OfferedCalls, AutoAnsweredCalls) {
  h.calls(CallSet::Established).Add("10.0.0.7", "ip$10.0.0.7:1720/1");
  auto simplex = Offered("ip$10.0.0.7:1720/2", "10.0.0.7");
  simplex.callData.bSimplexCall = 1;
  h.postRecord(ENDPOINT_INCOMING_CALL_BEGIN, simplex);
  h.sync();
  EXPECT_EQ(h.endpoint()->log().lines(),
            (std::vector<std::string>{"ClearCall ip$10.0.0.7:1720/2 0", "ClearCall ip$10.0.0.7:1720/1 0"}));
  EXPECT_TRUE(h.calls(CallSet::Incoming).IsEmpty());

  h.endpoint()->autoAnswerOnBusyMode = 2;
  h.endpoint()->addConnection("ip$10.0.0.8:1720/3");
  h.postRecord(ENDPOINT_INCOMING_CALL_BEGIN, Offered("ip$10.0.0.8:1720/3", "10.0.0.8"));
  h.sync();
  EXPECT_EQ(OfCode(h.windowRecords(), CONNECTION_AUTO_ANSWERED).size(), 1u);
  EXPECT_EQ(Entered(h, "HoldCall"), 1u);
  EXPECT_EQ(h.calls(CallSet::Incoming).GetCount(), 1);
}

// An offered listening call is queued and shown; the same call offered again is refused as local busy.
TEST_F(OfferedCalls, IncomingListeningCalls) {
  h.postRecord(ENDPOINT_INCOMING_CALL_2, Offered("ip$10.0.0.7:1720/1", "10.0.0.7"));
  h.postRecord(ENDPOINT_INCOMING_CALL_2, Offered("ip$10.0.0.7:1720/1", "10.0.0.7"));
  h.sync();
  EXPECT_EQ(OfCode(h.windowRecords(), INCOMING_LISTENING_QUEUED).size(), 1u);
  EXPECT_EQ(h.endpoint()->log().lines(), (std::vector<std::string>{"ClearCall ip$10.0.0.7:1720/1 15"}));
}

// Reports on other terminals: a terminal with a held call is shown as a host state of that call, a
// terminal without a call as the terminal's own state; the free list follows busy and free.
TEST_F(OfferedCalls, PeerTerminalStates) {
  HOST_STATE_MSG held{};
  held.address = inet_addr("10.0.0.7");
  HOST_STATE_MSG stranger{};
  stranger.address = inet_addr("10.0.0.9");
  h.calls(CallSet::Held).Add("10.0.0.7", "ip$10.0.0.7:1720/1");

  h.postRecord(TERMINAL_FREE, held);
  h.postRecord(TERMINAL_FREE, stranger);
  h.postRecord(TERMINAL_FREE, stranger);
  h.postRecord(HOST_LOST, held);
  h.postRecord(HOST_LOST, stranger);
  h.sync();
  EXPECT_EQ(h.windowCodes(), (std::vector<std::uint32_t>{HOST_FREE, TERMINAL_FREE, TERMINAL_FREE, HOST_LOST}));
  EXPECT_EQ(h.engine().FreeHostLines(), (std::vector<std::string>{"10.0.0.7", "10.0.0.9"}));

  h.clearRecords();
  h.postRecord(TERMINAL_BUSY, held);
  h.postRecord(TERMINAL_BUSY, stranger);
  h.sync();
  EXPECT_EQ(h.windowCodes(), (std::vector<std::uint32_t>{HOST_BUSY, TERMINAL_BUSY}));
  EXPECT_TRUE(h.engine().FreeHostLines().empty());
}

}  // namespace
}  // namespace engine::test
