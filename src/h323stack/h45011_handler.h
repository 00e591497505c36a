// h323stack/h45011_handler.h - H.450.11 call intrusion at the intruded end (B) and at the far end of the
// intruded call (C).
//
// C answers a callIntrusionGetCIPL with the endpoint's protection level and hears the notifications
// (callIntrusionNotification, possibly with the intruder's address). B receives the intruding call A-B,
// whose Setup carries callIntrusionForcedRelease with the intruder's capability level (CICL). B asks C, on
// its active call B-C, for C's protection level (CI-T5). When the CICL exceeds it, B tells C that an
// intrusion is impending, alerts A with the same notification, answers the forced release in the Connect
// of A-B and marks B-C to say "call force-released" in its Release Complete; CI-T6 then runs on A-B: when
// nobody has answered A-B by then, B clears B-C and answers A-B itself. Otherwise A-B is cleared and its
// Release Complete carries the error notAuthorized. An intruding end (A) can send a callIntrusionRequest
// (CI-T1). What rides on the Alerting, Connect or Release Complete follows the send and return states,
// which the call layer sets through the connection's setters. Every step is virtual or callable, so that
// the call layer can replace a decision and reuse the rest. Every operation runs with the connection locked;
// a step that needs the other call of the intrusion lets this call's lock go while it holds that one (see
// the lock order in connection_lock.h), so such a step reads what it needs of this call first. The one
// exception is the forced release in an intruding call's Setup, which keeps it.
#pragma once

#include "h323stack/h45011_apdus.h"
#include "h323stack/h450_dispatcher.h"

#include <atomic>
#include <string>

namespace h323 {

class H323Connection;

class H45011Handler : public H450Handler {
public:
  /// What this call's handler waits for (the numbers are the ones the call layer compares).
  enum IntrusionState {
    CiIdle = 0,
    CiAwaitRequestResponse = 1,  ///< A: the answer to our callIntrusionRequest, CI-T1
    CiAwaitCIPL = 2,             ///< B on B-C: the answer to our GetCIPL, CI-T5
    CiAwaitForcedRelease = 5,    ///< B on A-B: the intrusion was accepted, CI-T6 until A-B is answered
  };
  /// Which message carries what the return state says.
  enum SendState { SendIdle = 0, SendWithConnect = 3, SendWithReleaseComplete = 4 };
  /// What to send: a notification (4), an invoke's result (3, 5) or an error (8, 9, 10).
  enum ReturnState {
    ReturnIdle = 0,
    ReturnCallIsolated = 3,
    ReturnCallForceReleased = 4,
    ReturnForcedReleaseResult = 5,
    ReturnNotBusy = 8,
    ReturnTemporarilyUnavailable = 9,
    ReturnNotAuthorized = 10,
  };

  H45011Handler(H323Connection& connection, H450Dispatcher& dispatcher);

  bool OnReceivedInvoke(const RosComponent& invoke) override;
  bool OnReceivedReturnResult(const RosComponent& result) override;
  bool OnReceivedReturnError(const RosComponent& error) override;
  bool OnReceivedReject(const RosComponent& reject) override;
  void AttachToAlerting(std::vector<RosComponent>& out) override;
  void AttachToConnect(std::vector<RosComponent>& out) override;
  void AttachToReleaseComplete(std::vector<RosComponent>& out) override;
  void OnTimerExpired() override { OnCallIntrudeTimeOut(); }

  // ----- Overridable steps: a received invoke, its argument decoded (an empty value when it is absent).

  /// C: answers with `level` (0 low .. 3 full), the endpoint's protection level.
  virtual void OnReceivedCallIntrusionGetCIPL(int64_t invokeId, unsigned level);
  /// B: an intrusion (conference) request. The base does not offer it: error notAvailable.
  virtual void OnReceivedCallIntrusionRequest(int64_t invokeId, const AsnValue& argument);
  /// B: the intruder asks to isolate C. The base answers in the Connect (at once when it was sent) and
  /// marks the connection as intruded.
  virtual void OnReceivedCallIntrusionIsolate(int64_t invokeId, const AsnValue& argument);
  /// B, on the intruding call: a forced release of our active call is asked for. The base asks the active
  /// call's far end for its protection level and returns true; false when it refuses (not busy, or an
  /// intrusion is already running), with the error set to ride on the Release Complete.
  virtual bool OnReceivedCallIntrusionForcedRelease(int64_t invokeId, const AsnValue& argument);
  /// B: wait-on-busy and silent monitoring. The base does not offer them: error notAvailable.
  virtual void OnReceivedCallIntrusionWOBRequest(int64_t invokeId, const AsnValue& argument);
  virtual void OnReceivedCallIntrusionSilentMonitor(int64_t invokeId, const AsnValue& argument);
  /// C: a notification; `address` as callIntrusionAddress gives it. The base traces it.
  virtual void OnReceivedCallIntrusionNotification(int64_t invokeId, h45011::CIStatus status,
                                                   const std::optional<std::string>& address);
  /// The timer of the current intrusion state ran out (CI-T1, CI-T5 or CI-T6).
  virtual void OnCallIntrudeTimeOut();

