// h323stack/h45011_handler.h - H.450.11 call intrusion, the part a called party answers: a far end that
// considers intruding asks this call for its protection level (callIntrusionGetCIPL) and gets the
// endpoint's configured level back. The call layer may replace it by a subclass at construction.
#pragma once

#include "h323stack/h450_dispatcher.h"

namespace h323 {

class H323Connection;

namespace h45011 {
constexpr int64_t kCallIntrusionGetCIPL = 44;
}  // namespace h45011

class H45011Handler : public H450Handler {
public:
  H45011Handler(H323Connection& connection, H450Dispatcher& dispatcher);

  bool OnReceivedInvoke(const RosComponent& invoke) override;

  /// Answers a GetCIPL request with `level` (0 low .. 3 full).
  virtual void OnReceivedCallIntrusionGetCIPL(int64_t invokeId, unsigned level);

  H323Connection& GetConnection() const { return m_connection; }

protected:
  H323Connection& m_connection;
};

}  // namespace h323
