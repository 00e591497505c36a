// call/my_h4504_handler.h - The call's H.450.4 hold handler: the stack's procedures, and the far end's hold
// and retrieve passed on to the connection, which pauses or resumes the call and tells the link thread.
//
// Runs with its connection locked, on the call's signalling thread.
#pragma once

#include "h323stack/h4504_handler.h"

namespace call {

class CMyConnection;

class CMyH4504Handler : public h323::H4504Handler {
public:
  CMyH4504Handler(CMyConnection& connection, h323::H450Dispatcher& dispatcher);

  void OnReceivedLocalCallHold(int64_t invokeId) override;
  void OnReceivedLocalCallRetrieve(int64_t invokeId) override;

private:
  CMyConnection& m_myConnection;
};

}  // namespace call
