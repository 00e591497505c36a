// call/my_h4502_handler.h - The call's H.450.2 transfer handler: the stack's procedures, except that a
// consultation transfer whose identify or initiate response never comes ends with the terminal joining
// the two calls itself (audio pairing) instead of leaving the operator with two held calls.
//
// Runs with its connection locked (signalling thread or the connection's service timer); the other call
// of the transfer is used only while it is locked through the endpoint's lookup, and only with this call's
// lock let go (see the lock order in h323stack/connection_lock.h).
#pragma once

#include "h323stack/h4502_handler.h"

namespace call {

class CMyConnection;

class CMyH4502Handler : public h323::H4502Handler {
public:
  CMyH4502Handler(CMyConnection& connection, h323::H450Dispatcher& dispatcher);

  void OnCallTransferTimeOut() override;

  /// The initiate response did not come (or failed): the primary call (this one) pairs with the
  /// consultation call, whose identity at this terminal, if any, is withdrawn.
  virtual void OnInitiateTransferFailed(bool timerExpiry);
  /// The identify response did not come: the primary call pairs with this consultation call.
  virtual void OnIdentifyTransferFailed(bool timerExpiry);

private:
  CMyConnection& m_myConnection;
};

}  // namespace call
