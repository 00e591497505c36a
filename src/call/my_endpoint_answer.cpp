// call/my_endpoint_answer.cpp - The endpoint's answer to an incoming call: at once, refused, or waiting
// for the operator, each reported to the link queue with the call's record.
#include "call/my_endpoint.h"

#include "engine/journal.h"
#include "foundation/channel_address.h"
#include "foundation/host_address.h"
#include "foundation/message_codes.h"
#include "foundation/number_plan.h"
#include "foundation/record_text.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"

namespace call {

using h323::H323Connection;
using foundation::INCOMING_CALL_PROPERTY_MSG;

namespace {
constexpr int kMissingRoomText = 177;
constexpr const char* kParameterSection = "EndPointParameters";
}  // namespace

// The order of the tests decides the outcome: self-invites and joins leave first, then a transfer,
// then the listening kinds, and what remains goes through the automatic-answer rules. A branch
// whose own attempt to answer fails does not refuse the call. It falls through to the end, where
// the call is reported as ENDPOINT_INCOMING_CALL and stays pending for the operator. The same
// happens to a listening call while "InhibitListeningEnable" is set, because the later branches
// exclude listening calls.
H323Connection::AnswerCallResponse CMyEndPoint::OnAnswerCall(H323Connection& base, const std::string&,
                                                            const h323::H323SignalPDU&, h323::H323SignalPDU&) {
  auto& connection = static_cast<CMyConnection&>(base);
  INCOMING_CALL_PROPERTY_MSG record{};
  foundation::GetTimeStamp(&record.stamp);
  const std::string caller = IncomingCallerAddress(connection);
  // This comes before any answer, because AnswerCall with a null request registers the button
  // reference that the connection itself holds at that moment.
  if (m_buttons) m_buttons->SetConnectionButtonReference(connection, caller);
  FillIncomingCallRecord(connection, caller, record);

  // A self-invite leaves before any postRecord, so the link queue gets no record of it from here.
  if (connection.IsSelfInviteCall()) return answerSelfInvite(connection);
  if (connection.IsAnsweringSide() && connection.IsConferenceJoinCall()) return answerJoin(connection, record);
  if (connection.GetCallToken() == GetLastTransferToken()) {
    postRecord(foundation::ENDPOINT_TRANSFER_START, record);
    return H323Connection::AnswerCallPending;
  }

  // One copy serves all the tests below, so autoAnswer and the busy mode come from the same
  // reading of the settings.
  const EndPointSettings settings = GetSettings();
  if (connection.IsMixListeningCall()) {
    postRecord(foundation::ENDPOINT_INCOMING_QUEUED, record);
    if (AnswerCall(connection.GetCallToken(), nullptr)) return H323Connection::AnswerCallNow;
  } else if (connection.IsListeningCall() &&
             !platform::Config(m_config, kParameterSection).getBoolean("InhibitListeningEnable", false)) {
    CTRACE(2, "CMyEndPoint::OnAnswerCall: listening call from {} accepted", caller);
    postRecord(foundation::ENDPOINT_INCOMING_CALL_2, record);
    return H323Connection::AnswerCallNow;
  } else if (!connection.IsListeningCall() && (settings.autoAnswer || connection.GetButtonAutoAnswer())) {
    // The result is ignored here: a line call without a partner is still answered when automatic
    // answer is on. The branch for line calls further down denies it instead.
    if (connection.IsLineCall() || connection.IsGgsLineCall()) inheritFromGgsLine(connection);
    m_linkQueue.Post(foundation::TIMING_MARK);  // the automatic answer starts
    if (answerAutomatically(connection, record)) return H323Connection::AnswerCallNow;
  } else if (!connection.IsListeningCall()) {
    // isBusy() is asked only in mode 1. When both hold, a simplex call is merely reported and
    // waits, unless it is a line call marked as coming from a Ggs line.
    const bool busyIndicatesOnly = settings.terminalAutoAnswerOnBusyMode == 1 && isBusy();
    if (foundation::IsHostAddress(caller) && connection.IsAnsweringSide() && !connection.IsLineCall() &&
        !connection.IsGgsLineCall()) {
      if (answerAutomatically(connection, record)) return H323Connection::AnswerCallNow;
    } else if (connection.IsLineCall() || connection.IsGgsLineCall()) {
      // The partner lookup must come before the IsFromGgsLine() test below, since it may set that
      // very mark on this connection.
      if (!inheritFromGgsLine(connection)) return H323Connection::AnswerCallDenied;
      if ((connection.IsFromGgsLine() || (connection.IsSimplexCall() && !busyIndicatesOnly)) &&
          answerAutomatically(connection, record))
        return H323Connection::AnswerCallNow;
    } else if (connection.IsSimplexCall() && !busyIndicatesOnly) {
      if (answerAutomatically(connection, record)) return H323Connection::AnswerCallNow;
    }
  }
  postRecord(foundation::ENDPOINT_INCOMING_CALL, record);
  return H323Connection::AnswerCallPending;
}

std::string CMyEndPoint::IncomingCallerAddress(const CMyConnection& connection) {
  // The call address and "@" for a join this terminal sent or a line call, then the remote address.
  std::string caller;
  const std::string callAddress = connection.GetCallAddress();
  // Call address "205" and remote address "host" give "205@host". Only the join case requires a
  // non-empty call address; a line call with an empty one gives "@host".
  if ((!connection.IsAnsweringSide() && connection.IsConferenceJoinCall() && !callAddress.empty()) ||
      connection.IsLineCall() || connection.IsGgsLineCall())
    caller = callAddress + "@";
  return caller + connection.GetRemoteAddress();
}

// Fills everything but the time stamp, which the caller sets beforehand. The address field takes
// the composed caller text, which answerJoin later replaces with the plain remote address.
void CMyEndPoint::FillIncomingCallRecord(const CMyConnection& connection, const std::string& caller,
                                         INCOMING_CALL_PROPERTY_MSG& record) {
  foundation::copyText(record.szToken, connection.GetCallToken());
  foundation::copyText(record.szAddress, caller);
  foundation::copyText(record.szRemoteName, connection.GetRemotePartyName());
  foundation::copyText(record.szRemoteNumber, connection.GetRemotePartyNumber());
  connection.FillCallPropertyData(record.callData);
}

// Admits the call straight into a conference room, without the operator. It is denied when the
// pair destination is not the local Ggs control, when the room does not exist, or when the member
// cannot be added.
H323Connection::AnswerCallResponse CMyEndPoint::answerSelfInvite(CMyConnection& connection) {
  if (!foundation::IsLocalGgsControl(connection.GetPairDestination())) return H323Connection::AnswerCallDenied;
  const std::string requested = connection.GetRequestedRoom();
  // An empty requested room means the default room, which must pass the same existence check as a
  // named one.
  const std::string room = requested.empty() ? GetDefaultRoomName() : requested;
  if (!McuIsContainsRoom(room)) return H323Connection::AnswerCallDenied;
  connection.SetRoomExists();
  connection.SetConferenceRoom(room);
  return McuAddMember(room, connection.GetCallToken()) ? H323Connection::AnswerCallNow
                                                       : H323Connection::AnswerCallDenied;
}

H323Connection::AnswerCallResponse CMyEndPoint::answerJoin(CMyConnection& connection, INCOMING_CALL_PROPERTY_MSG& record) {
  const std::string room = connection.GetConferenceRoom();
  const std::string remote = connection.GetRemoteAddress();
  // A missing room ends the join with a text for the operator, if there is a dialog queue, and
  // with an explicit end reason. No call record is posted in this case.
  if (!McuIsContainsRoom(room)) {
    if (m_dialogQueue)
      engine::PostInfoString(*m_dialogQueue, kMissingRoomText, foundation::GetCurrentTimeString(),
                             foundation::NumberPlan::ConvertIp2Name(remote));
    connection.SetCallEndReason(h323::EndedByAnswerDenied);
    return H323Connection::AnswerCallDenied;
  }
  // The button is looked up again by the remote address alone. For a line call the first lookup
  // used a text with the call address and "@" in front, so the record's address is replaced to
  // match.
  if (m_buttons) m_buttons->SetConnectionButtonReference(connection, remote);
  foundation::copyText(record.szAddress, remote);
  if (AnswerCall(connection.GetCallToken(), nullptr) && McuAddMember(room, connection.GetCallToken()))
    return H323Connection::AnswerCallNow;
  postRecord(foundation::ENDPOINT_INCOMING_CALL, record);
  return H323Connection::AnswerCallPending;
}

// The BEGIN record is posted before the attempt, so it precedes whatever the answer itself causes
// to be queued. After a false result OnAnswerCall posts ENDPOINT_INCOMING_CALL as well, and the
// queue then sees both records for one call.
bool CMyEndPoint::answerAutomatically(CMyConnection& connection, const INCOMING_CALL_PROPERTY_MSG& record) {
  postRecord(foundation::ENDPOINT_INCOMING_CALL_BEGIN, record);
  return AnswerCall(connection.GetCallToken(), nullptr) != 0;
}

// The result says whether a partner was found and locked, not whether the mark was inherited. A
// partner that is not from a Ggs line gives true and leaves this connection unchanged.
bool CMyEndPoint::inheritFromGgsLine(CMyConnection& connection) {
  // The answering call's lock is let go while its partner is locked (see the lock order in
  // h323stack/connection_lock.h); the lookup reads only the call's token.
  bool partnerFound = false, fromGgsLine = false;
  {
    // The declaration order matters: locals are destroyed in reverse, so the partner's lock goes
    // before this object ends and the call's own lock is taken back. Swapping the two would hold
    // both locks at once.
    h323::ConnectionLocksReleased released;
    engine::ConnectionLock partner(connection.FindSelfCallPartner());
    partnerFound = static_cast<bool>(partner);
    fromGgsLine = partner && static_cast<CMyConnection*>(partner.get())->IsFromGgsLine();
  }
  // The mark is set outside the block, when the partner is no longer locked. That is why the
  // partner's answer is carried out in plain flags.
  if (fromGgsLine) connection.SetFromGgsLine();
  return partnerFound;
}

}  // namespace call
