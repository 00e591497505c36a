// H.450 services between loopback endpoints: hold and retrieve notifications both ways, and the reject
// for an operation the far end does not serve.
#include "call_fixture.h"

#include "h323stack/h450_apdu.h"
#include "h323stack/h450_types.h"
#include "h323stack/per_codec.h"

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

}  // namespace
}  // namespace h323test
