// H.450.11 call intrusion between loopback endpoints: bob is in a call with carol when alice's call asks
// for a forced release; carol's protection level decides. Then the operations the stack does not offer,
// and the timers CI-T1, CI-T5 and CI-T6 on the test clock.
#include "intrusion_fixture.h"
#include "raw_peer.h"
#include "service_clock.h"

namespace h323test {
namespace {

using h323::H45011Handler;
using h323::RosComponent;

TEST(H450Intrusion, TheProtectionLevelDecidesAForcedRelease) {
  struct Case {
    unsigned cicl;
    unsigned cipl;
    bool allowed;
  };
  for (const Case& test : {Case{3, 2, true}, Case{2, 2, false}}) {
    SCOPED_TRACE(testing::Message() << "capability " << test.cicl << " against protection " << test.cipl);
    IntrusionScene scene;
    scene.c.SetCallIntrusionProtectionLevel(test.cipl);
    ASSERT_NO_FATAL_FAILURE(scene.connectActive());
    ASSERT_NO_FATAL_FAILURE(scene.intrude(test.cicl));
    if (!test.allowed) {
      // Alice's call is cleared, its Release Complete refusing the forced release; bob's call stays.
      EXPECT_TRUE(scene.a.log.waitFor("forced release error 1007"));
      EXPECT_TRUE(waitUntil([&] { return scene.a.endReason(scene.aIntruding).has_value(); }));
      EXPECT_TRUE(scene.b.FindConnectionWithLock(scene.bActive));
      EXPECT_FALSE(scene.c.log.contains("notified impending"));
      continue;
    }
    // Carol and alice hear that the intrusion is impending, and alice's call rings.
    EXPECT_TRUE(scene.c.log.waitFor("notified impending"));
    EXPECT_TRUE(scene.a.log.waitFor("notified impending"));
    EXPECT_TRUE(scene.a.log.contains("OnAlerting"));
    scene.onHandler(scene.b, scene.bIntruding, [&](H45011Handler& handler) {
      EXPECT_EQ(handler.GetIntrusionState(), H45011Handler::CiAwaitForcedRelease);
      EXPECT_EQ(handler.GetCallToClearToken(), scene.bActive);
      EXPECT_EQ(handler.GetIntrudingCallCICL(), test.cicl);
      EXPECT_TRUE(handler.IsTimerRunning());  // CI-T6
    });
    // Bob answers alice: the Connect answers the forced release and CI-T6 stops.
    scene.b.FindConnectionWithLock(scene.bIntruding)->AnsweringCall(h323::H323Connection::AnswerCallNow);
    EXPECT_TRUE(scene.a.log.waitFor("forced release result"));
    EXPECT_TRUE(scene.a.log.waitFor("OnConnectionEstablished"));
    scene.onHandler(scene.b, scene.bIntruding, [](H45011Handler& handler) {
      EXPECT_EQ(handler.GetIntrusionState(), H45011Handler::CiIdle);
      EXPECT_FALSE(handler.IsTimerRunning());
    });
    // Bob's call to carol ends saying that it was force-released.
    scene.b.ClearCallSynchronous(scene.bActive);
    EXPECT_TRUE(scene.c.log.waitFor("notified force-released"));
  }
}

TEST(H450Intrusion, AnIntrusionSaidImpendingBeforeTheAnswerRidesOnTheAlerting) {
  IntrusionScene scene;
  scene.b.impendingAtOnce = true;
  scene.c.SetCallIntrusionProtectionLevel(3);  // refused afterwards: the Alerting's notification is the only one
  ASSERT_NO_FATAL_FAILURE(scene.connectActive());
  ASSERT_NO_FATAL_FAILURE(scene.intrude(3));
  ASSERT_TRUE(scene.a.log.waitFor("forced release error 1007"));
  const auto events = scene.a.log.events();
  const auto notified = std::find(events.begin(), events.end(), "notified impending");
  EXPECT_NE(notified, events.end());
  EXPECT_LT(notified, std::find(events.begin(), events.end(), "OnAlerting"));  // read with the Alerting
  EXPECT_EQ(std::count(events.begin(), events.end(), "notified impending"), 1);
}

TEST(H450Intrusion, AForcedReleaseOfAFreeEndpointIsRefusedAsNotBusy) {
  IntrusionScene scene;
  ASSERT_NO_FATAL_FAILURE(scene.intrude(3));
  scene.onHandler(scene.b, scene.bIntruding, [](H45011Handler& handler) {
    EXPECT_EQ(handler.GetSendState(), H45011Handler::SendWithReleaseComplete);
    EXPECT_EQ(handler.GetReturnState(), H45011Handler::ReturnNotBusy);
  });
  scene.b.FindConnectionWithLock(scene.bIntruding)->AnsweringCall(h323::H323Connection::AnswerCallDenied);
  EXPECT_TRUE(scene.a.log.waitFor("forced release error 1009"));
}

h323::AsnValue withLevel(const h323::AsnType& type, int64_t level) {
  h323::AsnValue value(type);
  value.field("ciCapabilityLevel").setInteger(level);
  return value;
}

TEST(H450Intrusion, ServicesNotOfferedAreRefusedAndIsolationIsAnswered) {
  IntrusionEndPoint a{"alice"};
  IntrusionEndPoint b{"bob"};
  std::string token;
  ASSERT_TRUE(a.MakeCallLocked("1234@127.0.0.1:" + std::to_string(b.listen()), token));
  ASSERT_TRUE(a.log.waitFor("OnConnectionEstablished"));
  ASSERT_TRUE(b.log.waitFor("OnConnectionEstablished"));

  using Kind = RosComponent::Kind;
  struct Case {
    const char* name;
    RosComponent invoke;
    Kind kind;
    int64_t code;
  };
  const Case cases[] = {
      {"intrusion request", RosComponent::invoke(1, 43, h323::encodeContents(withLevel(h323::h450::CIRequestArg, 3))),
       Kind::ReturnError, h323::kH4501NotAvailable},
      {"wait on busy", RosComponent::invoke(2, 47), Kind::ReturnError, h323::kH4501NotAvailable},
      {"silent monitor", RosComponent::invoke(3, 116, h323::encodeContents(withLevel(h323::h450::CISilentArg, 3))),
       Kind::ReturnError, h323::kH4501NotAvailable},
      {"isolate", RosComponent::invoke(4, 45), Kind::ReturnResult, 45},
      {"request without its argument", RosComponent::invoke(5, 43), Kind::Reject, h323::kRejectMistypedArgument},
      {"notification without its argument", RosComponent::invoke(6, 117), Kind::Reject, h323::kRejectMistypedArgument},
      {"forced release with a level out of range",
       RosComponent::invoke(7, 46, std::vector<uint8_t>{0x30}), Kind::Reject, h323::kRejectMistypedArgument},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const auto reply = askFarEnd(a, token, test.invoke);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->kind, test.kind);
    EXPECT_EQ(reply->code, test.code);
  }
  EXPECT_TRUE(b.FindConnectionWithLock(b.incomingToken())->IsCallIntrusion());

