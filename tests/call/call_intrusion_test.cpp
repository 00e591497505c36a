// Call intrusion through the call layer: a terminal in a call with another is intruded by a third whose
// call asks for a forced release; the intruded party's protection level decides, and each terminal's link
// thread hears its part. Then the handler's reports of errors and notifications one by one.
#include "call/my_connection.h"
#include "call/my_h45011_handler.h"
#include "foundation/message_codes.h"
#include "h323stack/h450_apdu.h"
#include "h323stack/h450_types.h"
#include "h323stack/per_codec.h"
#include "h323stack/service_clock.h"
#include "terminal_fixture.h"

namespace calltest {
namespace {

using h323test::TestClock;
using testsupport::waitUntil;
using Call = call::CMyConnection;

/// A terminal whose calls ask for a forced release in their Setup and keep the answer they get.
class IntruderEndPoint : public call::CMyEndPoint {
public:
  using CMyEndPoint::CMyEndPoint;
  ~IntruderEndPoint() override { ShutDown(); }
  std::shared_ptr<h323::H323Connection> CreateConnection(unsigned callReference) override;
  std::atomic<unsigned> level{0};
  std::atomic<std::int64_t> answer{-1};  // 0: the result; an error code; -1: nothing yet
};

class IntrudingHandler final : public call::CMyH45011Handler {
public:
  IntrudingHandler(Call& connection, IntruderEndPoint& endpoint)
      : CMyH45011Handler(connection, connection.GetH450Dispatcher(), endpoint.linkQueue()), m_endpoint(endpoint) {}
  void AttachToSetup(std::vector<h323::RosComponent>& out) override {
    h323::AsnValue argument(h323::h450::CIFrcRelArg);
    argument.field("ciCapabilityLevel").setInteger(m_endpoint.level.load());
    m_invoke = m_dispatcher.GetNextInvokeId();
    out.push_back(h323::RosComponent::invoke(m_invoke, h323::h45011::kCallIntrusionForcedRelease, h323::encodeContents(argument)));
  }
  bool OnReceivedReturnResult(const h323::RosComponent& result) override {
    if (result.invokeId != m_invoke) return CMyH45011Handler::OnReceivedReturnResult(result);
    m_endpoint.answer = 0;
    return true;
  }
  bool OnReceivedReturnError(const h323::RosComponent& error) override {
    if (error.invokeId != m_invoke) return CMyH45011Handler::OnReceivedReturnError(error);
    m_endpoint.answer = error.code;
    return true;
  }

private:
  IntruderEndPoint& m_endpoint;
  std::int64_t m_invoke = 0;
};

class IntruderConnection : public Call {
public:
  IntruderConnection(IntruderEndPoint& endpoint, unsigned callReference) : Call(endpoint, callReference, endpoint.linkQueue()) {
    SetH45011Handler(std::make_unique<IntrudingHandler>(*this, endpoint));
  }
};

std::shared_ptr<h323::H323Connection> IntruderEndPoint::CreateConnection(unsigned callReference) {
  return std::make_shared<IntruderConnection>(*this, callReference);
}

std::string Text(const Posted& p) { return p.data.empty() ? std::string() : std::string(reinterpret_cast<const char*>(p.data.data())); }

void Load(TestTerminal& t, const std::vector<std::pair<std::string, std::string>>& keys) {
  for (const auto& [key, value] : keys) t.config.setString("EndPointParameters", key, value);
  call::NullPageFieldSink page;
  t.endpoint.LoadConfiguration(platform::Config(t.config, "EndPointParameters"), page);
}

/// B's call to C, once B has it established, and A's call to B asking for a forced release at `level`.
template <typename CTerminal>
void IntrudeIntoBsCall(BasicTerminal<IntruderEndPoint>& a, TestTerminal& b, CTerminal& c, unsigned level,
                       std::string& bActive, std::string& aIntruding) {
  ASSERT_TRUE(engine::ConnectionLock(b.endpoint.MakeCallLocked(Request(c.address(), 1), bActive)));
  ASSERT_TRUE(b.waitFor(foundation::ENDPOINT_CONNECTION_ESTABLISHED));
  a.endpoint.level = level;
  ASSERT_TRUE(engine::ConnectionLock(a.endpoint.MakeCallLocked(Request(b.address(), 2), aIntruding)));
}

TEST(CallIntrusion, TheIntrudedPartysProtectionLevelDecides) {
  struct Case {
    unsigned cicl;
    bool allowed;
  };
  for (const Case& test : {Case{3, true}, Case{2, false}}) {
    SCOPED_TRACE(test.cicl);
    BasicTerminal<IntruderEndPoint> a;
    TestTerminal b, c;
    Load(c, {{"Auto Answer", "true"}, {"CallIntrusionProtectionLevel", "2"}});
    std::string bActive, aIntruding;
    ASSERT_TRUE(engine::ConnectionLock(b.endpoint.MakeCallLocked(Request(c.address(), 1), bActive)));
    ASSERT_TRUE(b.waitFor(foundation::ENDPOINT_CONNECTION_ESTABLISHED));
    ASSERT_TRUE(c.waitFor(foundation::ENDPOINT_CONNECTION_ESTABLISHED));
    a.endpoint.level = test.cicl;
    ASSERT_TRUE(engine::ConnectionLock(a.endpoint.MakeCallLocked(Request(b.address(), 2), aIntruding)));

    const auto incoming = b.waitFor(foundation::ENDPOINT_INCOMING_CALL);
    ASSERT_TRUE(incoming);
    const auto record = incoming->as<foundation::INCOMING_CALL_PROPERTY_MSG>();
    const std::string bIntruding(foundation::fieldText(record.szToken));
    const std::string intruder(foundation::fieldText(record.szAddress));
    ASSERT_FALSE(intruder.empty());
    if (!test.allowed) {
      const auto denied = b.waitFor(foundation::CALL_INTRUSION_DENIED);
      ASSERT_TRUE(denied);
      EXPECT_EQ(Text(*denied), intruder);
      EXPECT_TRUE(waitUntil([&] { return a.endpoint.answer == h323::h45011::kNotAuthorized; }));
      EXPECT_TRUE(waitUntil([&] { return !a.endpoint.HasConnection(aIntruding); }));
      EXPECT_TRUE(b.endpoint.HasConnection(bActive));
      for (const Posted& p : c.drain()) EXPECT_NE(p.code, foundation::CALL_INTRUSION_IMPENDING);
      continue;
    }
    // The operator of the intruded terminal is offered the call; the intruded party hears who intrudes.
    const auto allowed = b.waitFor(foundation::CALL_INTRUSION_ALLOWED);
    ASSERT_TRUE(allowed);
    EXPECT_EQ(Text(*allowed), intruder);
    const auto impending = c.waitFor(foundation::CALL_INTRUSION_IMPENDING);
    ASSERT_TRUE(impending);
    EXPECT_EQ(Text(*impending), intruder);
    EXPECT_TRUE(a.waitFor(foundation::CONNECTION_ALERTING));
    // The operator takes the call: the forced release is answered; the intruded call ends force-released.
    ASSERT_TRUE(b.endpoint.AnswerCall(bIntruding, nullptr));
    EXPECT_TRUE(waitUntil([&] { return a.endpoint.answer == 0; }));
    ASSERT_TRUE(b.endpoint.ClearCall(bActive, h323::EndedByLocalUser));
    const auto released = c.waitFor(foundation::CALL_INTRUSION_FORCE_RELEASED);
    ASSERT_TRUE(released);
    EXPECT_EQ(Text(*released), intruder);
    b.endpoint.ClearCallSynchronous(bIntruding);
  }
}

TEST(CallIntrusion, AnIntrusionIntoAFreeTerminalIsRefusedAsNotBusy) {
  BasicTerminal<IntruderEndPoint> a;
  TestTerminal b;
  a.endpoint.level = 3;
  std::string token;
  ASSERT_TRUE(engine::ConnectionLock(a.endpoint.MakeCallLocked(Request(b.address(), 2), token)));
  const auto denied = b.waitFor(foundation::CALL_INTRUSION_DENIED);
  ASSERT_TRUE(denied);
  EXPECT_FALSE(Text(*denied).empty());
  EXPECT_TRUE(waitUntil([&] { return a.endpoint.answer == h323::h45011::kNotBusy; }));
  EXPECT_TRUE(waitUntil([&] { return !a.endpoint.HasConnection(token) && b.endpoint.GetAllConnections().empty(); }));
}

TEST(CallIntrusion, AnIntrudingCallNobodyTakesIsAnsweredByTheTerminalWhenCiT6RunsOut) {
  BasicTerminal<IntruderEndPoint> a;
  TestTerminal b, c;
  TestClock clock;
  b.endpoint.SetServiceClock(clock.function());
  Load(c, {{"Auto Answer", "true"}, {"CallIntrusionProtectionLevel", "1"}});
  std::string bActive, aIntruding;
  ASSERT_NO_FATAL_FAILURE(IntrudeIntoBsCall(a, b, c, 3, bActive, aIntruding));
  const auto allowed = b.waitFor(foundation::CALL_INTRUSION_ALLOWED);
  ASSERT_TRUE(allowed);
  const auto incoming = b.waitFor(foundation::ENDPOINT_INCOMING_CALL);
  ASSERT_TRUE(incoming);
  const std::string bIntruding(foundation::fieldText(incoming->as<foundation::INCOMING_CALL_PROPERTY_MSG>().szToken));
  {
    engine::ConnectionLock call(b.endpoint.FindConnectionWithLock(bIntruding));
    ASSERT_TRUE(call);
    auto& handler = static_cast<Call*>(call.get())->GetH45011Handler();
    ASSERT_EQ(handler.GetIntrusionState(), h323::H45011Handler::CiAwaitForcedRelease);
    clock.set(*handler.TimerDeadline());
    handler.GetDispatcher().ExpireTimers();
  }
  // The intruded call is released and the terminal takes the intruding call itself.
  const auto timeout = b.waitFor(foundation::CALL_INTRUSION_TIMEOUT);
  ASSERT_TRUE(timeout);
  EXPECT_EQ(Text(*timeout), bIntruding);
  EXPECT_FALSE(b.endpoint.HasConnection(bActive));
  EXPECT_TRUE(waitUntil([&] { return a.endpoint.answer == 0; }));
  EXPECT_TRUE(c.waitFor(foundation::CALL_INTRUSION_FORCE_RELEASED));
  EXPECT_TRUE(a.waitFor(foundation::ENDPOINT_CONNECTION_ESTABLISHED));
}

// The intruding call locks the intruded call to ask its far end's protection level, the intruded call locks
// the intruding one with the answer, and the intruding call, ended by its caller before the operator takes
// it, locks the intruded call again so that its end no longer says force-released. Each lets its own
// call's lock go first (under the thread sanitizer the opposite orders would be a lock-order inversion).
TEST(CallIntrusion, AnIntruderThatHangsUpFirstLeavesTheIntrudedCallUnmarked) {
  BasicTerminal<IntruderEndPoint> a;
  TestTerminal b, c;
  Load(c, {{"Auto Answer", "true"}, {"CallIntrusionProtectionLevel", "1"}});
  std::string bActive, aIntruding;
  ASSERT_NO_FATAL_FAILURE(IntrudeIntoBsCall(a, b, c, 3, bActive, aIntruding));
  ASSERT_TRUE(b.waitFor(foundation::CALL_INTRUSION_ALLOWED));
  const auto incoming = b.waitFor(foundation::ENDPOINT_INCOMING_CALL);
  ASSERT_TRUE(incoming);
  const std::string bIntruding(foundation::fieldText(incoming->as<foundation::INCOMING_CALL_PROPERTY_MSG>().szToken));
  ASSERT_TRUE(c.waitFor(foundation::CALL_INTRUSION_IMPENDING));
  ASSERT_TRUE(a.waitFor(foundation::CONNECTION_ALERTING));

  ASSERT_TRUE(a.endpoint.ClearCall(aIntruding, h323::EndedByLocalUser));
  ASSERT_TRUE(waitUntil([&] { return !b.endpoint.HasConnection(bIntruding); }));
  {
    engine::ConnectionLock active(b.endpoint.FindConnectionWithLock(bActive));
    ASSERT_TRUE(active);
    EXPECT_EQ(static_cast<Call*>(active.get())->GetH45011Handler().GetReturnState(), h323::H45011Handler::ReturnIdle);
  }
  b.endpoint.ClearCallSynchronous(bActive);
  ASSERT_TRUE(waitUntil([&] { return c.endpoint.GetAllConnections().empty(); }));
  for (const Posted& p : c.drain()) EXPECT_NE(p.code, foundation::CALL_INTRUSION_FORCE_RELEASED);
}

/// A terminal whose calls never answer a protection-level request.
class SilentProtectionEndPoint : public call::CMyEndPoint {
public:
  using CMyEndPoint::CMyEndPoint;
  ~SilentProtectionEndPoint() override { ShutDown(); }
  std::shared_ptr<h323::H323Connection> CreateConnection(unsigned callReference) override;
};

class SilentProtectionHandler final : public call::CMyH45011Handler {
public:
  using CMyH45011Handler::CMyH45011Handler;
  void OnReceivedCallIntrusionGetCIPL(std::int64_t, unsigned) override {}
};

std::shared_ptr<h323::H323Connection> SilentProtectionEndPoint::CreateConnection(unsigned callReference) {
  auto call = std::make_shared<Call>(*this, callReference, linkQueue());
  call->SetH45011Handler(std::make_unique<SilentProtectionHandler>(*call, call->GetH450Dispatcher(), linkQueue()));
  return call;
}

// CI-T5 at the intruded terminal: the intruded call, whose protection level never comes, refuses the
// intrusion on the intruding call, which it locks with its own lock let go (the intruding call locked the
// intruded one to ask). Under the thread sanitizer the opposite orders would be a lock-order inversion.
TEST(CallIntrusion, AProtectionLevelThatNeverComesRefusesTheIntrusionAtCiT5) {
  BasicTerminal<IntruderEndPoint> a;
  TestTerminal b;
  BasicTerminal<SilentProtectionEndPoint> c;
  TestClock clock;
  b.endpoint.SetServiceClock(clock.function());
  c.config.setBoolean("EndPointParameters", "Auto Answer", true);
  call::NullPageFieldSink page;
  c.endpoint.LoadConfiguration(platform::Config(c.config, "EndPointParameters"), page);
  std::string bActive, aIntruding;
  ASSERT_NO_FATAL_FAILURE(IntrudeIntoBsCall(a, b, c, 3, bActive, aIntruding));
  const auto awaitingProtection = [&] {
    engine::ConnectionLock call(b.endpoint.FindConnectionWithLock(bActive));
    return call && static_cast<Call*>(call.get())->GetH45011Handler().GetIntrusionState() == h323::H45011Handler::CiAwaitCIPL;
  };
  ASSERT_TRUE(waitUntil(awaitingProtection));
  {
    engine::ConnectionLock call(b.endpoint.FindConnectionWithLock(bActive));
    ASSERT_TRUE(call);
    auto& handler = static_cast<Call*>(call.get())->GetH45011Handler();
    clock.set(*handler.TimerDeadline());
    handler.GetDispatcher().ExpireTimers();
  }
  EXPECT_TRUE(waitUntil([&] { return a.endpoint.answer == h323::h45011::kNotAuthorized; }));
  EXPECT_TRUE(waitUntil([&] { return !a.endpoint.HasConnection(aIntruding); }));
  EXPECT_TRUE(b.endpoint.HasConnection(bActive)) << "the intruded call stays";
}

/// A connection that never runs, for the handler's reports.
struct IdleCall {
  explicit IdleCall(TestTerminal& t) : connection(std::static_pointer_cast<Call>(t.endpoint.CreateConnection(9))) {}
  call::CMyH45011Handler& handler() const { return static_cast<call::CMyH45011Handler&>(connection->GetH45011Handler()); }
  std::shared_ptr<Call> connection;
};

TEST(CallIntrusion, RequestErrorsAreFinalOrNotAsTheirCodeSays) {
  struct Case {
    std::int64_t code;
    bool final;
    bool reported;
  };
  const Case cases[] = {{h323::h45011::kNotAuthorized, true, true},
                        {h323::h45011::kNotBusy, true, false},
                        {h323::h45011::kTemporarilyUnavailable, false, false},
                        {h323::kH4501NotAvailable, false, false}};
  TestTerminal t;
  IdleCall call(t);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(call.handler().OnReceivedInvokeReturnError(c.code, false), c.final);
    const std::vector<std::uint32_t> expected =
        c.reported ? std::vector<std::uint32_t>{foundation::CALL_INTRUSION_ERROR} : std::vector<std::uint32_t>{};
    EXPECT_EQ(Codes(t.linkQueue), expected);
    EXPECT_EQ(call.handler().GetIntrusionState(), h323::H45011Handler::CiIdle);
  }
}

TEST(CallIntrusion, AForcedReleaseWithoutItsArgumentClaimsTheLowestCapability) {
  // The argument is optional: leaving it out claims level 1, and a free terminal refuses it as any other.
  TestTerminal t;
  IdleCall call(t);
  std::vector<std::uint8_t> apdu;
  ASSERT_TRUE(h323::encodeH450({h323::RosComponent::invoke(1, h323::h45011::kCallIntrusionForcedRelease)}, apdu));
  EXPECT_TRUE(call.connection->GetH450Dispatcher().HandleApdu(apdu));
  EXPECT_EQ(call.handler().GetIntrudingCallCICL(), 1u);
  EXPECT_EQ(Codes(t.linkQueue), std::vector<std::uint32_t>{foundation::CALL_INTRUSION_DENIED});
}

TEST(CallIntrusion, NotificationsAreReportedWithTheAddressTheyCarry) {
  using h323::h45011::CIStatus;
  struct Case {
    const char* name;
    CIStatus status;
    std::optional<std::string> address;
    std::optional<std::uint32_t> code;
    bool remoteText;  // the text is the call's remote address
  };
  const Case cases[] = {
      {"impending with an address", CIStatus::IntrusionImpending, "2001@10.0.0.5", foundation::CALL_INTRUSION_IMPENDING, false},
      {"impending with a foreign extension", CIStatus::IntrusionImpending, "", foundation::CALL_INTRUSION_IMPENDING, false},
      {"impending without extension", CIStatus::IntrusionImpending, std::nullopt,
       foundation::CALL_INTRUSION_IMPENDING_NO_TEXT, true},
      {"force-released with an address", CIStatus::ForceReleased, "10.0.0.5", foundation::CALL_INTRUSION_FORCE_RELEASED, false},
      {"force-released without extension", CIStatus::ForceReleased, std::nullopt, foundation::CALL_INTRUSION_FORCE_RELEASED, true},
      {"intruded", CIStatus::Intruded, "10.0.0.5", std::nullopt, false},
      {"intrusion end", CIStatus::IntrusionEnd, std::nullopt, std::nullopt, false},
  };
  TestTerminal t;
  IdleCall call(t);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t.posted.clear();
    call.handler().OnReceivedCallIntrusionNotification(1, c.status, c.address);
    const auto& posted = t.drain();
    if (!c.code) {
      EXPECT_TRUE(posted.empty());
      continue;
    }
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].code, *c.code);
    EXPECT_EQ(Text(posted[0]), c.remoteText ? call.connection->GetRemoteAddress() : *c.address);
    EXPECT_EQ(posted[0].data.size(), Text(posted[0]).size() + 1);
  }
}

}  // namespace
}  // namespace calltest
