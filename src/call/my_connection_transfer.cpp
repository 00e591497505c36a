// call/my_connection_transfer.cpp - The connection's steps in an H.450.2 transfer.
#include "call/my_connection.h"

#include "call/my_endpoint.h"

namespace call {

void CMyConnection::HandleConsultationTransfer(const std::string& callIdentity, h323::H323Connection& incoming) {
  // The token is stored before the base class handles the transfer, so GetLastTransferToken
  // already names the incoming call while that step runs.
  m_endpoint.SetLastTransferToken(incoming.GetCallToken());
  H323Connection::HandleConsultationTransfer(callIdentity, incoming);
}

void CMyConnection::OnConsultationTransferSuccess(h323::H323Connection& secondaryCall) {
  // A secondary call of another class casts to null and gets just the base step.
  if (auto* secondary = dynamic_cast<CMyConnection*>(&secondaryCall)) secondary->m_bTransferSucceeded = true;
  H323Connection::OnConsultationTransferSuccess(secondaryCall);
}

}  // namespace call
