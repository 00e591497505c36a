// h323stack/incoming_connections.h - Accepted TCP connections that have not yet sent their Setup.
//
// The listener thread holds them without a thread each: it polls their descriptors, reads what they send
// and hands over each one whose first message is a valid Setup. There are at most `limit` of them (a new
// one pushes out the oldest of the source with the most waiting, so that a flood from one address pushes
// out its own connections and not another's), each must send its Setup within `firstMessageTime`, and
// anything else as a first message closes the connection with a trace line. Listener thread only.
#pragma once

#include "h323stack/signal_pdu.h"
#include "h323stack/tpkt.h"
#include "platform/tcp_socket.h"

#include <poll.h>

#include <chrono>
#include <deque>
#include <span>
#include <string>
#include <vector>

namespace h323 {

class H323EndPoint;

class IncomingConnections {
public:
  /// A connection whose Setup arrived, with what was read after it.
  struct Arrived {
    platform::TcpSocket socket;
    SignalPdu setup;
    TpktReassembler stream;
    std::string peer;
    uint32_t source = 0;  ///< the far end's address
  };

  IncomingConnections(const H323EndPoint& endpoint, size_t limit, std::chrono::milliseconds firstMessageTime)
      : m_endpoint(endpoint), m_limit(limit), m_firstMessageTime(firstMessageTime) {}

  void add(platform::TcpSocket socket);
  /// Closes the connection waiting longest of a source with the most waiting (the oldest of all when
  /// every source has as many), to make room; false when none waits.
  bool dropOne(const char* why);
  size_t size() const { return m_pending.size(); }
  void clear() { m_pending.clear(); }

  /// Appends one pollfd per waiting connection, in the order onPoll expects them back.
  void addPollFds(std::vector<pollfd>& fds) const;
  /// Reads the connections that `fds` (as addPollFds gave them) report readable; the Setups that arrived.
  std::vector<Arrived> onPoll(std::span<const pollfd> fds);
  /// Closes the connections whose time for the first message is up; returns the poll time-out in
  /// milliseconds until the next such deadline, -1 when none waits.
  int expire();

private:
  struct Pending {
    platform::TcpSocket socket;
    TpktReassembler stream;
    std::string peer;
    uint32_t source = 0;
    std::chrono::steady_clock::time_point deadline;
    bool done = false;
  };

  void close(std::deque<Pending>::iterator pending, const char* why);

  /// Reads once; the Setup when it is complete, and marks the connection done when it is over.
  std::optional<SignalPdu> read(Pending& pending);

  const H323EndPoint& m_endpoint;
  size_t m_limit;
  std::chrono::milliseconds m_firstMessageTime;
  std::deque<Pending> m_pending;
};

}  // namespace h323
