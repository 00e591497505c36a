// h323stack/fast_start.h - Fast start: logical channels proposed in the Setup and answered before Connect.
//
// The caller proposes, for each capability, a channel it receives on and one it transmits on; the callee
// answers at most one of each direction. A callee may answer a proposal under a channel number of its own,
// so answers are paired with proposals by direction, session and codec. Signalling thread only.
#pragma once

#include "h323stack/h323_channel.h"
#include "h323stack/signal_pdu.h"

#include <memory>
#include <vector>

namespace h323 {

class H323Connection;

class FastStart {
public:
  explicit FastStart(H323Connection& connection) : m_connection(connection) {}

  /// Caller: adds the proposals to the Setup (nothing when fast start is disabled or no channel is created).
  void offer(SignalPdu& setup);
  /// Caller: takes the callee's answers from a reply; the paired channels join the call's channels.
  void acceptAnswers(const SignalPdu& reply);
  /// Callee: answers the Setup's proposals in `reply` (the Connect); false when none was answered.
  bool answer(const SignalPdu& setup, SignalPdu& reply);

  bool offered() const { return m_offered; }
  bool accepted() const { return m_accepted; }
  /// Drops the proposals nobody answered.
  void clear() { m_proposals.clear(); }

private:
  H323Connection& m_connection;
  std::vector<std::unique_ptr<H323Channel>> m_proposals;
  bool m_offered = false;
  bool m_accepted = false;
};

}  // namespace h323
