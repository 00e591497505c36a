// h323stack/h4502_handler.h - H.450.2 call transfer by consultation, in the three roles.
//
// A (transferring) has a primary call A-B and a secondary call A-C. ConsultationTransfer on A-C asks C to
// identify the secondary call (callTransferIdentify, CT-T1); C registers a call identity with its endpoint
// and answers with it and its rerouting address (then waits CT-T2 for the transfer Setup). A asks B on
// the primary call to transfer (callTransferInitiate, CT-T3). B calls C with callTransferSetup carrying the
// identity in its Setup (CT-T4); C finds the secondary call by the identity, answers the setup invoke in
// its Alerting or Connect and clears A-C; B then answers the initiate invoke in the Release Complete of
// A-B. An error or a timer ends the attempt in the role where it happens; the steps are virtual so that
// the call layer can add to them. Every operation runs with the connection locked; a step that needs the
// other call of the transfer lets this call's lock go while it holds that one (see the lock order in
// connection_lock.h), so such a step reads what it needs of this call first.
#pragma once

#include "h323stack/h450_dispatcher.h"

#include <atomic>
#include <string>

namespace h323 {

class H323Connection;

namespace h4502 {
constexpr int64_t kCallTransferIdentify = 7;
constexpr int64_t kCallTransferAbandon = 8;
constexpr int64_t kCallTransferInitiate = 9;
constexpr int64_t kCallTransferSetup = 10;
constexpr int64_t kCallTransferActive = 11;
constexpr int64_t kCallTransferComplete = 12;
constexpr int64_t kCallTransferUpdate = 13;
constexpr int64_t kSubaddressTransfer = 14;
constexpr int64_t kInvalidReroutingNumber = 1004;
constexpr int64_t kUnrecognizedCallIdentity = 1005;
constexpr int64_t kEstablishmentFailure = 1006;
}  // namespace h4502

class H4502Handler : public H450Handler {
public:
  enum State {
    CtIdle = 0,
    CtAwaitIdentifyResponse = 1,  ///< A on the secondary call, CT-T1
    CtAwaitInitiateResponse = 2,  ///< A on the primary call, CT-T3
    CtAwaitSetupResponse = 3,     ///< B on the new call, CT-T4
    CtAwaitSetup = 4,             ///< C on the secondary call, CT-T2
  };

  H4502Handler(H323Connection& connection, H450Dispatcher& dispatcher);

  bool OnReceivedInvoke(const RosComponent& invoke) override;
  bool OnReceivedReturnResult(const RosComponent& result) override;
  bool OnReceivedReturnError(const RosComponent& error) override;
  bool OnReceivedReject(const RosComponent& reject) override;
  void AttachToSetup(std::vector<RosComponent>& out) override;
  void AttachToAlerting(std::vector<RosComponent>& out) override;
  void AttachToConnect(std::vector<RosComponent>& out) override;
  void AttachToReleaseComplete(std::vector<RosComponent>& out) override;
  void OnTimerExpired() override { OnCallTransferTimeOut(); }

  // ----- Steps started by the terminal.

  /// A, on the secondary call: asks the far end to identify it for the transfer of `primaryToken`.
  void ConsultationTransfer(const std::string& primaryToken);
  /// A, on the primary call: asks the far end to call `remoteParty` ("[alias@]host[:port]") with `callIdentity`.
  bool TransferCall(const std::string& remoteParty, const std::string& callIdentity);
  /// B, on the new call before its Setup is sent: the Setup carries callTransferSetup for `callIdentity`,
  /// and the outcome is reported to the call being transferred, `transferredToken`.
  void SetupTransferCall(const std::string& callIdentity, const std::string& transferredToken);
  /// The other call of the transfer (the primary call on A's secondary call and back).
  void SetAssociatedCallToken(const std::string& token) { m_callToRelease = token; }
  const std::string& GetAssociatedCallToken() const { return m_callToRelease; }

  // ----- Overridable steps.

  /// C: the far end asks to identify this call. The base registers a fresh identity and answers with it.
  virtual void OnReceivedCallTransferIdentify(int64_t invokeId);
  /// C: the far end gave the transfer up; only in CtAwaitSetup, where the identity is withdrawn.
  virtual void OnReceivedCallTransferAbandon(int64_t invokeId);
  /// The far end answered the current invoke; dispatches by the state.
  virtual void OnReceivedReturnResultInState(const RosComponent& result);
  /// The timer of the current state ran out.
  virtual void OnCallTransferTimeOut();

  // ----- Library steps the overrides call.

  /// A: the identify result; stops CT-T1 and asks the primary call's far end to transfer.
  void OnReceivedIdentifyReturnResult(const RosComponent& result);
  /// A: the initiate result; stops CT-T3, reports the success and clears the primary call.
  void OnReceivedInitiateReturnResult();
  /// B: the setup result; stops CT-T4 and answers the initiate invoke of the transferred call.
  void OnReceivedSetupReturnResult();
  /// A: the identify failed (an error, or CT-T1 when `timerExpiry`): back to idle.
  void OnReceivedIdentifyReturnError(bool timerExpiry);
  /// A: the initiate failed: back to idle, the primary call stays.
  void OnReceivedInitiateReturnError(bool timerExpiry);
  /// B: the transfer Setup failed with `errorCode`: the new call is cleared and the transferred call told.
  void OnReceivedSetupReturnError(int64_t errorCode, bool timerExpiry);
  /// B, on the transferred call: the new call ended; answer the pending initiate with `result` or `errorCode`.
  void CompleteInitiate(bool success, int64_t errorCode);
  /// C, on the secondary call: the transfer Setup for our identity arrived.
  void OnTransferSetupArrived();
  /// The call is being cleared: a transfer Setup still unanswered has failed, an identity is withdrawn.
  void OnCallClearing();

  State GetState() const { return m_state; }
  int64_t GetInvokeId() const { return m_invokeId; }
  const std::string& GetCallIdentity() const { return m_callIdentity; }
  bool IsConsultationTransferSuccess() const { return m_transferSucceeded; }
  void SetConsultationTransferSuccess() { m_transferSucceeded = true; }
  H323Connection& GetConnection() const { return m_connection; }

protected:
  void startTimer(State state);
  void toIdle();
  void withdrawIdentity();

  H323Connection& m_connection;
  std::atomic<State> m_state{CtIdle};
  int64_t m_invokeId = 0;
  std::string m_callToRelease;
  std::string m_callIdentity;
  std::string m_transferredToken;  ///< B's new call: the call being transferred
  std::vector<RosComponent> m_pendingSetupReply;     ///< C's new call: for its Alerting or Connect
  std::vector<RosComponent> m_pendingInitiateReply;  ///< B's transferred call: for its Release Complete
  std::atomic<bool> m_transferSucceeded{false};
};

}  // namespace h323
