// call/my_connection_forward.cpp - Forwarding at the connection: every forwarding attempt is reported to
// the link queue, and an incoming call nobody answers within "ForwardOnNoAnswerTime" is forwarded.
#include "call/my_connection.h"
#include "call/my_endpoint.h"
#include "foundation/message_codes.h"
#include "foundation/record_text.h"
#include "platform/trace.h"

#include <chrono>

namespace call {

bool CMyConnection::ForwardCall(const std::string& forwardParty) {
  const std::string remote = GetRemoteAddress();
  foundation::FORWARD_CALL_PROPERTY_MSG record{};
  if (!H323Connection::ForwardCall(forwardParty)) {
    CTRACE(3, "CMyConnection::ForwardCall of {} to {} failed", GetCallToken(), forwardParty);
    m_linkQueue.Post(foundation::CONNECTION_FORWARD_CALL_2, sizeof record, &record);
    return false;
  }
  foundation::copyText(record.szRemoteAddress, remote);
  foundation::copyText(record.szForwardParty, forwardParty);
  m_linkQueue.Post(foundation::CONNECTION_FORWARD_CALL, sizeof record, &record);
  return true;
}

void CMyConnection::ArmForwardNoAnswerTimer() {
  m_bForwardNoAnswerPending = true;
  m_forwardNoAnswerTimer.startOnce(std::chrono::seconds(m_endpoint.GetForwardOnNoAnswerTime()));
}

void CMyConnection::StopForwardNoAnswerTimer() {
  m_bForwardNoAnswerPending = false;
  m_forwardNoAnswerTimer.stop();
}

void CMyConnection::OnEstablished() {
  StopForwardNoAnswerTimer();
  H323Connection::OnEstablished();
}

void CMyConnection::OnForwardNoAnswerTimer() {
  CTRACE(3, "CMyConnection::OnForwardNoAnswerTimer {}", GetCallToken());
  if (!H323Connection::Lock()) return;
  // An answer that came while this notifier waited for the lock, or just before it ran, keeps the call.
  const bool answered = GetConnectionState() >= HasExecutedSignalConnect;
  if (m_bForwardNoAnswerPending.exchange(false) && !answered)
    ForwardCall(m_endpoint.GetForwardOnNoAnswerNumber());
  else
    CTRACE(3, "CMyConnection::OnForwardNoAnswerTimer {}: the call was answered; it is not forwarded", GetCallToken());
  H323Connection::Unlock();
}

}  // namespace call
