// call/my_h4504_handler.cpp - The far end's hold and retrieve reach the connection.
#include "call/my_h4504_handler.h"

#include "call/my_connection.h"

namespace call {

CMyH4504Handler::CMyH4504Handler(CMyConnection& connection, h323::H450Dispatcher& dispatcher)
    : H4504Handler(connection, dispatcher), m_myConnection(connection) {}

// The base procedure runs first and HeldByRemote is set last, so that state stands whatever the
// earlier steps left. The connection is already marked held when OnRemoteHold runs.
void CMyH4504Handler::OnReceivedLocalCallHold(int64_t invokeId) {
  H4504Handler::OnReceivedLocalCallHold(invokeId);
  m_myConnection.SetOnHold(true);
  m_myConnection.OnRemoteHold();
  SetHoldState(HeldByRemote);
}

// Mirrors the hold in the same order, ending in HoldIdle.
void CMyH4504Handler::OnReceivedLocalCallRetrieve(int64_t invokeId) {
  H4504Handler::OnReceivedLocalCallRetrieve(invokeId);
  m_myConnection.SetOnHold(false);
  m_myConnection.OnRemoteRetrieve();
  SetHoldState(HoldIdle);
}

}  // namespace call
