// Loopback endpoints for call intrusion: their calls use an intrusion handler that logs what it hears
// (notifications, and the answers to a forced release that its Setup asked for) and can leave GetCIPL and
// intrusion requests unanswered. IntrusionScene sets up bob's active call to carol, into which alice
// intrudes.
#pragma once

#include "call_fixture.h"

#include "h323stack/h45011_handler.h"
#include "h323stack/h450_types.h"
#include "h323stack/per_codec.h"

namespace h323test {

class IntrusionEndPoint : public TestEndPoint {
public:
  using TestEndPoint::TestEndPoint;
  ~IntrusionEndPoint() override { ShutDown(); }  // before the flags below go
  std::shared_ptr<h323::H323Connection> CreateConnection(unsigned callReference) override;

  /// Outgoing calls ask for a forced release with this capability level (0: they do not).
  std::atomic<unsigned> forcedReleaseLevel{0};
  /// GetCIPL and intrusion requests go unanswered.
  std::atomic<bool> silent{false};
  /// A forced release is at once said to be impending, before the call is answered at all.
  std::atomic<bool> impendingAtOnce{false};
};

class RecordingIntrusionHandler : public h323::H45011Handler {
public:
  RecordingIntrusionHandler(h323::H323Connection& connection, IntrusionEndPoint& endpoint)
      : H45011Handler(connection, connection.GetH450Dispatcher()), m_endpoint(endpoint) {}

  void AttachToSetup(std::vector<h323::RosComponent>& out) override {
    const unsigned level = m_endpoint.forcedReleaseLevel;
    if (level == 0) return;
    h323::AsnValue argument(h323::h450::CIFrcRelArg);
    argument.field("ciCapabilityLevel").setInteger(level);
    m_forcedReleaseInvoke = m_dispatcher.GetNextInvokeId();
    out.push_back(h323::RosComponent::invoke(m_forcedReleaseInvoke, h323::h45011::kCallIntrusionForcedRelease,
                                             h323::encodeContents(argument)));
  }
  bool OnReceivedReturnResult(const h323::RosComponent& result) override {
    if (m_forcedReleaseInvoke == 0 || result.invokeId != m_forcedReleaseInvoke)
      return H45011Handler::OnReceivedReturnResult(result);
    m_endpoint.log.add("forced release result");
    return true;
  }
  bool OnReceivedReturnError(const h323::RosComponent& error) override {
    if (m_forcedReleaseInvoke == 0 || error.invokeId != m_forcedReleaseInvoke)
      return H45011Handler::OnReceivedReturnError(error);
    m_endpoint.log.add("forced release error " + std::to_string(error.code));
    return true;
  }
  void OnReceivedCallIntrusionGetCIPL(int64_t invokeId, unsigned level) override {
    if (!m_endpoint.silent) H45011Handler::OnReceivedCallIntrusionGetCIPL(invokeId, level);
  }
  void OnReceivedCallIntrusionRequest(int64_t invokeId, const h323::AsnValue& argument) override {
    if (!m_endpoint.silent) H45011Handler::OnReceivedCallIntrusionRequest(invokeId, argument);
  }
  bool OnReceivedCallIntrusionForcedRelease(int64_t invokeId, const h323::AsnValue& argument) override {
    if (m_endpoint.impendingAtOnce) m_connection.SetIntrusionImpending();
    return H45011Handler::OnReceivedCallIntrusionForcedRelease(invokeId, argument);
  }
  void OnReceivedCallIntrusionNotification(int64_t invokeId, h323::h45011::CIStatus status,
                                           const std::optional<std::string>& address) override {
    static const char* const names[] = {"impending", "intruded", "isolated", "force-released", "complete", "end"};
    m_endpoint.log.add(std::string("notified ") + names[static_cast<int>(status)] + (address ? " by " + *address : ""));
    H45011Handler::OnReceivedCallIntrusionNotification(invokeId, status, address);
  }

private:
  IntrusionEndPoint& m_endpoint;
  int64_t m_forcedReleaseInvoke = 0;
};

class IntrusionConnection : public TestConnection {
public:
  IntrusionConnection(IntrusionEndPoint& endpoint, unsigned callReference) : TestConnection(endpoint, callReference) {
    SetH45011Handler(std::make_unique<RecordingIntrusionHandler>(*this, endpoint));
  }
};

inline std::shared_ptr<h323::H323Connection> IntrusionEndPoint::CreateConnection(unsigned callReference) {
  return std::make_shared<IntrusionConnection>(*this, callReference);
}

/// Bob in a call with carol; alice calls bob asking for a forced release of that call. Bob's answer to an
/// incoming call stays pending.
struct IntrusionScene {
  IntrusionEndPoint a{"alice"};
  IntrusionEndPoint b{"bob"};
  IntrusionEndPoint c{"carol"};
  std::string bActive;     ///< bob's call to carol
  std::string aIntruding;  ///< alice's call to bob
  std::string bIntruding;  ///< the same call at bob

  void connectActive() {
    const std::string cAddress = "@127.0.0.1:" + std::to_string(c.listen());
    ASSERT_TRUE(b.MakeCallLocked("3001" + cAddress, bActive));
    ASSERT_TRUE(waitUntil([&] { return b.established().size() == 1 && c.established().size() == 1; }));
  }
  /// Alice calls bob with capability `level`; returns once bob has the call.
  void intrude(unsigned level) {
    b.answer = h323::H323Connection::AnswerCallPending;
    a.forcedReleaseLevel = level;
    const std::string bAddress = "@127.0.0.1:" + std::to_string(b.listen());
    ASSERT_TRUE(a.MakeCallLocked("2001" + bAddress, aIntruding));
    ASSERT_TRUE(b.log.waitFor("OnIncomingCall"));
    bIntruding = b.incomingToken();
  }
  /// Runs `check` on the intrusion handler of `token` at `endpoint`, with the call locked.
  template <class Check>
  void onHandler(IntrusionEndPoint& endpoint, const std::string& token, Check check) {
    auto call = endpoint.FindConnectionWithLock(token);
    ASSERT_TRUE(call) << token;
    check(call->GetH45011Handler());
  }
  h323::H45011Handler::IntrusionState stateOf(IntrusionEndPoint& endpoint, const std::string& token) {
    auto call = endpoint.FindConnectionWithLock(token);
    return call ? call->GetH45011Handler().GetIntrusionState() : h323::H45011Handler::CiIdle;
  }
};

}  // namespace h323test
