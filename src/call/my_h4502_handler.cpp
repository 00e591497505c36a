#include "call/my_h4502_handler.h"

#include "call/my_connection.h"
#include "call/my_endpoint.h"
#include "platform/trace.h"

namespace call {

CMyH4502Handler::CMyH4502Handler(CMyConnection& connection, h323::H450Dispatcher& dispatcher)
    : H4502Handler(connection, dispatcher), m_myConnection(connection) {}

void CMyH4502Handler::OnCallTransferTimeOut() {
  CTRACE(5, "Enter - OnCallTransferTimeOut");
  switch (GetState()) {
    case CtAwaitIdentifyResponse: OnIdentifyTransferFailed(true); break;
    case CtAwaitInitiateResponse: OnInitiateTransferFailed(true); break;
    default: H4502Handler::OnCallTransferTimeOut(); break;
  }
  CTRACE(5, "Exit - OnCallTransferTimeOut");
}

void CMyH4502Handler::OnIdentifyTransferFailed(bool timerExpiry) {
  OnReceivedIdentifyReturnError(timerExpiry);
  CMyEndPoint& endpoint = static_cast<CMyEndPoint&>(m_myConnection.GetEndPoint());
  engine::ConnectionLock primary(endpoint.findMyConnection(GetAssociatedCallToken()));
  if (!primary) {
    CTRACE(2, "H4502\tIdentify of {} failed; the call to transfer is gone", m_myConnection.GetCallToken());
    return;
  }
  if (const std::string identity = m_myConnection.GetTransferCallIdentity(); !identity.empty())
    endpoint.RemoveCallIdentity(identity);
  static_cast<CMyConnection&>(*primary).PairAudio(m_myConnection);
}

void CMyH4502Handler::OnInitiateTransferFailed(bool timerExpiry) {
  OnReceivedInitiateReturnError(timerExpiry);
  CMyEndPoint& endpoint = static_cast<CMyEndPoint&>(m_myConnection.GetEndPoint());
  engine::ConnectionLock locked(endpoint.findMyConnection(GetAssociatedCallToken()));
  if (!locked) {
    CTRACE(2, "H4502\tInitiate of {} failed; the consultation call is gone", m_myConnection.GetCallToken());
    return;
  }
  auto& secondary = static_cast<CMyConnection&>(*locked);
  if (const std::string identity = secondary.GetTransferCallIdentity(); !identity.empty())
    endpoint.RemoveCallIdentity(identity);
  m_myConnection.PairAudioAlt(secondary);
}

}  // namespace call
