// engine/hold_retrieve.cpp - Hold and retrieve: the hold key, holding and taking back one call, the
// conference room's hold and retrieve of its members, and the far end's hold and retrieve. A call's token
// moves between the established and the held calls, the main window gets a HOLD_STATE_PROPERTY_MSG per
// call, and the notify thread hears that the terminal is free or busy again.
#include "engine/link_thread.h"

#include "engine/call_legs.h"
#include "engine/call_state_codes.h"

#include "foundation/channel_address.h"
#include "foundation/host_address.h"
#include "foundation/message_codes.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"

namespace engine {
namespace {

using foundation::fieldText;
using foundation::HOLD_STATE_PROPERTY_MSG;

// Zeroed, so fields a caller leaves unset are empty in the posted message.
HOLD_STATE_PROPERTY_MSG NewHoldRecord() {
  HOLD_STATE_PROPERTY_MSG record{};
  foundation::GetTimeStamp(&record.stamp);
  return record;
}

/// Traces "Enter - <name>\tToken:<token>" at once and the matching "Exit - " line when it goes away.
class HoldTrace {
public:
  HoldTrace(const char* name, const std::string& token) : m_name(name), m_token(token) {
    CTRACE(5, "Enter - {}\tToken:{}", m_name, m_token);
  }
  ~HoldTrace() { CTRACE(5, "Exit - {}\tToken:{}", m_name, m_token); }
  HoldTrace(const HoldTrace&) = delete;
  HoldTrace& operator=(const HoldTrace&) = delete;

private:
  const char* m_name;
  // Only a reference: the traced string must outlive this object, as a method's own token
  // parameter does. A temporary passed to the constructor would be gone before the exit line.
  const std::string& m_token;
};

}  // namespace

// The qualification is needed: inside the class a plain FindCall would name this member, not the
// free function.
ConnectionLock CLinkThread::FindCall(const std::string& token) { return engine::FindCall(m_EndPoint, token); }

// A token whose connection no longer exists is also dropped from the call sets, so a stale entry
// disappears the first time a hold or retrieve touches it. Callers only have to return on null.
ConnectionLock CLinkThread::FindCallOrForget(const std::string& token) {
  ConnectionLock call = FindCall(token);
  if (!call) m_CallSets.Forget(token);
  return call;
}

// Acts only when no established call is left, so it has to be called after the held call has been
// moved out of that set.
void CLinkThread::CloseGroundLoad(const std::string& address) {
  if (m_CallSets.Established().IsEmpty()) m_LoadStatistics.CloseGroundLoad(address);
}

// True only if the endpoint exists and has the call's room. RemoteRetrieveCall relies on this when
// it uses m_EndPoint without a further test.
bool CLinkThread::IsCarriedByRoom(const ConnectionPort& call) {
  return (call.IsConferenceInviteCall() || call.IsConferenceJoinCall()) && m_EndPoint &&
         m_EndPoint->McuIsContainsRoom(call.GetConferenceRoom());
}

// One key press holds or takes back at most one call. Established calls are tried in order until
// one is held; a call that cannot be held is passed over. Only if none was held or refused are the
// held calls tried, again up to the first success. With A not holdable and B holdable, B is held
// and the held calls are left alone.
void CLinkThread::ProcessHold() {
  CTRACE(5, "Enter - ProcessHold");
  bool held = false;
  bool refused = false;
  for (int i = 0; !held && i < m_CallSets.Established().GetCount(); ++i) {
    std::string token;
    if (!m_CallSets.Established().GetToken(token, i) || token.empty()) continue;
    const HoldOutcome outcome = HoldCallOutcome(LocalChannelLegOf(m_CallSets.Established(), token));
    held = outcome == HoldOutcome::Held;
    refused = refused || outcome == HoldOutcome::Refused;
  }
  // A refused hold has been reported with its own error tone; the key then takes nothing back, so the
  // operator is not left talking on two calls.
  bool retrieved = false;
  for (int i = 0; !held && !refused && !retrieved && i < m_CallSets.Held().GetCount(); ++i) {
    std::string token;
    if (!m_CallSets.Held().GetToken(token, i) || token.empty()) continue;
    retrieved = RetrieveCall(LocalChannelLegOf(m_CallSets.Held(), token)) == 1;
  }
  // Reached with all three false when the key found nothing to act on.
  if (!held && !refused && !retrieved) m_ToneSignals.SignalError();
  CTRACE(5, "Exit - ProcessHold");
}

// Folds NotHeld and Refused into 0; ProcessHold needs the difference and uses HoldCallOutcome
// directly.
int CLinkThread::HoldCall(const std::string& token) { return HoldCallOutcome(token) == HoldOutcome::Held ? 1 : 0; }

CLinkThread::HoldOutcome CLinkThread::HoldCallOutcome(const std::string& token) {
  const HoldTrace trace("HoldCall", token);
  HOLD_STATE_PROPERTY_MSG record = NewHoldRecord();
  ConnectionLock call = FindCallOrForget(token);
  if (!call) return HoldOutcome::NotHeld;

  // The answering side of a mix-listening call can never hold. A call from a simplex button can be
  // held only if its remote address is a local control channel. For other calls it is enough that
  // they are not held yet.
  bool canHold = !call->IsHeld();
  if (call->IsAnsweringSide() && call->IsMixListeningCall())
    canHold = false;
  else if (call->GetButtonSimplexMode())
    canHold = canHold && foundation::IsLocalGgsControl(call->GetRemoteAddress());
  if (!canHold) {
    if (call->IsHeld()) {
      // Lets go of the connection first, because RemoteRetrieveCall looks up the same token and
      // takes its own lock.
      call.reset();
      RemoteRetrieveCall(token);
    }
    return HoldOutcome::NotHeld;
  }

  // The call is filed as held only once the connection has accepted the hold.
  CTRACE(0, "HoldCall - 8");
  // A refusal here needs no undoing, since no set has been changed yet; RetrieveCall works the
  // other way round.
  if (call->HoldCall() == 0) {
    CTRACE(2, "HoldCall: the connection refused to hold {}", token);
    PostToWindow(foundation::CONNECTION_HOLD_FAILED);
    m_ToneSignals.SignalError();
    return HoldOutcome::Refused;
  }
  CTRACE(0, "HoldCall - 9");

  std::string address;
  // A listening call is held on the connection only: it is not moved between the sets and not
  // shown as held.
  if (!call->IsListeningCall()) {
    call->GetButtonReference(record.request);
    address = call->GetRemoteAddress();
    m_CallSets.Established().Find(token, address);
    // A call filed under this host's own address is kept under its call address on this host.
    const std::string heldAddress =
        foundation::IsHostAddress(address) ? call->GetCallAddress() + "@" + address : address;
    // With call address "205" and own address "host", the call is filed as "205@host". The window
    // below is still given the plain address, or the party number for a conference member.
    MoveWithPair(m_CallSets.Established(), m_CallSets.Held(), token, heldAddress);

    foundation::copyText(record.szToken, token);
    // A conference member has its own message, and holding it does not report the terminal as
    // free.
    if (call->IsMcuMember()) {
      foundation::copyText(record.szAddress, call->GetRemotePartyNumber());
      PostToWindow(foundation::CONNECTION_HELD_2, sizeof record, &record);
    } else {
      foundation::copyText(record.szAddress, address);
      PostToWindow(foundation::CONNECTION_HELD, sizeof record, &record);
      PostToNotify(foundation::TERMINAL_FREE);
    }
    address = heldAddress;
  }
  CloseGroundLoad(address);
  return HoldOutcome::Held;
}

// Files and shows the call as established before asking the connection, and moves it back if the
// connection refuses.
int CLinkThread::RetrieveCall(const std::string& token) {
  const HoldTrace trace("RetrieveCall", token);
  HOLD_STATE_PROPERTY_MSG record = NewHoldRecord();
  ConnectionLock call = FindCallOrForget(token);
  if (!call) return 0;
  // Held by the far end, so it cannot be taken back from here; the 0 lets ProcessHold try the next
  // held call.
  if (call->IsRemoteHold()) return 0;

  call->GetButtonReference(record.request);
  const std::string address = call->GetRemoteAddress();
  foundation::copyText(record.szAddress, address);
  foundation::copyText(record.szToken, token);

  const bool listening = call->IsListeningCall();
  std::string heldAddress;
  bool openedLoad = false;
  if (!listening) {
    // Read before the move, because the filed address can differ from the remote one ("205@host"
    // against "host") and is needed to put the call back unchanged.
    m_CallSets.Held().Find(token, heldAddress);
    MoveWithPair(m_CallSets.Held(), m_CallSets.Established(), token, address);
    if (call->IsMcuMember()) {
      foundation::copyText(record.szAddress, call->GetRemotePartyNumber());
      PostToWindow(foundation::CONNECTION_RETRIEVED_2, sizeof record, &record);
    } else {
      PostToWindow(foundation::CONNECTION_RETRIEVED, sizeof record, &record);
      PostToNotify(foundation::TERMINAL_BUSY);
    }
    // The result is kept for TakeBackGroundCall, should the retrieve be refused.
    openedLoad = m_LoadStatistics.CountGroundCall();
  }

  if (call->RetrieveCall() == 0) {
    PostToWindow(CONNECTION_RETRIEVE_FAILED, sizeof record, &record);
    m_ToneSignals.SignalError();
    // A listening call was neither moved nor counted above, so there is nothing to undo for it.
    if (!listening) {
      // The call stays held: it goes back where it was filed and is not counted as a ground call.
      MoveWithPair(m_CallSets.Established(), m_CallSets.Held(), token, heldAddress.empty() ? address : heldAddress);
      m_LoadStatistics.TakeBackGroundCall(openedLoad);
    }
  }
  // Also 1 after a refusal: the error tone has already sounded, and ProcessHold then neither tries
  // another held call nor sounds a second tone.
  return 1;
}

int CLinkThread::HoldConferenceCall(const std::string& token) {
  const HoldTrace trace("HoldConferenceCall", token);
  HOLD_STATE_PROPERTY_MSG record = NewHoldRecord();
  CTRACE(5, "HoldConferenceCall - 0\tToken:{}", token);
  ConnectionLock call = FindCallOrForget(token);
  CTRACE(5, "HoldConferenceCall - 1\tToken:{}", token);
  if (!call) return 0;
  const bool mixAnswered = call->IsAnsweringSide() && call->IsMixListeningCall();
  // Normally the call must not be held yet and must not be an answered mix-listening call. An
  // invited mix-listening call goes ahead in any case, even when it is already held.
  const bool proceed =
      (!mixAnswered && !call->IsHeld()) || (call->IsConferenceInviteCall() && call->IsMixListeningCall());
  if (!proceed) return 0;

  CTRACE(5, "HoldConferenceCall - 2\tToken:{}", token);
  if (call->HoldCall() == 0) {
    PostToWindow(foundation::CONNECTION_HOLD_FAILED);
    m_ToneSignals.SignalError();
    return 0;
  }
  CTRACE(5, "HoldConferenceCall - 3\tToken:{}", token);
  if (call->IsListeningCall()) return 1;

  CTRACE(5, "HoldConferenceCall - 4\tToken:{}", token);
  call->GetButtonReference(record.request);
  std::string address;
  // The filed entry may be under the token itself or under its pair. If the token is not among the
  // established calls, the pair is moved instead, and the message then carries the pair's token.
  if (m_CallSets.Move(CallSet::Established, CallSet::Held, token, address)) {
    CTRACE(5, "HoldConferenceCall - 6\tToken:{}", token);
    foundation::copyText(record.szToken, token);
    foundation::copyText(record.szAddress, address);
    PostToWindow(foundation::CONNECTION_REMOTE_HELD, sizeof record, &record);
    return 1;
  }
  std::string pair;
  if (m_CallSets.Established().FindPair(token, pair) &&
      m_CallSets.Move(CallSet::Established, CallSet::Held, pair, address)) {
    CTRACE(5, "HoldConferenceCall - 5\tToken:{}", token);
    foundation::copyText(record.szToken, pair);
    foundation::copyText(record.szAddress, address);
    PostToWindow(CONNECTION_PAIR_HELD, sizeof record, &record);
  }
  // The connection has accepted the hold, so this is a success even if neither token was filed as
  // established.
  return 1;
}

int CLinkThread::RetrieveConferenceCall(const std::string& token) {
  const HoldTrace trace("RetrieveConferenceCall", token);
  HOLD_STATE_PROPERTY_MSG record = NewHoldRecord();
  CTRACE(5, "RetrieveConferenceCall - 0\tToken:{}", token);
  ConnectionLock call = FindCallOrForget(token);
  CTRACE(5, "RetrieveConferenceCall - 1\tToken:{}", token);
  if (!call) return 0;
  if (call->IsRemoteHold()) return 0;

  call->GetButtonReference(record.request);
  std::string address;
  // Looked up while the call is still filed as held; the move below files it as established under
  // the same address.
  m_CallSets.Held().Find(token, address);
  foundation::copyText(record.szToken, token);
  foundation::copyText(record.szAddress, address);

  if (call->RetrieveCall() == 0) {
    CTRACE(5, "RetrieveConferenceCall - 2\tToken:{}", token);
    PostToWindow(CONNECTION_RETRIEVE_FAILED, sizeof record, &record);
    m_ToneSignals.SignalError();
  }
  if (call->IsListeningCall()) return 1;

  CTRACE(5, "RetrieveConferenceCall - 3\tToken:{}", token);
  MoveWithPair(m_CallSets.Held(), m_CallSets.Established(), token, address);
  CTRACE(5, "RetrieveConferenceCall - 4\tToken:{}", token);
  PostToWindow(foundation::CONNECTION_REMOTE_RETRIEVED, sizeof record, &record);
  // A call in a room on this endpoint does not make the terminal busy again.
  if (!m_EndPoint->McuIsContainsRoom(call->GetConferenceRoom())) {
    CTRACE(5, "RetrieveConferenceCall - 5\tToken:{}", token);
    PostToNotify(foundation::TERMINAL_BUSY);
  }
  return 1;
}

// The far end has already put the call on hold, so the connection is not asked; only the sets, the
// window, the notify thread and the load statistics follow.
int CLinkThread::RemoteHoldCall(const std::string& token) {
  const HoldTrace trace("RemoteHoldCall", token);
  HOLD_STATE_PROPERTY_MSG record = NewHoldRecord();
  ConnectionLock call = FindCallOrForget(token);
  if (!call) return 0;
  if (call->IsListeningCall()) return 1;

  const std::string held = LocalChannelLegOf(m_CallSets.Established(), token);
  std::string address;
  m_CallSets.Move(CallSet::Established, CallSet::Held, held, address);
  // A call carried by a room here does not free the terminal.
  if (!IsCarriedByRoom(*call)) PostToNotify(foundation::TERMINAL_FREE);
  call->GetButtonReference(record.request);
  // An empty address means nothing was moved, so there is no call to show as held or to close the
  // load for.
  if (!address.empty()) {
    foundation::copyText(record.szToken, held);
    foundation::copyText(record.szAddress, address);
    PostToWindow(foundation::CONNECTION_REMOTE_HELD, sizeof record, &record);
    CloseGroundLoad(address);
  }
  return 1;
}

// Serves the far end's retrieve and also HoldCallOutcome, when the hold key meets a call that is
// already held.
int CLinkThread::RemoteRetrieveCall(const std::string& token) {
  const HoldTrace trace("RemoteRetrieveCall", token);
  HOLD_STATE_PROPERTY_MSG record = NewHoldRecord();
  ConnectionLock call = FindCallOrForget(token);
  if (!call) return 0;
  if (call->IsListeningCall()) return 1;

  // Worked out now, because the connection is released before the result is used for the last
  // time.
  const bool inRoom = IsCarriedByRoom(*call);
  if (std::string address; m_CallSets.Move(CallSet::Held, CallSet::Established, token, address)) {
    call->GetButtonReference(record.request);
    foundation::copyText(record.szToken, token);
    foundation::copyText(record.szAddress, address);
    if (!inRoom) PostToNotify(foundation::TERMINAL_BUSY);
    PostToWindow(foundation::CONNECTION_REMOTE_RETRIEVED, sizeof record, &record);
    m_LoadStatistics.CountGroundCall();
  }
  // Released before HoldConferenceCall below looks up the same token.
  call.reset();
  if (!inRoom) return 1;

  // Back in a room whose members this terminal holds: the call joins them on hold.
  for (const std::string& other : m_EndPoint->GetAllConnections()) {
    if (other == token) continue;
    ConnectionLock member = FindCall(other);
    // One held member is enough to show that the room is on hold. Its lock is dropped before the
    // returning call is held, and the loop ends so that the call is held only once.
    if (!member || !member->IsMcuMember() || !member->IsHeld()) continue;
    member.reset();
    HoldConferenceCall(token);
    break;
  }
  return 1;
}

void CLinkThread::Connection_RemoteHold(const foundation::TOKEN_STAMP_MSG& record) {
  const std::string token(fieldText(record.szToken));
  // The order matters: RemoteHoldCall files the call as held, and only then can its held pair be
  // examined.
  if (RemoteHoldCall(token) == 1 && !m_CallSets.IsHeldPairGgsControl(token)) m_ToneSignals.StartRemoteHoldSound();
}

void CLinkThread::Connection_RemoteRetrieve(const foundation::TOKEN_STAMP_MSG& record) {
  RemoteRetrieveCall(std::string(fieldText(record.szToken)));
  // The sound goes on while another call remains in the remote-hold set, so with two such calls
  // the first retrieve does not silence it.
  if (m_CallSets.RemoteHold().IsEmpty()) m_ToneSignals.StopRemoteHoldSound();
}

}  // namespace engine
