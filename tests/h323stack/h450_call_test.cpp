// H.450 services between loopback endpoints: hold and retrieve notifications both ways, and the reject
// for an operation the far end does not serve.
#include "call_fixture.h"
#include "service_clock.h"

#include "h323stack/h450_apdu.h"
#include "h323stack/h450_types.h"
#include "h323stack/per_codec.h"
#include "platform/tcp_socket.h"

namespace h323test {
namespace {

/// A connected pair: a's outgoing call to b and b's incoming call.
struct ConnectedPair {
  TestEndPoint a{"alice"};
  TestEndPoint b{"bob"};
  std::string callerToken;
  std::string calleeToken;

  void connect() {
    const std::string bAddress = "@127.0.0.1:" + std::to_string(b.listen());
    ASSERT_TRUE(a.MakeCallLocked("1234" + bAddress, callerToken));
    ASSERT_TRUE(a.log.waitFor("OnConnectionEstablished"));
    ASSERT_TRUE(b.log.waitFor("OnConnectionEstablished"));
    calleeToken = b.incomingToken();
  }
};

TEST(H450Call, HoldAndRetrieveNotificationsSetRemoteHoldAtTheFarEnd) {
  ConnectedPair pair;
  ASSERT_NO_FATAL_FAILURE(pair.connect());
  auto farHold = [](TestEndPoint& endpoint, const std::string& token) {
    auto connection = endpoint.FindConnectionWithLock(token);
    return connection && connection->IsRemoteHold();
  };

  struct Side {
    const char* name;
    TestEndPoint& holder;
    std::string holderToken;
    TestEndPoint& held;
    std::string heldToken;
  };
  const Side sides[] = {{"caller holds", pair.a, pair.callerToken, pair.b, pair.calleeToken},
                        {"callee holds", pair.b, pair.calleeToken, pair.a, pair.callerToken}};
  for (const Side& side : sides) {
    SCOPED_TRACE(side.name);
    {
      auto holder = side.holder.FindConnectionWithLock(side.holderToken);
      ASSERT_TRUE(holder);
      EXPECT_FALSE(holder->HoldCall(false));  // a remote hold is not offered
      EXPECT_TRUE(holder->HoldCall(true));
      EXPECT_FALSE(holder->HoldCall(true));   // already held: no second notification
      EXPECT_TRUE(holder->IsLocalHold());
      EXPECT_FALSE(holder->IsRemoteHold());
    }
    EXPECT_TRUE(waitUntil([&] { return farHold(side.held, side.heldToken); }));
    {
      auto holder = side.holder.FindConnectionWithLock(side.holderToken);
      EXPECT_TRUE(holder->RetrieveCall());
      EXPECT_FALSE(holder->RetrieveCall());
      EXPECT_FALSE(holder->IsLocalHold());
    }
    EXPECT_TRUE(waitUntil([&] { return !farHold(side.held, side.heldToken); }));
  }
  pair.a.ClearCallSynchronous(pair.callerToken);
}

TEST(H450Call, AnUnknownOperationIsRejected) {
  ConnectedPair pair;
  ASSERT_NO_FATAL_FAILURE(pair.connect());
  const auto reply = askFarEnd(pair.a, pair.callerToken, h323::RosComponent::invoke(42, 999));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->kind, h323::RosComponent::Kind::Reject);
  EXPECT_EQ(reply->invokeId, 42);
  EXPECT_EQ(reply->code, h323::kRejectUnrecognizedOperation);
  pair.a.ClearCallSynchronous(pair.callerToken);
}

TEST(H450Call, GetCIPLIsAnsweredWithTheConfiguredProtectionLevel) {
  ConnectedPair pair;
  ASSERT_NO_FATAL_FAILURE(pair.connect());
  for (unsigned level : {0u, 2u, 3u}) {
    SCOPED_TRACE(level);
    pair.b.SetCallIntrusionProtectionLevel(level);
    const auto reply = askFarEnd(pair.a, pair.callerToken, h323::RosComponent::invoke(level + 1, 44));
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->kind, h323::RosComponent::Kind::ReturnResult);
    EXPECT_EQ(reply->invokeId, level + 1);
    ASSERT_TRUE(reply->contents);
    h323::AsnValue result;
    ASSERT_TRUE(h323::perDecode(h323::h450::CIGetCIPLRes, *reply->contents, result));
    EXPECT_EQ(result.find("ciProtectionLevel")->integer(), level);
  }
  pair.b.SetCallIntrusionProtectionLevel(7);  // out of range: lowest protection
  EXPECT_EQ(pair.b.GetCallIntrusionProtectionLevel(), 0u);
  pair.a.ClearCallSynchronous(pair.callerToken);
}

