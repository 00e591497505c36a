/*
 * Decides call intrusions for the terminal and reports their outcomes to the link queue, leaving
 * other cases to the base H.450.11 handler. Answers to this call's own requests are claimed by
 * invoke id and state. A received protection level is weighed against the intruding call's
 * capability, and that call is then either cleared or offered as an incoming call. An allowed
 * intrusion also marks this call's send and return states, which AttachToReleaseComplete reads
 * later to build the force-released notice. Timer expiry joins the error path or ends in the
 * terminal answering the intruding call itself.
 */
#include "call/my_h45011_handler.h"

#include "call/my_connection.h"
#include "call/my_endpoint.h"
#include "foundation/message_codes.h"
#include "foundation/time_stamp.h"
#include "h323stack/h450_types.h"
#include "h323stack/per_codec.h"
#include "platform/trace.h"

namespace call {

using h323::H45011Handler;
using h323::RosComponent;

// Both the connection and the queue are kept by reference, so they must outlive the handler.
CMyH45011Handler::CMyH45011Handler(CMyConnection& connection, h323::H450Dispatcher& dispatcher,
                                   foundation::Queue& linkQueue)
    : H45011Handler(connection, dispatcher), m_myConnection(connection), m_linkQueue(linkQueue) {}

CMyEndPoint& CMyH45011Handler::endpoint() const { return static_cast<CMyEndPoint&>(m_myConnection.GetEndPoint()); }

// The length includes the terminating zero: an eight-character address is posted as 9 bytes, an
// empty text as 1.
void CMyH45011Handler::post(std::uint32_t code, const std::string& text) const {
  m_linkQueue.Post(code, static_cast<std::uint32_t>(text.size() + 1), text.c_str());
}

bool CMyH45011Handler::OnReceivedReturnResult(const RosComponent& result) {
  // An invoke id of 0 means no request is open, so a result carrying id 0 is not mistaken for an
  // answer.
  if (m_invokeId != 0 && result.invokeId == m_invokeId && GetIntrusionState() == CiAwaitCIPL) {
    OnReceivedCIRequestResult(result);
    return true;
  }
  return H45011Handler::OnReceivedReturnResult(result);
}

// Claims only the answer to an open intrusion request. The error then counts as handled even when
// OnReceivedInvokeReturnError returns false, since that result only tells whether the error is
// final.
bool CMyH45011Handler::OnReceivedReturnError(const RosComponent& error) {
  if (m_invokeId != 0 && error.invokeId == m_invokeId && GetIntrusionState() == CiAwaitRequestResponse) {
    CTRACE(3, "H450.11\tReceived Return Error CODE={}, InvokeId={}", error.code, error.invokeId);
    OnReceivedInvokeReturnError(error.code, false);
    return true;
  }
  return H45011Handler::OnReceivedReturnError(error);
}

void CMyH45011Handler::OnReceivedCIRequestResult(const RosComponent& result) {
  CTRACE(5, "H450.11\tOnReceivedCIRequestResult");
  // The request is closed before any lock is let go: with the id at 0 and the state idle, a
  // repeated result no longer matches in OnReceivedReturnResult.
  StopTimer();
  m_intrusionState = CiIdle;
  m_invokeId = 0;
  // A result that says nothing readable protects fully.
  unsigned cipl = 3;
  h323::AsnValue decoded;
  // Missing or undecodable contents leave the level at 3.
  if (result.contents && h323::perDecode(h323::h450::CIGetCIPLRes, *result.contents, decoded))
    cipl = static_cast<unsigned>(decoded.find("ciProtectionLevel")->integer());
  CTRACE(3, "H450.11\tReceived CIPL={}", cipl);

  // The intruding call is locked with this call's lock let go (see the lock order in
  // h323stack/connection_lock.h): its own steps lock this call. So its part comes first and this call's
  // notice to the intruded party after it; each call sends and reports what it did before, in its order.
  const std::string intrudingToken = m_intrudingCallToken;
  // The capability must be strictly higher: 2 against level 1 is allowed, 2 against 2 is refused.
  const bool allowed = m_intrudingCallCICL > cipl;
  if (!allowed) CTRACE(3, "H450.11\tCICL<CIPL -> Clear Call");
  // This call's Release Complete will say that it was force-released. Marked before the intruding call
  // hears of it: that call's end, which may come before this call's lock is back, takes the mark back.
  const SendState sendBefore = m_sendState;
  const ReturnState returnBefore = m_returnState;
  if (allowed) {
    m_sendState = SendWithReleaseComplete;
    m_returnState = ReturnCallForceReleased;
  }
  // Stays unset when the intruding call is gone, which keeps that case apart from a call with an
  // empty address.
  std::optional<std::string> intruder;
  {
    // Declared before the other call's lock, so it is destroyed after it: the intruding call is
    // unlocked before this call's lock is taken back.
    h323::ConnectionLocksReleased released;
    engine::ConnectionLock locked(endpoint().findMyConnection(intrudingToken));
    if (auto* intruding = static_cast<CMyConnection*>(locked.get())) {
      intruder = intruding->GetRemoteAddress();
      if (!allowed) {
        post(foundation::CALL_INTRUSION_DENIED, *intruder);
        // Marked before ClearCall, so the reason is already in place when the call's release is
        // prepared.
        intruding->SetIntrusionNotAuthorized();
        intruding->ClearCall(h323::EndedByLocalUser);
      } else {
        post(foundation::CALL_INTRUSION_ALLOWED, *intruder);
        intruding->SetIntrusionImpending();
        intruding->AnsweringCall(h323::H323Connection::AnswerCallPending);
        // Zero-initialised, so fields that are not filled in reach the queue as zeros.
        foundation::INCOMING_CALL_PROPERTY_MSG record{};
        foundation::GetTimeStamp(&record.stamp);
        CMyEndPoint::FillIncomingCallRecord(*intruding, CMyEndPoint::IncomingCallerAddress(*intruding), record);
        m_linkQueue.Post(foundation::ENDPOINT_INCOMING_CALL, sizeof record, &record);
        intruding->SetForcedReleaseAccepted();
      }
    }
  }
  if (!allowed) return;
  // Allowed, but the intruding call ended meanwhile. The marks are put back, or this call's
  // Release Complete would announce a forced release that has no intruder.
  if (!intruder) {
    m_sendState = sendBefore;
    m_returnState = returnBefore;
    CTRACE(2, "H450.11\tNO intruding connection -> Clear Call");
    // The qualified name runs the base class's ClearCall, not an override in CMyEndPoint.
    endpoint().H323EndPoint::ClearCall(intrudingToken, h323::EndedByLocalUser);
    return;
  }
  // The intruded party hears who intrudes; the intruder hears it with its Alerting.
  m_dispatcher.Send({h323::buildCallIntrusionNotification(m_dispatcher.GetNextInvokeId(),
                                                          h323::h45011::CIStatus::IntrusionImpending, *intruder)});
}

// Both marks must be set for the force-released notice; otherwise the base handler decides what to
// attach.
void CMyH45011Handler::AttachToReleaseComplete(std::vector<RosComponent>& out) {
  if (GetSendState() != SendWithReleaseComplete || GetReturnState() != ReturnCallForceReleased) {
    H45011Handler::AttachToReleaseComplete(out);
    return;
  }
  // The force-released notice names the intruder while its call is there to name it.
  std::optional<std::string> intruder;
  // Looks the intruder up without locking it, because this call's own lock is still held here. If
  // it is gone, the notice is sent without an address.
  if (const auto intruding = m_myConnection.GetEndPoint().FindConnectionWithoutLocks(m_intrudingCallToken))
    intruder = static_cast<const CMyConnection&>(*intruding).GetRemoteAddress();
  out.push_back(h323::buildCallIntrusionNotification(m_dispatcher.GetNextInvokeId(), h323::h45011::CIStatus::ForceReleased,
                                                     intruder));
  // Reset only after the notice is built, since the lookup above needs the intruding call's token.
  ResetIntrusion();
}

bool CMyH45011Handler::OnReceivedInvokeReturnError(std::int64_t code, bool timerExpiry) {
  CTRACE(3, "H450.11\tOnReceivedInvokeReturnError CODE ={}", code);
  if (timerExpiry)
    CTRACE(3, "H450.11\tTimer CI-T1 has expired awaiting a response to a callIntrusionInvoke return result.");
  else
    CTRACE(3, "H450.11\tStopping timer CI-T1");
  // The base handler's part runs first for every code; the switch then only picks the report and
  // the return value.
  OnReceivedCIRequestReturnError(code, timerExpiry);
  switch (code) {
    case h323::h45011::kNotAuthorized:
      CTRACE(3, "H450.11\tH45011_CallIntrusionErrors::e_notAuthorized");
      // Of these errors, only this one is posted to the link queue; the others are just traced.
      post(foundation::CALL_INTRUSION_ERROR, m_myConnection.GetRemoteAddress());
      return true;
    case h323::h45011::kNotBusy: CTRACE(3, "H450.11\tH45011_CallIntrusionErrors::e_notBusy"); return true;
    case h323::h45011::kTemporarilyUnavailable:
      CTRACE(3, "H450.11\tH45011_CallIntrusionErrors::e_temporarilyUnavailable");
      return false;
    default: CTRACE(3, "H450.11\tH45011_CallIntrusionErrors::DEFAULT"); return false;
  }
}

bool CMyH45011Handler::OnReceivedCallIntrusionForcedRelease(std::int64_t invokeId, const h323::AsnValue& argument) {
  // Read before the base procedure runs, so the refusal can name the caller whatever that
  // procedure does to the call.
  const std::string remote = m_myConnection.GetRemoteAddress();
  if (H45011Handler::OnReceivedCallIntrusionForcedRelease(invokeId, argument)) return true;
  // The base procedure did not accept the request: the call is denied, then reported.
  m_myConnection.AnsweringCall(h323::H323Connection::AnswerCallDenied);
  post(foundation::CALL_INTRUSION_DENIED, remote);
  return false;
}

void CMyH45011Handler::OnReceivedCallIntrusionNotification(std::int64_t invokeId, h323::h45011::CIStatus status,
                                                           const std::optional<std::string>& address) {
  using h323::h45011::CIStatus;
  switch (status) {
    case CIStatus::IntrusionImpending:
      CTRACE(3, "H450.11\tH45011_OnReceivedCallIntrusionNotification::e_callIntrusionImpending");
      // The two codes tell the receiver whose address follows: the intruder's if the notice
      // carried one, otherwise this call's remote party.
      if (address)
        post(foundation::CALL_INTRUSION_IMPENDING, *address);
      else
        post(foundation::CALL_INTRUSION_IMPENDING_NO_TEXT, m_myConnection.GetRemoteAddress());
      return;
    case CIStatus::ForceReleased:
      CTRACE(3, "H450.11\tH45011_OnReceivedCallIntrusionNotification::e_callForceReleased");
      // One code serves both cases here, so the code alone does not show which address was used.
      post(foundation::CALL_INTRUSION_FORCE_RELEASED, address ? *address : m_myConnection.GetRemoteAddress());
      return;
    default: H45011Handler::OnReceivedCallIntrusionNotification(invokeId, status, address); return;
  }
}

void CMyH45011Handler::OnCallIntrudeTimeOut() {
  switch (GetIntrusionState()) {
    case CiAwaitRequestResponse:
      CTRACE(3, "H450.11\tTimer CI-T1 has expired");
      // No error arrived, so code 0 is passed; it takes the default branch and nothing is posted.
      OnReceivedInvokeReturnError(0, true);
      return;
    case CiAwaitForcedRelease: {
      CTRACE(3, "H450.11\tOnCallIntrudeTimeOut Timer CI-T6 has expired");
      // Set to idle before the old call is cleared, so a further expiry would not enter this
      // branch again.
      m_intrusionState = CiIdle;
      CMyEndPoint& ep = endpoint();
      ep.ClearCallSynchronous(GetCallToClearToken(), h323::EndedByLocalUser);
      CTRACE(3, "H450.11\tOnCallIntrudeTimeOut Trying to answer Call");
      const std::string intruding = GetIntrudingCallToken();
      // The intruding call may have ended while the other was being cleared; then there is nothing
      // to answer.
      if (!ep.HasConnection(intruding)) return;
      // The operator did not take the intruding call in time: the terminal answers it itself.
      if (ep.AnswerCall(intruding, nullptr)) {
        // This report carries the call token, where the handler's other reports carry an address.
        post(foundation::CALL_INTRUSION_TIMEOUT, intruding);
      } else {
        CTRACE(2, "H450.11\tIntrude timeout - NO intruding connection -> Clear Call");
        ep.H323EndPoint::ClearCall(intruding, h323::EndedByLocalUser);
      }
      return;
    }
    default: H45011Handler::OnCallIntrudeTimeOut(); return;
  }
}

}  // namespace call