  // ----- Library steps the overrides call.

  /// A: asks the far end for an intrusion with capability level `level` (1..3); false when busy.
  bool SendCallIntrusionRequest(unsigned level);
  /// B on B-C: asks C for its protection level on behalf of `intrudingToken` with capability `cicl`.
  bool GetRemoteCallIntrusionProtectionLevel(const std::string& intrudingToken, unsigned cicl);
  /// B on B-C: C's protection level arrived; allows or refuses the intrusion by the levels.
  void OnReceivedCIGetCIPLResult(const RosComponent& result);
  /// B on B-C: C answered the GetCIPL with an error (or CI-T5 ran out, `timerExpiry`): the intrusion is
  /// refused, since C's protection is not known.
  void OnReceivedCIGetCIPLReturnError(int64_t errorCode, bool timerExpiry);
  /// A: the request was acknowledged: back to idle.
  void OnReceivedCIRequestAcknowledgement(const RosComponent& result);
  /// A: the request failed with `errorCode` (or CI-T1 ran out, `timerExpiry`): back to idle. True when the
  /// error is final (notAuthorized, notBusy), false when a later attempt may succeed.
  bool OnReceivedCIRequestReturnError(int64_t errorCode, bool timerExpiry);
  /// The intrusion outcome of the intruding call A-B ...
  /// ... a callIntrusionNotification (intrusion impending) rides on its Alerting, or goes now if it was sent;
  void SetIntrusionImpending();
  /// ... the forced release is answered in its Connect, and CI-T6 runs until then;
  void SetForcedReleaseAccepted();
  /// ... its Release Complete refuses the forced release with notAuthorized.
  void SetIntrusionNotAuthorized();
  /// The call is being cleared: a GetCIPL still unanswered refuses the intrusion it was asked for, and an
  /// accepted intrusion still waiting for its answer is given up (CI-T6 stops, the active call is no longer
  /// marked as force-released).
  void OnCallClearing();
  /// Starts the timer CI-T`timer` (1..6) of the endpoint.
  void StartIntrusionTimer(int timer);
  /// Intrusion, send and return states back to idle, the invoke forgotten, the timer stopped.
  void ResetIntrusion();

  IntrusionState GetIntrusionState() const { return m_intrusionState; }
  SendState GetSendState() const { return m_sendState; }
  ReturnState GetReturnState() const { return m_returnState; }
  int64_t GetInvokeId() const { return m_invokeId; }
  unsigned GetIntrudingCallCICL() const { return m_intrudingCallCICL; }
  const std::string& GetIntrudingCallToken() const { return m_intrudingCallToken; }
  const std::string& GetCallToClearToken() const { return m_callToClearToken; }
  H323Connection& GetConnection() const { return m_connection; }

protected:
  /// True when `message` has already gone from this end, or never goes from it (then what would ride on it
  /// is sent at once in a Facility).
  bool alreadySent(H450Message message) const;

  H323Connection& m_connection;
  std::atomic<IntrusionState> m_intrusionState{CiIdle};
  std::atomic<SendState> m_sendState{SendIdle};
  std::atomic<ReturnState> m_returnState{ReturnIdle};
  int64_t m_invokeId = 0;          ///< our invoke awaiting its answer, or the far end's awaiting ours
  int64_t m_isolateInvokeId = 0;   ///< the isolate invoke answered in the Connect
  unsigned m_intrudingCallCICL = 0;
  std::string m_intrudingCallToken;
  std::string m_callToClearToken;  ///< B on A-B: the active call B-C that a forced release ends
  bool m_impendingOnAlerting = false;
};

}  // namespace h323