/// Alice with a primary call to bob and a consultation call to carol, media on every call.
struct TransferScene {
  TestEndPoint a{"alice"};
  TestEndPoint b{"bob"};
  TestEndPoint c{"carol"};
  std::string primary;
  std::string secondary;

  void connect() {
    for (TestEndPoint* e : {&a, &b, &c}) e->withMedia = true;
    const std::string bAddress = "@127.0.0.1:" + std::to_string(b.listen());
    const std::string cAddress = "@127.0.0.1:" + std::to_string(c.listen());
    ASSERT_TRUE(a.MakeCallLocked("2001" + bAddress, primary));
    ASSERT_TRUE(waitUntil([&] { return a.established().size() == 1 && b.established().size() == 1; }));
    ASSERT_TRUE(a.MakeCallLocked("3001" + cAddress, secondary));
    ASSERT_TRUE(waitUntil([&] { return a.established().size() == 2 && c.established().size() == 1; }));
  }
};

TEST(H450Transfer, AConsultationTransferJoinsTheFarEndsWithMedia) {
  TransferScene scene;
  ASSERT_NO_FATAL_FAILURE(scene.connect());
  const std::string bPrimary = scene.b.established().front();
  const std::string cSecondary = scene.c.established().front();
  {
    auto secondary = scene.a.FindConnectionWithLock(scene.secondary);
    ASSERT_TRUE(secondary);
    secondary->ConsultationTransfer(scene.primary);
    EXPECT_EQ(secondary->GetH4502Handler().GetState(), h323::H4502Handler::CtAwaitIdentifyResponse);
  }
  // Bob calls carol, and the new call carries media both ways.
  ASSERT_TRUE(waitUntil([&] { return scene.b.established().size() == 2 && scene.c.established().size() == 2; }));
  const std::string bNew = scene.b.established().back();
  auto newCall = scene.b.FindConnectionWithoutLocks(bNew);
  ASSERT_TRUE(newCall);
  EXPECT_TRUE(waitUntil([&] { return static_cast<TestConnection*>(newCall.get())->startedChannels >= 2; }));
  // The old calls are gone: alice's two, bob's primary and carol's consultation call.
  EXPECT_TRUE(waitUntil([&] { return scene.a.endReason(scene.primary) && scene.a.endReason(scene.secondary); }));
  EXPECT_EQ(scene.a.endReason(scene.primary), h323::EndedByCallForwarded);
  EXPECT_TRUE(waitUntil([&] { return scene.b.endReason(bPrimary) && scene.c.endReason(cSecondary); }));
  EXPECT_FALSE(scene.c.FindCallIdentity("1"));  // the identity is withdrawn once used
  EXPECT_TRUE(scene.b.HasConnection(bNew));
  scene.b.ClearCallSynchronous(bNew);
}

TEST(H450Transfer, AnAbandonOutsideTheAwaitedSetupIsIgnored) {
  TransferScene scene;
  ASSERT_NO_FATAL_FAILURE(scene.connect());
  const std::string cSecondary = scene.c.established().front();
  // Idle: the abandon changes nothing (it is not answered), and the identify after it is served.
  scene.a.FindConnectionWithLock(scene.secondary)->GetH450Dispatcher().Send(
      {h323::RosComponent::invoke(5, h323::h4502::kCallTransferAbandon)});
  // Identified: the abandon withdraws the identity.
  const auto identify = askFarEnd(scene.a, scene.secondary, h323::RosComponent::invoke(6, h323::h4502::kCallTransferIdentify));
  ASSERT_TRUE(identify);
  ASSERT_EQ(identify->kind, h323::RosComponent::Kind::ReturnResult);
  h323::AsnValue result;
  ASSERT_TRUE(h323::perDecode(h323::h450::CTIdentifyRes, *identify->contents, result));
  const std::string identity = result.find("callIdentity")->text();
  EXPECT_EQ(scene.c.FindCallIdentity(identity), cSecondary);
  {
    auto secondary = scene.a.FindConnectionWithLock(scene.secondary);
    secondary->GetH450Dispatcher().Send({h323::RosComponent::invoke(7, h323::h4502::kCallTransferAbandon)});
  }
  EXPECT_TRUE(waitUntil([&] { return !scene.c.FindCallIdentity(identity); }));
  auto carol = scene.c.FindConnectionWithLock(cSecondary);
  ASSERT_TRUE(carol);
  EXPECT_EQ(carol->GetH4502Handler().GetState(), h323::H4502Handler::CtIdle);
}

