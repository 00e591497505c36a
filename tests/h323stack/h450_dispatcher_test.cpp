// The H.450.1 dispatcher: what it answers to invokes, results and errors nobody claims, and the service
// timers on an injected clock.
#include "h323stack/h450_dispatcher.h"

#include "h323stack/h450_types.h"

#include <gtest/gtest.h>

namespace h323 {
namespace {

using namespace std::chrono_literals;

// Drives the dispatcher with encoded APDUs and checks what it hands to a recording sender. A test
// builds the sender first, then the dispatcher on it, then the handlers, which register
// themselves; destruction runs in reverse, so the references they hold stay valid. Incoming
// components go through the real encoder and HandleApdu, reach a probe handler or none, and a
// reply lands in the sender's list. Time moves when a test advances its clock and calls
// ExpireTimers.
struct RecordingSender : H450Sender {
  void sendServiceApdu(std::vector<RosComponent> components) override {
    for (auto& c : components) sent.push_back(std::move(c));
  }
  std::vector<RosComponent> sent;
};

struct TestClock {
  H450Dispatcher::Clock::time_point now{};
  H450Dispatcher::NowFunction function() {
    // The lambda keeps a pointer to this object, so the clock must outlive the dispatcher and must
    // not be moved once the function is handed out.
    return [this] { return now; };
  }
};

/// Serves operation 7 and claims results and errors for invoke id 5.
class ProbeHandler : public H450Handler {
public:
  explicit ProbeHandler(H450Dispatcher& dispatcher) : H450Handler(dispatcher) { dispatcher.AddOpCode(7, *this); }
  bool OnReceivedInvoke(const RosComponent& invoke) override {
    invokes.push_back(invoke.invokeId);
    // Returning false makes the dispatcher reject the argument as mistyped: the bytes {1, 2, 3, 4}
    // have size 4 and fail, while an invoke without contents passes. The id is recorded before
    // this check, so refused invokes are listed too.
    return !invoke.contents || invoke.contents->size() < 4;  // "malformed" when long
  }
  bool OnReceivedReturnResult(const RosComponent& result) override { return result.invokeId == 5; }
  bool OnReceivedReturnError(const RosComponent& error) override { return error.invokeId == 5; }
  void AttachToConnect(std::vector<RosComponent>& out) override { out.push_back(RosComponent::invoke(9, 7)); }
  void OnTimerExpired() override { ++expiries; }

  std::vector<int64_t> invokes;
  int expiries = 0;
};

std::vector<uint8_t> apdu(const std::vector<RosComponent>& components) {
  std::vector<uint8_t> wire;
  EXPECT_TRUE(encodeH450(components, wire));
  return wire;
}

TEST(H450Dispatcher, AnswersWhatNoHandlerClaimsWithTheMatchingReject) {
  RecordingSender sender;
  H450Dispatcher dispatcher(sender);
  ProbeHandler handler(dispatcher);

  struct Case {
    const char* name;
    RosComponent in;
    const char* problemKind;  // nullptr: nothing is sent back
    int64_t problem;
  };
  const Case cases[] = {
      {"served invoke", RosComponent::invoke(1, 7), nullptr, 0},
      {"unknown operation", RosComponent::invoke(2, 99), "invoke", kRejectUnrecognizedOperation},
      {"malformed argument", RosComponent::invoke(3, 7, std::vector<uint8_t>{1, 2, 3, 4}), "invoke", kRejectMistypedArgument},
      {"claimed result", RosComponent::result(5, 7), nullptr, 0},
      {"unclaimed result", RosComponent::result(6, 7), "returnResult", kRejectUnrecognizedInvocation},
      {"claimed error", RosComponent::error(5, 1004), nullptr, 0},
      {"unclaimed error", RosComponent::error(6, 1004), "returnError", kRejectUnrecognizedInvocation},
      {"reject is never answered", RosComponent::reject(8, "invoke", 1), nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The sender accumulates across calls, so each case starts empty for the size check below to
    // count its own reply.
    sender.sent.clear();
    ASSERT_TRUE(dispatcher.HandleApdu(apdu({c.in})));
    if (!c.problemKind) {
      EXPECT_TRUE(sender.sent.empty());
      continue;
    }
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0].kind, RosComponent::Kind::Reject);
    EXPECT_EQ(sender.sent[0].invokeId, c.in.invokeId);
    EXPECT_EQ(sender.sent[0].problemKind, c.problemKind);
    EXPECT_EQ(sender.sent[0].code, c.problem);
  }
  // Id 2 is absent because operation 99 has no handler; id 3 is present because the handler saw it
  // before refusing it.
  EXPECT_EQ(handler.invokes, (std::vector<int64_t>{1, 3}));

