// engine/established_calls.cpp - Filing of established calls (ordinary, conference and group-member
// calls), the alerting report, answering and refusing offered calls from the incoming queue, and
// attaching a call button to an offered or established call.
#include "engine/link_thread.h"

#include "engine/call_state_codes.h"
#include "engine/end_reasons.h"

#include "foundation/channel_address.h"
#include "foundation/host_address.h"
#include "foundation/message_codes.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"

namespace engine {
namespace {

using foundation::fieldText;

std::string TokenOf(const foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG& record) {
  return std::string(fieldText(record.szToken));
}
std::string AddressOf(const foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG& record) {
  return std::string(fieldText(record.szRemoteName));
}

}  // namespace

// Acts only when LeaveIncoming returns true; otherwise the ring-in sound goes on and the window is
// told nothing. The pair flag goes straight to the call sets, and of the callers here only the
// group-member path sets it.
void CLinkThread::LeaveIncomingQueue(const std::string& token, bool orItsPair) {
  if (!m_CallSets.LeaveIncoming(token, orItsPair)) return;
  m_ToneSignals.StopRingInSound();
  PostToWindow(INCOMING_CALLS_EMPTY);
}

void CLinkThread::LeaveOutgoingQueue(const std::string& token) {
  if (m_CallSets.LeaveOutgoing(token)) m_ToneSignals.StopRingOutSound();
}

// Needs both the external-line flag and a prefix. The posted size counts the closing zero, so a
// prefix of "9" goes out as 2 bytes. The busy notice does not depend on the call still existing;
// the digits do.
void CLinkThread::ApplyLinePrefix(const foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG& record) {
  const std::string prefix(fieldText(record.callData.szLinePrefix));
  if (record.callData.bExternalLine == 0 || prefix.empty()) return;
  PostToNotify(foundation::NOTIFY_EXT_LINE_BUSY, static_cast<std::uint32_t>(prefix.size() + 1), prefix.c_str());
  const std::string digits(fieldText(record.callData.szLineNumber));
  if (digits.empty() || !m_EndPoint) return;
  if (const ConnectionLock call = m_EndPoint->FindConnection(TokenOf(record))) call->SendUserInput(digits);
}

// The answering side is filed without a host state update. The outgoing set is the one that both
// Begin methods search by address to put a listening call on hold.
void CLinkThread::FileListeningCall(const foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG& record) {
  if (record.callData.bAnsweringSide != 0) {
    m_CallSets.IncomingListening().Add(&record);
    return;
  }
  m_Ports.notify.UpdateHostState(AddressOf(record));
  m_CallSets.OutgoingListening().Add(&record);
}

// A new call ends in one of three ways: a radio call is only reported and timed, a listening call
// goes to FileListeningCall, and the rest enter the established set.
void CLinkThread::EstablishedCall_Begin(const foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG& record) {
  const std::string token = TokenOf(record);
  const std::string address = AddressOf(record);
  std::string found;
  if (m_CallSets.Radio().Find(token, found)) {
    PostToWindow(foundation::CONNECTION_ESTABLISHED, sizeof record, &record);
    m_TestModeLine.TimingConnected();
    return;
  }

  m_LoadStatistics.CountGroundCall();
  // A listening call to the same party goes on hold while the call itself runs.
  if (m_CallSets.OutgoingListening().FindAddress(address, found)) HoldCall(found);
  ApplyLinePrefix(record);
  int channel = 0;
  std::string device;
  // The parse runs first because it fills the channel and device for the press. A simplex call
  // gets no press here.
  if (foundation::ParseLocalChannelAddress(address, channel, device) && record.callData.bSimplexCall == 0)
    m_StationPtt.SendChannelPress(channel, device);
  LeaveIncomingQueue(token, false);
  LeaveOutgoingQueue(token);
  m_TestModeLine.TimingConnected();
  PostToWindow(foundation::CONNECTION_ESTABLISHED, sizeof record, &record);

  // Listening calls leave before TERMINAL_BUSY is posted and the call-back is told, so they do not
  // mark the terminal busy.
  if (record.callData.bListeningCall != 0) {
    FileListeningCall(record);
    return;
  }
  PostToNotify(foundation::TERMINAL_BUSY);
  m_Ports.notify.UpdateHostState(address);
  m_CallBack.OnCallEstablished(address);
  m_CallSets.Established().Add(&record);
}

// Unlike EstablishedCall_Begin, this has no radio case, posts no CONNECTION_ESTABLISHED, and sorts
// out a listening call before the ground-call count and the line prefix.
void CLinkThread::EstablishedCall_ConferenceBegin(const foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG& record) {
  const std::string token = TokenOf(record);
  std::string found;
  if (m_CallSets.OutgoingListening().FindAddress(AddressOf(record), found)) HoldCall(found);
  LeaveIncomingQueue(token, false);
  LeaveOutgoingQueue(token);
  m_TestModeLine.TimingConnected();
  if (record.callData.bListeningCall != 0) {
    FileListeningCall(record);
    return;
  }

  // The room name is copied out so that the connection lock ends with the inner block;
  // ApplyLinePrefix below looks the call up again for itself.
  bool exists = false;
  std::string room;
  if (m_EndPoint) {
    if (const ConnectionLock call = m_EndPoint->FindConnection(token)) {
      exists = true;
      room = call->GetConferenceRoom();
    }
  }
  // This can be true only if m_EndPoint was set, so the pointer is used below without another
  // test.
  if (exists) {
    // A call that is not a member of one of this terminal's rooms makes the terminal busy.
    if (!m_EndPoint->McuIsContainsRoom(room)) PostToNotify(foundation::TERMINAL_BUSY);
    ApplyLinePrefix(record);
  }
  m_LoadStatistics.CountGroundCall();
  m_CallSets.Established().Add(&record);
}

void CLinkThread::EstablishedCall_GroupMember(const foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG& record) {
  const std::string token = TokenOf(record);
  const std::string address = AddressOf(record);
  LeaveIncomingQueue(token, true);
  LeaveOutgoingQueue(token);
  if (!foundation::IsHostAddress(address)) m_TestModeLine.TimingConnected();
  const std::string number(fieldText(record.request.property.address));
  // The circular test comes first, so a number that met both tests would call only the circular
  // members. A number that meets neither calls no members, but the call is still reported and
  // filed.
  if (IsCircularNumber(number))
    m_RoomCalls.CircularNumber_CallMembers(record.request, number);
  else if (IsGroupNumber(number))
    m_RoomCalls.GroupNumber_CallMembers(record.request, number);
  PostToWindow(foundation::CONFERENCE_CREATED, sizeof record, &record);
  m_Ports.notify.UpdateHostState(address);
  m_CallSets.Established().Add(&record);
}

// Only tokens that begin with "localhost" count: "localhost/5" would be filed as outgoing,
// "station/5" would not.
void CLinkThread::Connection_Alerting(const foundation::ALERTING_PROPERTY_MSG& record) {
  const std::string token(fieldText(record.szToken));
  if (record.bAlerting != 1 || !token.starts_with("localhost")) return;
  m_CallSets.Outgoing().Add(&record.request, token, FormCallAddress(record.request));
  // A further alerting call does not restart a ring-out sound that is already running.
  if (!GetSoundSettings().RingOutSoundFile.empty() && !IsRingOutSoundRunning()) m_ToneSignals.StartRingOutSound();
}

// Answers by passing the request stored in the call back through Connection_Begin, with the token
// naming the call. The inner block drops the connection lock before Connection_Begin runs, and the
// stamp is set to the time of the answer.
void CLinkThread::AnswerOfferedCall(const std::string& token) {
  if (!m_EndPoint) return;
  foundation::USER_REQUEST_MSG request{};
  {
    const ConnectionLock call = m_EndPoint->FindConnection(token);
    if (!call) return;
    call->GetButtonReference(request);
  }
  foundation::GetTimeStamp(&request.stamp);
  ConnectionBeginOptions options;
  options.token = token;
  Connection_Begin(request, options);
}

void CLinkThread::AnswerFirstQueuedCall() {
  std::string token;
  if (m_CallSets.Incoming().GetFirstToken(token)) AnswerOfferedCall(token);
}

// The lookup is only a membership test: a token that has left the incoming queue is ignored, and
// the address found is not used.
void CLinkThread::AnswerQueuedCall(const std::string& token) {
  std::string address;
  if (m_CallSets.Incoming().Find(token, address)) AnswerOfferedCall(token);
}

void CLinkThread::HangUpQueuedCall(const std::string& token) {
  std::string address;
  if (m_EndPoint && m_CallSets.Incoming().Find(token, address)) m_EndPoint->ClearCall(token, kEndedByLocalUser);
}

// Uses the CONNECTION_CLEARED message, but no call is cleared here; the reason value 4 tells the
// window the difference.
void CLinkThread::PostButtonNotAttached(const foundation::BUTTON_ATTACH_MSG& record) {
  foundation::CONNECTION_CLEARED_SHORT_MSG report{};
  foundation::copyText(report.szToken, fieldText(record.szToken));
  foundation::copyText(report.szAddress, fieldText(record.szAddress));
  report.callEndReason = kButtonNotAttached;
  foundation::GetTimeStamp(&report.stamp);
  PostToWindow(foundation::CONNECTION_CLEARED, sizeof report, &report);
}

// Only a token absent from the incoming queue is reported as not attached. The ring-in sound is
// then stopped if no other offered call is waiting.
void CLinkThread::AttachButtonToIncomingCall(const foundation::BUTTON_ATTACH_MSG& record) {
  const std::string token(fieldText(record.szToken));
  std::string address;
  if (m_CallSets.Incoming().Find(token, address)) {
    if (!m_EndPoint) return;
    if (const ConnectionLock call = m_EndPoint->FindConnection(token)) call->SetButtonReference(record.request);
    return;
  }
  PostButtonNotAttached(record);
  if (m_CallSets.Incoming().IsEmpty()) m_ToneSignals.StopRingInSound();
}

// A nonzero result from AttachButtonReference means success. An unfiled call, a missing endpoint
// and a zero result all end in the same report.
void CLinkThread::AttachButtonToEstablishedCall(const foundation::BUTTON_ATTACH_MSG& record) {
  const std::string token(fieldText(record.szToken));
  std::string address;
  if (m_CallSets.Established().Find(token, address) && m_EndPoint &&
      m_EndPoint->AttachButtonReference(token, record.request) != 0)
    return;
  PostButtonNotAttached(record);
}

}  // namespace engine