  // Call offer and waiting notifications are taken without an answer: the GetCIPL sent after them is
  // answered first.
  std::shared_ptr<h323::H323Connection> caller = a.FindConnectionWithoutLocks(token);
  std::vector<std::unique_ptr<ReplyProbe>> probes;
  {
    auto locked = a.FindConnectionWithLock(token);
    for (int64_t opcode : {h323::h45011::kCfbOverride, h323::h45011::kCallWaiting, h323::h45011::kRemoteUserAlerting}) {
      probes.push_back(std::make_unique<ReplyProbe>(locked->GetH450Dispatcher(), opcode));
      locked->GetH450Dispatcher().Send({RosComponent::invoke(opcode, opcode)});
    }
  }
  ASSERT_TRUE(askFarEnd(a, token, RosComponent::invoke(44, h323::h45011::kCallIntrusionGetCIPL)));
  {
    auto locked = a.FindConnectionWithLock(token);
    for (const auto& probe : probes) EXPECT_FALSE(probe->replied);
    probes.clear();
  }
  a.ClearCallSynchronous(token);
}

TEST(H450Intrusion, EachIntrusionTimerExpiresOnTheTestClock) {
  TestClock clock;
  // CI-T1 at an intruding end: the request's answer is not awaited past it.
  {
    IntrusionEndPoint a{"alice"};
    IntrusionEndPoint b{"bob"};
    a.SetServiceClock(clock.function());
    a.SetCallIntrusionTimeout(1, 3s);
    b.silent = true;
    std::string token;
    ASSERT_TRUE(a.MakeCallLocked("1234@127.0.0.1:" + std::to_string(b.listen()), token));
    ASSERT_TRUE(a.log.waitFor("OnConnectionEstablished"));
    auto call = a.FindConnectionWithLock(token);
    H45011Handler& handler = call->GetH45011Handler();
    EXPECT_FALSE(handler.SendCallIntrusionRequest(4));
    ASSERT_TRUE(handler.SendCallIntrusionRequest(3));
    EXPECT_EQ(expireAtDeadline(clock, handler, clock.now(),
                               [&] { return handler.GetIntrusionState() == H45011Handler::CiAwaitRequestResponse; }),
              3s);
    EXPECT_EQ(handler.GetInvokeId(), 0);
  }
  // CI-T5 at the intruded end: carol never tells her level, so alice's intrusion is refused.
  {
    IntrusionScene scene;
    scene.b.SetServiceClock(clock.function());
    scene.b.SetCallIntrusionTimeout(5, 4s);
    scene.c.silent = true;
    ASSERT_NO_FATAL_FAILURE(scene.connectActive());
    ASSERT_NO_FATAL_FAILURE(scene.intrude(3));
    ASSERT_TRUE(waitUntil([&] { return scene.stateOf(scene.b, scene.bActive) == H45011Handler::CiAwaitCIPL; }));
    scene.onHandler(scene.b, scene.bActive, [&](H45011Handler& handler) {
      EXPECT_EQ(expireAtDeadline(clock, handler, clock.now(),
                                 [&] { return handler.GetIntrusionState() == H45011Handler::CiAwaitCIPL; }),
                4s);
    });
    EXPECT_TRUE(scene.a.log.waitFor("forced release error 1007"));
    EXPECT_TRUE(scene.b.HasConnection(scene.bActive));
  }
  // CI-T6 at the intruded end: nobody answers alice, so bob's call to carol is released and alice answered.
  {
    IntrusionScene scene;
    scene.b.SetServiceClock(clock.function());
    scene.b.SetCallIntrusionTimeout(6, 5s);
    scene.c.SetCallIntrusionProtectionLevel(1);
    ASSERT_NO_FATAL_FAILURE(scene.connectActive());
    ASSERT_NO_FATAL_FAILURE(scene.intrude(2));
    ASSERT_TRUE(scene.a.log.waitFor("notified impending"));
    scene.onHandler(scene.b, scene.bIntruding, [&](H45011Handler& handler) {
      EXPECT_EQ(expireAtDeadline(clock, handler, clock.now(),
                                 [&] { return handler.GetIntrusionState() == H45011Handler::CiAwaitForcedRelease; }),
                5s);
    });
    EXPECT_TRUE(scene.c.log.waitFor("notified force-released"));
    EXPECT_TRUE(scene.b.endReason(scene.bActive).has_value());
    EXPECT_TRUE(scene.a.log.waitFor("forced release result"));
    EXPECT_TRUE(scene.a.log.waitFor("OnConnectionEstablished"));
  }
}

TEST(H450Intrusion, AnIntruderWhoHangsUpBeforeTheAnswerLeavesTheActiveCall) {
  // Alice is made by hand: she releases her ringing intruding call and keeps the channel open, so bob's call
  // lingers until its close wait while CI-T6 would already have run out.
  TestClock clock;
  IntrusionScene scene;
  scene.b.SetServiceClock(clock.function());
  scene.b.SetCallIntrusionTimeout(6, 5s);
  scene.b.answer = h323::H323Connection::AnswerCallPending;
  scene.c.SetCallIntrusionProtectionLevel(1);
  ASSERT_NO_FATAL_FAILURE(scene.connectActive());

  RawPeer alice;
  ASSERT_TRUE(alice.connect(scene.b.listen()));
  auto setup = h323::SignalPdu::build(h323::Q931::MsgType::Setup, 5, false);
  h323::AsnValue level(h323::h450::CIFrcRelArg);
  level.field("ciCapabilityLevel").setInteger(2);
  h323::Octets apdu;
  const auto forcedRelease = RosComponent::invoke(1, h323::h45011::kCallIntrusionForcedRelease, h323::encodeContents(level));
  ASSERT_TRUE(h323::encodeH450({forcedRelease}, apdu));
  setup.uuPdu().field("h4501SupplementaryService").append().setOctets(apdu);
  ASSERT_TRUE(alice.send(setup));
  ASSERT_TRUE(alice.readUntil(h323::Q931::MsgType::Alerting));
  ASSERT_TRUE(scene.c.log.waitFor("notified impending"));
  const std::string intruding = scene.b.incomingToken();
  ASSERT_EQ(scene.stateOf(scene.b, intruding), H45011Handler::CiAwaitForcedRelease);

  ASSERT_TRUE(alice.send(RawPeer::reply(setup, h323::Q931::MsgType::ReleaseComplete)));
  ASSERT_TRUE(waitUntil([&] {
    const auto call = scene.b.FindConnectionWithoutLocks(intruding);
    return !call || call->GetConnectionState() == h323::H323Connection::ShuttingDownConnection;
  }));
  clock.set(clock.now() + 1h);  // CI-T6 is due whenever bob's call looks at its timers again
  ASSERT_TRUE(waitUntil([&] { return !scene.b.HasConnection(intruding); }));
  EXPECT_TRUE(scene.b.HasConnection(scene.bActive));
  EXPECT_FALSE(scene.b.endReason(scene.bActive).has_value());
  EXPECT_FALSE(scene.c.log.contains("notified force-released"));
  // When bob later hangs up on carol, she is not told that the intrusion released her.
  scene.b.ClearCallSynchronous(scene.bActive);
  ASSERT_TRUE(scene.c.log.waitFor("OnConnectionCleared"));  // carol's only call
  EXPECT_FALSE(scene.c.log.contains("notified force-released"));
}

}  // namespace
}  // namespace h323test