  sender.sent.clear();
  // Bytes that do not decode yield false and no reject, unlike a decoded component nobody claims.
  EXPECT_FALSE(dispatcher.HandleApdu(std::vector<uint8_t>{0xFF, 0x01}));
  EXPECT_TRUE(sender.sent.empty());
  EXPECT_EQ(dispatcher.Attach(H450Message::Connect).size(), 1u);
  EXPECT_TRUE(dispatcher.Attach(H450Message::Alerting).empty());
}

TEST(H450Dispatcher, ARemovedHandlerLeavesItsOperationsUnknown) {
  RecordingSender sender;
  H450Dispatcher dispatcher(sender);
  auto first = std::make_unique<ProbeHandler>(dispatcher);
  auto replacement = std::make_unique<ProbeHandler>(dispatcher);  // takes operation 7 over
  // Destroying the earlier handler must not drop operation 7, which now belongs to the
  // replacement.
  first.reset();
  ASSERT_TRUE(dispatcher.HandleApdu(apdu({RosComponent::invoke(1, 7)})));
  EXPECT_EQ(replacement->invokes, (std::vector<int64_t>{1}));
  replacement.reset();
  ASSERT_TRUE(dispatcher.HandleApdu(apdu({RosComponent::invoke(2, 7)})));
  ASSERT_EQ(sender.sent.size(), 1u);
  EXPECT_EQ(sender.sent[0].code, kRejectUnrecognizedOperation);
}

TEST(H450Dispatcher, AHandlerRemovedDuringAReplyIsNotOfferedIt) {
  // The first handler withdraws the second (which would claim invoke 5) before declining the reply itself.
  struct Withdrawing : ProbeHandler {
    using ProbeHandler::ProbeHandler;
    bool OnReceivedReturnResult(const RosComponent&) override {
      // The removal happens while the dispatcher is still offering the reply to its handlers, so
      // its walk has to tolerate the list changing underneath it.
      if (other) m_dispatcher.RemoveHandler(*other);
      return false;
    }
    H450Handler* other = nullptr;
  };
  RecordingSender sender;
  H450Dispatcher dispatcher(sender);
  Withdrawing first(dispatcher);
  ProbeHandler second(dispatcher);
  first.other = &second;
  ASSERT_TRUE(dispatcher.HandleApdu(apdu({RosComponent::result(5, 7)})));
  // Had the second handler still been asked, it would have claimed id 5 and nothing would have
  // been sent.
  ASSERT_EQ(sender.sent.size(), 1u);
  EXPECT_EQ(sender.sent[0].problemKind, "returnResult");
  EXPECT_EQ(sender.sent[0].code, kRejectUnrecognizedInvocation);
}

TEST(H450Dispatcher, InvokeIdsSkipZeroWhenTheyWrap) {
  RecordingSender sender;
  H450Dispatcher dispatcher(sender);
  int64_t id = 0;
  // A fresh dispatcher starts at 1, so 65535 calls end on 65535 and the next one wraps past 0 to
  // 1.
  for (int i = 0; i < 65535; ++i) id = dispatcher.GetNextInvokeId();
  EXPECT_EQ(id, 65535);
  EXPECT_EQ(dispatcher.GetNextInvokeId(), 1);
}

TEST(H450Dispatcher, ServiceTimersRunOnTheInjectedClock) {
  RecordingSender sender;
  TestClock clock;
  H450Dispatcher dispatcher(sender, clock.function());
  ProbeHandler handler(dispatcher);
  EXPECT_EQ(dispatcher.NextDeadline(), H450Dispatcher::Clock::time_point::max());
  handler.StartTimer(10s);
  EXPECT_EQ(dispatcher.NextDeadline(), clock.now + 10s);
  clock.now += 9999ms;
  dispatcher.ExpireTimers();
  EXPECT_EQ(handler.expiries, 0);
  // 9999 ms plus 1 ms lands exactly on the 10 s deadline, which already counts as expired.
  clock.now += 1ms;
  dispatcher.ExpireTimers();
  EXPECT_EQ(handler.expiries, 1);
  EXPECT_FALSE(handler.IsTimerRunning());
  // A timer fires once per start, so a further pass at the same instant adds no expiry.
  dispatcher.ExpireTimers();
  EXPECT_EQ(handler.expiries, 1);
  handler.StartTimer(1s);
  handler.StopTimer();
  // An hour is far past the 1 s deadline, so an unchanged count shows that the stop took effect.
  clock.now += 1h;
  dispatcher.ExpireTimers();
  EXPECT_EQ(handler.expiries, 1);
}

}  // namespace
}  // namespace h323
