/*
 * Runs the exchange by which an intruding call gets a busy party's active call released. A forced
 * release received on one call makes the handler of an established call ask its far end for a
 * protection level; the reply, error or timeout there is carried back to the intruding call's
 * handler, which answers later in its Connect or Release Complete. m_intrusionState says which
 * answer or timer is awaited, while m_sendState and m_returnState say what a later message must
 * carry. m_invokeId ties answers to requests, so it has to stay set until the answer is sent or
 * received.
 */
#include "h323stack/h45011_handler.h"

#include "h323stack/h323_connection.h"
#include "h323stack/h323_endpoint.h"
#include "h323stack/h450_types.h"
#include "h323stack/per_codec.h"
#include "platform/trace.h"

namespace h323 {

namespace {

// Indexed by the numeric value of CIStatus, so the order must follow that enum. OnReceivedInvoke
// drops statuses outside 0 to 5 before one is used as an index here.
constexpr const char* kStatusNames[] = {"intrusion impending", "call intruded",      "call isolated",
                                        "call force-released", "intrusion complete", "intrusion end"};

/// An empty optional result or argument of `type`, encoded.
std::optional<std::vector<uint8_t>> emptyContents(const AsnType& type) { return encodeContents(AsnValue(type)); }

}  // namespace

H45011Handler::H45011Handler(H323Connection& connection, H450Dispatcher& dispatcher)
    : H450Handler(dispatcher), m_connection(connection) {
  for (int64_t opcode : h45011::kOperations) dispatcher.AddOpCode(opcode, *this);
}

// Decodes the argument once for all operations and hands it to the overridable step. False is
// returned only for an argument that cannot be decoded; an operation that is refused or ignored
// still returns true, because it was handled.
bool H45011Handler::OnReceivedInvoke(const RosComponent& invoke) {
  std::string error;
  const auto argument = decodeCallIntrusionArgument(invoke, &error);
  if (!argument) {
    CTRACE(2, "H45011\tMalformed argument of operation {} on {}: {}", invoke.code, m_connection.GetCallToken(), error);
    return false;
  }
  switch (invoke.code) {
    case h45011::kCallIntrusionGetCIPL:
      // The level comes from the endpoint's setting; the decoded argument is not passed on.
      OnReceivedCallIntrusionGetCIPL(invoke.invokeId, m_connection.GetEndPoint().GetCallIntrusionProtectionLevel());
      break;
    case h45011::kCallIntrusionRequest: OnReceivedCallIntrusionRequest(invoke.invokeId, *argument); break;
    case h45011::kCallIntrusionIsolate:
      // Stored before the step runs, because the step may answer at once and clear it, or leave it
      // for AttachToConnect to answer.
      m_isolateInvokeId = invoke.invokeId;
      OnReceivedCallIntrusionIsolate(invoke.invokeId, *argument);
      break;
    case h45011::kCallIntrusionForcedRelease:
      // A refusal does not clear the call here. The step has already put the error into the send
      // and return states, where it waits for the Release Complete.
      if (!OnReceivedCallIntrusionForcedRelease(invoke.invokeId, *argument))
        CTRACE(2, "H45011\tForced release {} on {} refused", invoke.invokeId, m_connection.GetCallToken());
      break;
    case h45011::kCallIntrusionWOBRequest: OnReceivedCallIntrusionWOBRequest(invoke.invokeId, *argument); break;
    case h45011::kCallIntrusionSilentMonitor: OnReceivedCallIntrusionSilentMonitor(invoke.invokeId, *argument); break;
    case h45011::kCallIntrusionNotification: {
      const int status = argument->find("ciStatusInformation")->choiceIndex();
      // Checked before the cast, since the value later indexes kStatusNames; index 6, for example,
      // is traced and ignored.
      if (status < 0 || status > static_cast<int>(h45011::CIStatus::IntrusionEnd)) {
        CTRACE(3, "H45011\tNotification {} of an unknown status on {} ignored", invoke.invokeId, m_connection.GetCallToken());
        break;
      }
      OnReceivedCallIntrusionNotification(invoke.invokeId, static_cast<h45011::CIStatus>(status), callIntrusionAddress(*argument));
      break;
    }
    default:  // cfbOverride, remoteUserAlerting and callWaiting only inform, and nothing here uses them
      CTRACE(4, "H45011\tOperation {} on {} noted", invoke.code, m_connection.GetCallToken());
      break;
  }
  return true;
}

bool H45011Handler::OnReceivedReturnResult(const RosComponent& result) {
  // Zero means that no invoke is outstanding. The id alone is not enough: m_invokeId can also hold
  // the far end's forced-release id, so the state must show that this end is waiting for an
  // answer.
  if (m_invokeId == 0 || result.invokeId != m_invokeId) return false;
  switch (m_intrusionState.load()) {
    case CiAwaitRequestResponse: OnReceivedCIRequestAcknowledgement(result); return true;
    case CiAwaitCIPL: OnReceivedCIGetCIPLResult(result); return true;
    default: return false;
  }
}

bool H45011Handler::OnReceivedReturnError(const RosComponent& error) {
  if (m_invokeId == 0 || error.invokeId != m_invokeId) return false;
  CTRACE(2, "H45011\tError {} to invoke {} on {}", error.code, error.invokeId, m_connection.GetCallToken());
  switch (m_intrusionState.load()) {
    case CiAwaitRequestResponse: OnReceivedCIRequestReturnError(error.code, false); return true;
    case CiAwaitCIPL: OnReceivedCIGetCIPLReturnError(error.code, false); return true;
    default: return false;
  }
}

bool H45011Handler::OnReceivedReject(const RosComponent& reject) {
  // A far end that does not serve the operation answers like one that refuses it.
  RosComponent asError = reject;
  // Only the copy is changed. It keeps the invoke id of the reject, so OnReceivedReturnError
  // matches it against m_invokeId like any other error.
  asError.code = kH4501NotAvailable;
  return OnReceivedReturnError(asError);
}

void H45011Handler::AttachToAlerting(std::vector<RosComponent>& out) {
  if (!m_impendingOnAlerting) return;
  // Cleared as it is used, so a second Alerting on the same call does not repeat the notification.
  m_impendingOnAlerting = false;
  out.push_back(buildCallIntrusionNotification(m_dispatcher.GetNextInvokeId(), h45011::CIStatus::IntrusionImpending));
}

// Adds the answer that was held back until the Connect. It relies on m_sendState rather than
// m_intrusionState, so it also works after CI-T6 has set the intrusion state to idle and answered
// the call itself.
void H45011Handler::AttachToConnect(std::vector<RosComponent>& out) {
  if (m_sendState != SendWithConnect) return;
  switch (m_returnState.load()) {
    case ReturnForcedReleaseResult:
      out.push_back(RosComponent::result(m_invokeId, h45011::kCallIntrusionForcedRelease, emptyContents(h450::CIFrcRelOptRes)));
      StopTimer();  // answered: CI-T6 has done its job
      m_intrusionState = CiIdle;
      m_invokeId = 0;
      break;
    case ReturnCallIsolated:
      if (m_isolateInvokeId != 0)
        out.push_back(buildCallIntrusionIsolateResult(m_isolateInvokeId));
      // Forgetting the id keeps the same isolate invoke from being answered twice.
      m_isolateInvokeId = 0;
      break;
    default: break;
  }
  // Both states go back together; otherwise a later Connect or Release Complete could act on an
  // answer already given.
  m_sendState = SendIdle;
  m_returnState = ReturnIdle;
}

// Adds either a notification, which is a new invoke with its own id, or an error that answers the
// stored forced-release invoke. With ReturnNotBusy and m_invokeId 12, for example, error 1009 goes
// out for invoke 12.
void H45011Handler::AttachToReleaseComplete(std::vector<RosComponent>& out) {
  if (m_sendState == SendWithReleaseComplete) {
    int64_t errorCode = 0;
    switch (m_returnState.load()) {
      case ReturnCallForceReleased:
        out.push_back(buildCallIntrusionNotification(m_dispatcher.GetNextInvokeId(), h45011::CIStatus::ForceReleased));
        break;
      case ReturnNotBusy: errorCode = h45011::kNotBusy; break;
      case ReturnTemporarilyUnavailable: errorCode = h45011::kTemporarilyUnavailable; break;
      case ReturnNotAuthorized: errorCode = h45011::kNotAuthorized; break;
      default: break;
    }
    // Without a stored invoke there is nothing for an error to answer, so none is added.
    if (errorCode != 0 && m_invokeId != 0) out.push_back(RosComponent::error(m_invokeId, errorCode));
  }
  // Runs whatever was sent, so that no timer or pending state outlives the call's last message.
  ResetIntrusion();
}

void H45011Handler::OnReceivedCallIntrusionGetCIPL(int64_t invokeId, unsigned level) {
  CTRACE(3, "H45011\tGetCIPL {} on {} answered with level {}", invokeId, m_connection.GetCallToken(), level);
  AsnValue result(h450::CIGetCIPLRes);
  result.field("ciProtectionLevel").setInteger(level);
  m_dispatcher.Send({RosComponent::result(invokeId, h45011::kCallIntrusionGetCIPL, encodeContents(result))});
}

void H45011Handler::OnReceivedCallIntrusionRequest(int64_t invokeId, const AsnValue&) {
  CTRACE(3, "H45011\tIntrusion request {} on {} not offered", invokeId, m_connection.GetCallToken());
  m_dispatcher.Send({RosComponent::error(invokeId, kH4501NotAvailable)});
}

void H45011Handler::OnReceivedCallIntrusionIsolate(int64_t invokeId, const AsnValue&) {
  CTRACE(3, "H45011\tIsolate {} on {}", invokeId, m_connection.GetCallToken());
  m_connection.SetCallIntrusion();
  // If the Connect has gone, nothing is left for the result to ride on, so it is sent now and the
  // id cleared. Otherwise the id stays set and the states below make AttachToConnect send it.
  if (alreadySent(H450Message::Connect)) {
    m_dispatcher.Send({buildCallIntrusionIsolateResult(invokeId)});
    m_isolateInvokeId = 0;
    return;
  }
  m_sendState = SendWithConnect;
  m_returnState = ReturnCallIsolated;
}

// Stores the invoke first, so that either outcome can be answered later, then looks for an
// established call whose far end can be asked. True means only that the question was sent; the
// decision arrives in OnReceivedCIGetCIPLResult on the other call, which finds this one by its
// token.
bool H45011Handler::OnReceivedCallIntrusionForcedRelease(int64_t invokeId, const AsnValue& argument) {
  const std::string token = m_connection.GetCallToken();
  m_invokeId = invokeId;
  m_intrudingCallToken = token;
  // Without an argument the intruder claims nothing: the lowest capability.
  const AsnValue* level = argument.find("ciCapabilityLevel");
  m_intrudingCallCICL = level ? static_cast<unsigned>(level->integer()) : 1;
  // Both refusals leave m_invokeId set, because AttachToReleaseComplete needs it to address the
  // error.
  auto refuse = [this](ReturnState reason) {
    m_sendState = SendWithReleaseComplete;
    m_returnState = reason;
    return false;
  };
  // Only established calls are locked. An incoming call still being set up (the intruding call, whose Setup
  // carries the forced release) keeps its own lock meanwhile, as the lock order allows (connection_lock.h):
  // the established call's answer, which locks this call, must find this call's Setup handled whole. Any
  // other call lets its own lock go first, like every other step.
  enum class Found { None, Busy, Asked };
  // A local copy, since the search may run with this call's lock let go, when the member should
  // not be relied on.
  const unsigned cicl = m_intrudingCallCICL;
  std::string asked;
  const auto askEstablishedCall = [&] {
    H323EndPoint& endpoint = m_connection.GetEndPoint();
    for (const std::string& other : endpoint.GetAllConnections()) {
      if (other == token) continue;
      // A first look without the lock skips calls that are not established without waiting for
      // them. The state is tested again once the lock is held, because the call may have ended in
      // between.
      if (const auto call = endpoint.FindConnectionWithoutLocks(other); !call || !call->IsEstablished()) continue;
      LockedConnection active = endpoint.FindConnectionWithLock(other);
      if (!active || !active->IsEstablished()) continue;
      // False means that call's handler is not idle. The search stops there instead of trying
      // another established call, and the refusal becomes "temporarily unavailable" rather than
      // "not busy".
      if (!active->GetH45011Handler().GetRemoteCallIntrusionProtectionLevel(token, cicl)) return Found::Busy;
      CTRACE(3, "H45011\tForced release of {} asked by {} with level {}", other, token, cicl);
      asked = other;
      return Found::Asked;
    }
    return Found::None;
  };
  Found found = Found::None;
  // True for an incoming call that is not yet established, the one case in which the search runs
  // with this call's own lock held.
  if (m_connection.HadAnsweredCall() && !m_connection.IsEstablished()) {
    found = askEstablishedCall();
  } else {
    ConnectionLocksReleased released;
    found = askEstablishedCall();
  }
  if (found == Found::None) return refuse(ReturnNotBusy);
  if (found == Found::Busy) return refuse(ReturnTemporarilyUnavailable);
  // Kept for CI-T6, which clears this call, and for OnCallClearing, which takes back its
  // force-released mark.
  m_callToClearToken = asked;
  return true;
}

void H45011Handler::OnReceivedCallIntrusionWOBRequest(int64_t invokeId, const AsnValue&) {
  CTRACE(3, "H45011\tWait-on-busy request {} on {} not offered", invokeId, m_connection.GetCallToken());
  m_dispatcher.Send({RosComponent::error(invokeId, kH4501NotAvailable)});
}

void H45011Handler::OnReceivedCallIntrusionSilentMonitor(int64_t invokeId, const AsnValue&) {
  CTRACE(3, "H45011\tSilent monitoring {} on {} not offered", invokeId, m_connection.GetCallToken());
  m_dispatcher.Send({RosComponent::error(invokeId, kH4501NotAvailable)});
}

void H45011Handler::OnReceivedCallIntrusionNotification(int64_t invokeId, h45011::CIStatus status,
                                                        const std::optional<std::string>& address) {
  CTRACE(3, "H45011\tNotification {} on {}: {} {}", invokeId, m_connection.GetCallToken(),
         kStatusNames[static_cast<int>(status)], address ? "from \"" + *address + '"' : std::string("without address"));
}

// The state tells which timer ran out, since the handler has a single timer and each waiting state
// starts its own timeout. In CiIdle an expiry has nothing to do.
void H45011Handler::OnCallIntrudeTimeOut() {
  switch (m_intrusionState.load()) {
    case CiAwaitRequestResponse:
      CTRACE(2, "H45011\tCI-T1 expired on {}", m_connection.GetCallToken());
      // Error code 0 stands for no code received; the timerExpiry flag tells the step that the
      // timer needs no stopping.
      OnReceivedCIRequestReturnError(0, true);
      break;
    case CiAwaitCIPL:
      CTRACE(2, "H45011\tCI-T5 expired on {}", m_connection.GetCallToken());
      OnReceivedCIGetCIPLReturnError(0, true);
      break;
    case CiAwaitForcedRelease: {
      CTRACE(2, "H45011\tCI-T6 expired on {}: {} is released and the intruding call answered", m_connection.GetCallToken(),
             m_callToClearToken);
      // Idle before the active call is cleared, so that OnCallClearing on this call no longer sees
      // an accepted intrusion to give up. m_sendState and m_invokeId stay as they are, so the
      // Connect still carries the forced-release result.
      m_intrusionState = CiIdle;
      H323EndPoint& endpoint = m_connection.GetEndPoint();
      endpoint.ClearCallSynchronous(m_callToClearToken, EndedByLocalUser);
      m_connection.AnsweringCall(H323Connection::AnswerCallNow);
      break;
    }
    case CiIdle: break;
  }
}

bool H45011Handler::SendCallIntrusionRequest(unsigned level) {
  // Refuses to start while another exchange runs, because m_invokeId and the timer can serve only
  // one at a time.
  if (m_intrusionState != CiIdle || level < 1 || level > 3) return false;
  AsnValue argument(h450::CIRequestArg);
  argument.field("ciCapabilityLevel").setInteger(level);
  m_invokeId = m_dispatcher.GetNextInvokeId();
  // The id and state are set before sending, because an answer is accepted only if it matches
  // both.
  m_intrusionState = CiAwaitRequestResponse;
  m_dispatcher.Send({RosComponent::invoke(m_invokeId, h45011::kCallIntrusionRequest, encodeContents(argument))});
  StartIntrusionTimer(1);
  return true;
}

// Called on the active call's handler by the intruding call's handler. It remembers who is asking,
// so that the answer can be carried back, and returns false without changing anything if an
// exchange is already running.
bool H45011Handler::GetRemoteCallIntrusionProtectionLevel(const std::string& intrudingToken, unsigned cicl) {
  if (m_intrusionState != CiIdle) return false;
  m_intrudingCallToken = intrudingToken;
  m_intrudingCallCICL = cicl;
  m_invokeId = m_dispatcher.GetNextInvokeId();
  m_intrusionState = CiAwaitCIPL;
  // Sent without contents, which the receiving side accepts because the argument of this operation
  // is optional.
  m_dispatcher.Send({RosComponent::invoke(m_invokeId, h45011::kCallIntrusionGetCIPL)});
  StartIntrusionTimer(5);
  return true;
}

// Compares the capability of the intruder with the protection level received, then acts on both
// calls in turn. The intruding call is handled with this call's lock let go, so everything needed
// from this call is copied beforehand.
void H45011Handler::OnReceivedCIGetCIPLResult(const RosComponent& result) {
  StopTimer();
  m_intrusionState = CiIdle;
  m_invokeId = 0;
  // A result that says nothing readable protects fully.
  unsigned cipl = 3;
  AsnValue decoded;
  if (result.contents && perDecode(h450::CIGetCIPLRes, *result.contents, decoded))
    cipl = static_cast<unsigned>(decoded.find("ciProtectionLevel")->integer());
  // The intruding call is locked with this call's lock let go (see the lock order in connection_lock.h): its
  // own steps lock this call. So its part comes first and this call's notice after it.
  const std::string intrudingToken = m_intrudingCallToken;
  const unsigned cicl = m_intrudingCallCICL;
  // Strictly greater: capability 2 passes protection 1, while capability 1 against protection 1 is
  // refused.
  const bool allowed = cicl > cipl;
  // This call's Release Complete will say that it was force-released. Marked before the intruding call
  // hears of it: that call's end, which may come before this call's lock is back, takes the mark back.
  const SendState sendBefore = m_sendState;
  const ReturnState returnBefore = m_returnState;
  if (allowed) {
    m_sendState = SendWithReleaseComplete;
    m_returnState = ReturnCallForceReleased;
  }
  bool found = false;
  {
    ConnectionLocksReleased released;
    LockedConnection intruding = m_connection.GetEndPoint().FindConnectionWithLock(intrudingToken);
    if (!intruding) {
      CTRACE(2, "H45011\tIntruding call {} is gone", intrudingToken);
    } else if (!allowed) {
      CTRACE(3, "H45011\tIntrusion by {} refused: capability {} against protection {}", intrudingToken, cicl, cipl);
      // The reason is set before ClearCall, so that it is in place when the Release Complete is
      // built.
      intruding->SetIntrusionNotAuthorized();
      intruding->ClearCall(EndedByLocalUser);
    } else {
      CTRACE(3, "H45011\tIntrusion by {} allowed: capability {} against protection {}", intrudingToken, cicl, cipl);
      // The notification is arranged before AnsweringCall, so that an Alerting sent as a result
      // would already carry it. The forced release is accepted last, which starts CI-T6 or, if the
      // Connect has gone, answers at once.
      intruding->SetIntrusionImpending();
      intruding->AnsweringCall(H323Connection::AnswerCallPending);
      intruding->SetForcedReleaseAccepted();
      found = true;
    }
  }
  // Reached both when the intruding call is gone and when it was refused: this call goes on, so
  // its far end gets no notice and its Release Complete must not claim a forced release.
  if (!found) {
    m_sendState = sendBefore;
    m_returnState = returnBefore;
    return;
  }
  m_dispatcher.Send({buildCallIntrusionNotification(m_dispatcher.GetNextInvokeId(), h45011::CIStatus::IntrusionImpending)});
}

// Treats an unknown protection level as a refusal. It also serves OnCallClearing, which passes
// code 0 when this call ends before the answer comes.
void H45011Handler::OnReceivedCIGetCIPLReturnError(int64_t errorCode, bool timerExpiry) {
  if (!timerExpiry) StopTimer();
  CTRACE(2, "H45011\tProtection level of {} unknown ({}): intrusion by {} refused", m_connection.GetCallToken(),
         timerExpiry ? std::string("CI-T5") : "error " + std::to_string(errorCode), m_intrudingCallToken);
  // This call is made idle while its lock is still held, so a late answer to the old invoke no
  // longer matches.
  m_intrusionState = CiIdle;
  m_invokeId = 0;
  const std::string intrudingToken = m_intrudingCallToken;
  ConnectionLocksReleased released;  // see the lock order in connection_lock.h
  // The intruding call may have ended in the meantime; then there is nobody to refuse.
  if (LockedConnection intruding = m_connection.GetEndPoint().FindConnectionWithLock(intrudingToken)) {
    intruding->SetIntrusionNotAuthorized();
    intruding->ClearCall(EndedByLocalUser);
  }
}

void H45011Handler::OnReceivedCIRequestAcknowledgement(const RosComponent& result) {
  CTRACE(3, "H45011\tIntrusion request {} on {} acknowledged", result.invokeId, m_connection.GetCallToken());
  ResetIntrusion();
}

bool H45011Handler::OnReceivedCIRequestReturnError(int64_t errorCode, bool timerExpiry) {
  if (!timerExpiry) StopTimer();
  m_invokeId = 0;
  m_intrusionState = CiIdle;
  m_sendState = SendIdle;
  // A timeout passes code 0, which matches neither constant, so it counts as worth another
  // attempt.
  return errorCode == h45011::kNotAuthorized || errorCode == h45011::kNotBusy;
}

// Notifies at once if the Alerting has gone or will not come from this end; otherwise
// AttachToAlerting picks up the flag.
void H45011Handler::SetIntrusionImpending() {
  if (alreadySent(H450Message::Alerting))
    m_dispatcher.Send({buildCallIntrusionNotification(m_dispatcher.GetNextInvokeId(), h45011::CIStatus::IntrusionImpending)});
  else
    m_impendingOnAlerting = true;
}

// Answers the invoke stored by OnReceivedCallIntrusionForcedRelease, either now or in the Connect.
// With the Connect already sent there is no answer to wait for, so CI-T6 is not started.
void H45011Handler::SetForcedReleaseAccepted() {
  if (alreadySent(H450Message::Connect)) {
    if (m_invokeId != 0)
      m_dispatcher.Send(
          {RosComponent::result(m_invokeId, h45011::kCallIntrusionForcedRelease, emptyContents(h450::CIFrcRelOptRes))});
    m_invokeId = 0;
    m_intrusionState = CiIdle;
    return;
  }
  m_sendState = SendWithConnect;
  m_returnState = ReturnForcedReleaseResult;
  m_intrusionState = CiAwaitForcedRelease;
  StartIntrusionTimer(6);
}

// Sets only what the Release Complete will say; the caller still has to clear the call. The error
// goes out only if m_invokeId holds the forced-release invoke.
void H45011Handler::SetIntrusionNotAuthorized() {
  m_sendState = SendWithReleaseComplete;
  m_returnState = ReturnNotAuthorized;
}

void H45011Handler::OnCallClearing() {
  // This step sets the state to idle, so the test below normally fails afterwards. The two cases
  // belong to different roles: the active call waiting for a level, and the intruding call waiting
  // to be answered.
  if (m_intrusionState == CiAwaitCIPL) OnReceivedCIGetCIPLReturnError(0, false);
  if (m_intrusionState == CiAwaitForcedRelease) {
    // The intruding call ends unanswered: CI-T6 must not release the active call for it any more, and
    // that call's Release Complete no longer says it was force-released.
    StopTimer();
    m_intrusionState = CiIdle;
    // Copied before the lock is let go on the next line.
    const std::string activeToken = m_callToClearToken;
    ConnectionLocksReleased released;  // see the lock order in connection_lock.h
    if (LockedConnection active = m_connection.GetEndPoint().FindConnectionWithLock(activeToken)) {
      H45011Handler& activeHandler = active->GetH45011Handler();
      // The mark is checked first, so that an active call which has moved on to something else
      // keeps its states.
      if (activeHandler.GetReturnState() == ReturnCallForceReleased) activeHandler.ResetIntrusion();
    }
  }
}

void H45011Handler::StartIntrusionTimer(int timer) { StartTimer(m_connection.GetEndPoint().GetCallIntrusionTimeout(timer)); }

// Leaves the tokens, the capability level and the isolate id untouched; they are overwritten by
// the next operation that uses them.
void H45011Handler::ResetIntrusion() {
  StopTimer();
  m_intrusionState = CiIdle;
  m_sendState = SendIdle;
  m_returnState = ReturnIdle;
  m_invokeId = 0;
  m_impendingOnAlerting = false;
}

bool H45011Handler::alreadySent(H450Message message) const {
  // An outgoing call never sends an Alerting or a Connect of its own.
  if (!m_connection.HadAnsweredCall()) return true;
  // Past the Connect, an Alerting counts as sent even if none was, since it can no longer carry
  // anything.
  if (m_connection.GetConnectionState() >= H323Connection::HasExecutedSignalConnect) return true;
  return message == H450Message::Alerting && m_connection.HasSentAlerting();
}

}  // namespace h323
