// engine/offered_calls.cpp - Incoming calls that the endpoint offers to the operator, answers by itself or
// passes on as offered listening calls: the incoming set, its size limit and the ring-in signal.
#include "engine/call_state_codes.h"
#include "engine/end_reasons.h"
#include "engine/link_thread.h"

#include "foundation/channel_address.h"
#include "foundation/message_codes.h"
#include "platform/trace.h"

namespace engine {
namespace {

using foundation::fieldText;

/// "TerminalAutoAnswerOnBysyMode" that puts an auto-answered call on hold at once.
constexpr int kHoldAutoAnswered = 2;

}  // namespace

void CLinkThread::Connection_Incoming(const foundation::INCOMING_CALL_PROPERTY_MSG& record) {
  const std::string token(fieldText(record.szToken));
  const std::string address(fieldText(record.szAddress));
  // A call offered again is the one already waiting: it neither counts against the limit nor is refused.
  if (m_CallSets.IsOfferedAgain(record)) return;
  const int limit = m_EndPoint ? m_EndPoint->GetIncomingQueueSize() : 0;
  if (limit != 0 && m_CallSets.Incoming().GetCount() >= limit) {
    CTRACE(2, "LinkThread: {} offered calls already; the call {} of {} is refused", limit, token, address);
    if (m_EndPoint) m_EndPoint->ClearCall(token, kEndedByRemoteBusy);
    return;
  }
  if (!foundation::IsLocalChannelAddress(address)) m_TestModeLine.TimingEnd();
  if (!m_CallSets.Incoming().Add(&record)) return;

  m_ExternalLines.ExternalLine_AnnounceBusy(address);
  PostToWindow(foundation::CONNECTION_INCOMING, sizeof record, &record);

  m_ToneSignals.StartRingInSound();
}

void CLinkThread::Connection_AutoAnswered(const foundation::INCOMING_CALL_PROPERTY_MSG& record) {
  const std::string token(fieldText(record.szToken));
  const std::string address(fieldText(record.szAddress));
  if (record.callData.bSimplexCall != 0) {
    // A simplex call from a party this terminal already talks to: both calls end.
    std::string outgoing, established;
    const bool hasOutgoing = m_CallSets.Outgoing().FindAddress(address, outgoing);
    const bool hasEstablished = m_CallSets.Established().FindAddress(address, established);
    if (hasOutgoing && hasEstablished) {
      ClearCallByToken(token);
      ClearCallByToken(outgoing);
      return;
    }
    if (hasEstablished) {
      ClearCallByToken(token);
      ClearCallByToken(established);
      return;
    }
  }
  if (!m_CallSets.AddOffered(record)) return;
  PostToWindow(CONNECTION_AUTO_ANSWERED, sizeof record, &record);
  if (m_EndPoint && m_EndPoint->GetTerminalAutoAnswerOnBysyMode() == kHoldAutoAnswered) HoldCall(token);
}

int CLinkThread::Connection_IncomingListening(const foundation::INCOMING_CALL_PROPERTY_MSG& record) {
  if (m_CallSets.AddOffered(record)) {
    PostToWindow(INCOMING_LISTENING_QUEUED, sizeof record, &record);
    return 1;
  }
  if (m_EndPoint) m_EndPoint->ClearCall(std::string(fieldText(record.szToken)), kEndedByLocalBusy);
  return 0;
}

}  // namespace engine