TEST(H450Transfer, EachTransferTimerExpiresOnTheTestClock) {
  using h323::H4502Handler;
  TransferScene scene;
  TestClock clock;
  for (TestEndPoint* e : {&scene.a, &scene.b, &scene.c}) e->SetServiceClock(clock.function());
  scene.a.SetCallTransferTimeout(1, 4s);
  scene.c.SetCallTransferTimeout(2, 5s);
  scene.a.SetCallTransferTimeout(3, 6s);
  scene.b.SetCallTransferTimeout(4, 7s);
  ASSERT_NO_FATAL_FAILURE(scene.connect());
  const std::string bPrimary = scene.b.established().front();
  const std::string cSecondary = scene.c.established().front();
  int error = 0;
  platform::TcpListener silent = platform::TcpListener::listen(platform::SocketAddress{0x7F000001, 0}, error);
  ASSERT_TRUE(silent.isOpen());
  const uint16_t silentPort = silent.localAddress()->port;

  auto stateOf = [](TestEndPoint& e, const std::string& token) {
    auto call = e.FindConnectionWithLock(token);
    return call ? call->GetH4502Handler().GetState() : H4502Handler::CtIdle;
  };

  // CT-T1 at the transferring end: the identify response is not awaited past it.
  {
    auto secondary = scene.a.FindConnectionWithLock(scene.secondary);
    const auto start = clock.now();
    secondary->ConsultationTransfer(scene.primary);
    H4502Handler& handler = secondary->GetH4502Handler();
    EXPECT_EQ(expireAtDeadline(clock, handler, start, [&] { return handler.GetState() == H4502Handler::CtAwaitIdentifyResponse; }), 4s);
  }
  // CT-T2 at the transferred-to end, which answered the identify: its identity goes when no Setup comes.
  ASSERT_TRUE(waitUntil([&] { return stateOf(scene.c, cSecondary) == H4502Handler::CtAwaitSetup; }));
  {
    auto carol = scene.c.FindConnectionWithLock(cSecondary);
    H4502Handler& handler = carol->GetH4502Handler();
    const std::string identity = handler.GetCallIdentity();
    EXPECT_TRUE(scene.c.FindCallIdentity(identity));
    expireAtDeadline(clock, handler, clock.now(), [&] { return handler.GetState() == H4502Handler::CtAwaitSetup; });
    EXPECT_FALSE(scene.c.FindCallIdentity(identity));
  }
  // CT-T3 at the transferring end: the initiate response is not awaited past it. Bob meanwhile calls an
  // address that never answers.
  {
    auto primary = scene.a.FindConnectionWithLock(scene.primary);
    const auto start = clock.now();
    ASSERT_TRUE(primary->TransferCall("127.0.0.1:" + std::to_string(silentPort), "77"));
    H4502Handler& handler = primary->GetH4502Handler();
    EXPECT_EQ(expireAtDeadline(clock, handler, start, [&] { return handler.GetState() == H4502Handler::CtAwaitInitiateResponse; }), 6s);
  }
  // CT-T4 at the transferred end: the new call is given up and the transfer request answered with an error.
  std::string bNew;
  ASSERT_TRUE(waitUntil([&] {
    for (const std::string& token : scene.b.GetAllConnections())
      if (token != bPrimary && stateOf(scene.b, token) == H4502Handler::CtAwaitSetupResponse) bNew = token;
    return !bNew.empty();
  }));
  {
    auto newCall = scene.b.FindConnectionWithLock(bNew);
    H4502Handler& handler = newCall->GetH4502Handler();
    expireAtDeadline(clock, handler, clock.now(), [&] { return handler.GetState() == H4502Handler::CtAwaitSetupResponse; });
  }
  {
    // Locked only after the new call is let go: no thread holds one call while it waits for another.
    auto transferred = scene.b.FindConnectionWithLock(bPrimary);
    EXPECT_EQ(transferred->GetH4502Handler().GetInvokeId(), 0);  // the initiate is answered
  }
  EXPECT_TRUE(waitUntil([&] { return !scene.b.HasConnection(bNew); }));
  EXPECT_TRUE(scene.b.HasConnection(bPrimary));
}

}  // namespace
}  // namespace h323test
