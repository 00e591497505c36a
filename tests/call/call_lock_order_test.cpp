// The lock order between two calls of a terminal: a step of one call that needs the other call of a pair or
// of a transfer lets its own call's lock go before it locks the other one. Each test drives the two calls'
// crossing steps, at once where the calls allow it; a hang ends the test process with a message instead
// of hanging the run, and under the thread sanitizer two calls ever locked in both orders are reported as
// a lock-order inversion.
#include "call/my_connection.h"
#include "call/my_h4502_handler.h"
#include "foundation/message_codes.h"
#include "h323stack/service_clock.h"
#include "terminal_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <latch>
#include <thread>

namespace calltest {
namespace {

using h323test::TestClock;
using testsupport::waitUntil;
using Call = call::CMyConnection;

/// Waits for `done`; when it does not come the calls may hang each other and could not be torn down, so
/// the test process ends at once with `what`.
void MustHappen(const std::function<bool()>& done, const char* what) {
  if (waitUntil(done, std::chrono::seconds(30))) return;
  std::fprintf(stderr, "Hung or never happened: %s\n", what);
  std::fflush(stderr);
  std::_Exit(1);
}

/// A transfer handler that leaves an identify or an initiate request unanswered.
class SilentTransferHandler final : public call::CMyH4502Handler {
public:
  SilentTransferHandler(Call& connection, bool identify, bool initiate)
      : CMyH4502Handler(connection, connection.GetH450Dispatcher()), m_identify(identify), m_initiate(initiate) {}
  bool OnReceivedInvoke(const h323::RosComponent& invoke) override {
    if (m_initiate && invoke.code == h323::h4502::kCallTransferInitiate) return true;
    return CMyH4502Handler::OnReceivedInvoke(invoke);
  }
  void OnReceivedCallTransferIdentify(std::int64_t invokeId) override {
    if (!m_identify) CMyH4502Handler::OnReceivedCallTransferIdentify(invokeId);
  }

private:
  const bool m_identify;
  const bool m_initiate;
};

class SilentEndPoint : public call::CMyEndPoint {
public:
  using CMyEndPoint::CMyEndPoint;
  ~SilentEndPoint() override { ShutDown(); }
  std::shared_ptr<h323::H323Connection> CreateConnection(unsigned callReference) override {
    auto call = std::make_shared<Call>(*this, callReference, linkQueue());
    call->SetH4502Handler(std::make_unique<SilentTransferHandler>(*call, silentIdentify, silentInitiate));
    return call;
  }
  bool silentIdentify = false;  // set before calls start
  bool silentInitiate = false;
};

using SilentTerminal = BasicTerminal<SilentEndPoint>;

template <class Terminal>
bool Reported(Terminal& t, std::uint32_t code, const std::string& token) {
  for (const Posted& p : t.drain())
    if (p.code == code && p.data.size() >= sizeof(foundation::CONNECTION_CLEARED_PROPERTY_MSG) &&
        foundation::fieldText(p.as<foundation::CONNECTION_CLEARED_PROPERTY_MSG>().szToken) == token)
      return true;
  return false;
}

/// Runs the service timer of `token`'s transfer handler out on `clock`.
template <class Terminal>
void ExpireTransferTimer(Terminal& t, TestClock& clock, const std::string& token, h323::H4502Handler::State state) {
  engine::ConnectionLock call(t.endpoint.FindConnectionWithLock(token));
  ASSERT_TRUE(call);
  h323::H4502Handler& handler = static_cast<Call*>(call.get())->GetH4502Handler();
  ASSERT_EQ(handler.GetState(), state);
  clock.set(*handler.TimerDeadline());
  handler.GetDispatcher().ExpireTimers();
}

/// A's primary call to B and secondary call to Carol, both established.
template <class Terminal>
void PlaceTwoCalls(Terminal& a, Terminal& b, Terminal& carol, std::string& primary, std::string& secondary) {
  AutoAnswer(b);
  AutoAnswer(carol);
  ASSERT_TRUE(engine::ConnectionLock(a.endpoint.MakeCallLocked(Request(b.address(), 1), primary)));
  ASSERT_TRUE(engine::ConnectionLock(a.endpoint.MakeCallLocked(Request(carol.address(), 2), secondary)));
  ASSERT_TRUE(waitUntil([&] { return Established(a, primary) && Established(a, secondary); }));
  // The far ends' calls are established too: a hold is sent only from an established call.
  const auto farEndEstablished = [](Terminal& t) {
    const auto tokens = t.endpoint.GetAllConnections();
    return tokens.size() == 1 && Established(t, tokens.front());
  };
  ASSERT_TRUE(waitUntil([&] { return farEndEstablished(b) && farEndEstablished(carol); }));
}

template <class Terminal>
void HoldOrRetrieveTheOnlyCall(Terminal& t, bool hold) {
  const auto tokens = t.endpoint.GetAllConnections();
  ASSERT_EQ(tokens.size(), 1u);
  engine::ConnectionLock call(t.endpoint.FindConnectionWithLock(tokens.front()));
  ASSERT_TRUE(call);
  if (hold)
    call->HoldCall();
  else
    call->RetrieveCall();
}

// The paired call locks the owner for its far end's hold and retrieve; the owner's end locks the paired
// call to take it out of the pair. The pair is made by the transfer handler, which locks the primary call
// from the secondary's service timer.
TEST(CallLockOrder, APairedCallsHoldAndItsOwnersEndCrossWithoutHanging) {
  SilentTerminal a, b, carol;
  TestClock clock;
  a.endpoint.SetServiceClock(clock.function());
  carol.endpoint.silentIdentify = true;
  std::string primary, secondary;
  PlaceTwoCalls(a, b, carol, primary, secondary);

  a.endpoint.ConsultationTransfer(primary, secondary);
  ExpireTransferTimer(a, clock, secondary, h323::H4502Handler::CtAwaitIdentifyResponse);
  ASSERT_TRUE(a.waitFor(foundation::CONNECTION_TOKEN_PAIR));

  // Carol holds: the paired call holds its owner, whose far end hears of it.
  HoldOrRetrieveTheOnlyCall(carol, true);
  MustHappen([&] { return b.waitFor(foundation::CONNECTION_REMOTE_HOLD).has_value(); }, "the hold reaches the owner");

  // At once: Carol retrieves (the paired call locks the owner) and the owner ends (it locks the paired call).
  std::latch start(2);
  std::jthread retrieve([&] {
    start.arrive_and_wait();
    HoldOrRetrieveTheOnlyCall(carol, false);
  });
  start.arrive_and_wait();
  a.endpoint.H323EndPoint::ClearCall(primary, h323::EndedByLocalUser);
  retrieve.join();
  MustHappen([&] { return a.endpoint.GetAllConnections().empty(); }, "the pair ends");
  EXPECT_TRUE(Reported(a, foundation::ENDPOINT_CONNECTION_CLEARED, primary));
  EXPECT_TRUE(Reported(a, foundation::ENDPOINT_CONNECTION_CLEARED, secondary)) << "the owner's end ends the pair";
  MustHappen([&] { return b.endpoint.GetAllConnections().empty() && carol.endpoint.GetAllConnections().empty(); },
             "the far ends hear the pair end");
}

// A pair made by the primary call's initiate time-out: the primary locks the consultation call, first to
// withdraw the transfer at its far end and then to join it to the pair.
TEST(CallLockOrder, AnInitiateTimeOutPairsTheCallsFromThePrimarysSide) {
  SilentTerminal a, b, carol;
  TestClock clock;
  a.endpoint.SetServiceClock(clock.function());
  b.endpoint.silentInitiate = true;
  std::string primary, secondary;
  PlaceTwoCalls(a, b, carol, primary, secondary);

  a.endpoint.ConsultationTransfer(primary, secondary);
  MustHappen(
      [&] {
        engine::ConnectionLock call(a.endpoint.FindConnectionWithLock(primary));
        return call && static_cast<Call*>(call.get())->GetH4502Handler().GetState() == h323::H4502Handler::CtAwaitInitiateResponse;
      },
      "the initiate request is sent");
  ExpireTransferTimer(a, clock, primary, h323::H4502Handler::CtAwaitInitiateResponse);
  const auto pair = a.waitFor(foundation::CONNECTION_TOKEN_PAIR);
  ASSERT_TRUE(pair);
  EXPECT_EQ(foundation::fieldText(pair->as<foundation::TOKEN_PAIR_MSG>().szToken), primary);
  {
    engine::ConnectionLock other(a.endpoint.FindConnectionWithLock(secondary));
    ASSERT_TRUE(other);
    EXPECT_EQ(static_cast<Call*>(other.get())->GetPairedToken(), primary);
    EXPECT_TRUE(static_cast<Call*>(other.get())->GetTransferCallIdentity().empty());
  }
  // Carol hangs up: the pair ends together, the owner locking the paired call as it goes.
  HoldOrRetrieveTheOnlyCall(carol, true);
  ASSERT_TRUE(carol.endpoint.H323EndPoint::ClearCall(carol.endpoint.GetAllConnections().front(), h323::EndedByLocalUser));
  MustHappen([&] { return a.endpoint.GetAllConnections().empty(); }, "the pair ends");
}

// A consultation transfer crosses at every terminal: at A the secondary call locks the primary to ask for
// the transfer and the primary locks the secondary when it succeeds; at B the transferred call sets the
// new call up and the new call locks it with its result; at Carol the new call locks the consultation call.
TEST(CallLockOrder, AConsultationTransferLocksEachOtherCallWithItsOwnLetGo) {
  TestTerminal a, b, carol;
  std::string primary, secondary;
  PlaceTwoCalls(a, b, carol, primary, secondary);
  a.endpoint.ConsultationTransfer(primary, secondary);

  const auto offered = carol.waitFor(foundation::ENDPOINT_TRANSFER_START);
  ASSERT_TRUE(offered);
  const std::string cNew(foundation::fieldText(offered->as<foundation::INCOMING_CALL_PROPERTY_MSG>().szToken));
  ASSERT_TRUE(carol.endpoint.AnswerCall(cNew, nullptr));
  MustHappen([&] { return a.endpoint.GetAllConnections().empty(); }, "the transferring terminal's calls end");
  MustHappen([&] { return b.endpoint.GetAllConnections().size() == 1 && carol.endpoint.GetAllConnections().size() == 1; },
             "B and Carol keep only the new call");
  const std::string bNew = b.endpoint.GetLastTransferToken();
  EXPECT_TRUE(waitUntil([&] { return Established(b, bNew); }));
  b.endpoint.ClearCallSynchronous(bNew);
}

// A transfer to a party nobody answers: B's new call fails at once, its clearing locks the transferred
// call while that call's thread may still be setting the new call up, and B answers A with an error.
TEST(CallLockOrder, ATransferToAnUnreachablePartyFailsBackWhileTheNewCallIsSetUp) {
  TestTerminal a, b;
  AutoAnswer(b);
  std::string primary;
  ASSERT_TRUE(engine::ConnectionLock(a.endpoint.MakeCallLocked(Request(b.address(), 1), primary)));
  ASSERT_TRUE(waitUntil([&] { return Established(a, primary); }));
  const std::string bOld = b.endpoint.GetAllConnections().front();

  // A port that refuses: a listener's port once the listener is closed.
  std::uint16_t refusing = 0;
  {
    TestTerminal closed;
    refusing = closed.listen();
  }
  for (int attempt = 0; attempt < 5; ++attempt) {
    {
      engine::ConnectionLock call(a.endpoint.FindConnectionWithLock(primary));
      ASSERT_TRUE(call);
      ASSERT_TRUE(static_cast<Call*>(call.get())->TransferCall("127.0.0.1:" + std::to_string(refusing), std::to_string(attempt + 1)));
    }
    MustHappen(
        [&] {
          engine::ConnectionLock call(a.endpoint.FindConnectionWithLock(primary));
          return call && static_cast<Call*>(call.get())->GetH4502Handler().GetState() == h323::H4502Handler::CtIdle;
        },
        "the transfer's error reaches A");
    MustHappen([&] { return b.endpoint.GetAllConnections().size() == 1; }, "B's new call ends");
    EXPECT_TRUE(Established(b, bOld)) << "the transferred call stays";
  }
}

}  // namespace
}  // namespace calltest
