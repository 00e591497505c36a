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
  const std::string primaryToken = GetAssociatedCallToken();
  const std::string identity = m_myConnection.GetTransferCallIdentity();
  std::shared_ptr<audio::CLinkChannel> ownerLink;
  {
    // The primary call is locked with this call's lock let go (see the lock order in
    // h323stack/connection_lock.h); it owns the pair, and this call joins it once its own lock is back.
    h323::ConnectionLocksReleased released;
    engine::ConnectionLock primary(endpoint.findMyConnection(primaryToken));
    if (primary) {
      auto& owner = static_cast<CMyConnection&>(*primary);
      if (!identity.empty()) endpoint.RemoveCallIdentity(identity);
      owner.PairAsOwner(m_myConnection.GetCallToken());
      ownerLink = owner.PairLink();
    }
  }
  if (!ownerLink) {
    CTRACE(2, "H4502\tIdentify of {} failed; the call to transfer is gone", m_myConnection.GetCallToken());
    return;
  }
  m_myConnection.JoinPair(primaryToken, ownerLink);
}

void CMyH4502Handler::OnInitiateTransferFailed(bool timerExpiry) {
  OnReceivedInitiateReturnError(timerExpiry);
  CMyEndPoint& endpoint = static_cast<CMyEndPoint&>(m_myConnection.GetEndPoint());
  const std::string secondaryToken = GetAssociatedCallToken();
  bool joined = false;
  {
    // The consultation call joins this call's pair under its own lock only, with this call's let go (see
    // the lock order in h323stack/connection_lock.h); this call takes its part once its lock is back.
    h323::ConnectionLocksReleased released;
    engine::ConnectionLock locked(endpoint.findMyConnection(secondaryToken));
    if (locked) {
      auto& secondary = static_cast<CMyConnection&>(*locked);
      if (const std::string identity = secondary.GetTransferCallIdentity(); !identity.empty())
        endpoint.RemoveCallIdentity(identity);
      secondary.JoinPair(m_myConnection.GetCallToken(), m_myConnection.PairLink());
      joined = true;
    }
  }
  if (!joined) {
    CTRACE(2, "H4502\tInitiate of {} failed; the consultation call is gone", m_myConnection.GetCallToken());
    return;
  }
  m_myConnection.PairAsOwner(secondaryToken);
}

}  // namespace call
