// web/socket_stream.h - One accepted connection as the HTTP library's stream, with the listener's bounds.
//
// The listener reads each request's head (its request line and headers) here first, whole and within a
// byte budget and a deadline, so that an over-long line or head is answered before the library sees it.
// The library then reads the request through this stream. Each read waits at most until the deadline of
// the request's current part, and each part may deliver a bounded number of bytes; a body must also keep
// up a minimum rate after a short grace. So a client that sends slowly or endlessly ends its own connection
// instead of holding a thread, memory or the terminal's stop. Shutting the socket down (eviction, stop)
// wakes any wait at once.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace web {

/// The peer of an accepted socket as text and port; false when it has none.
bool PeerOf(int fd, std::string& ip, int& port);

class SocketStream final : public httplib::Stream {
public:
  using Clock = std::chrono::steady_clock;

  /// How a request's head was read.
  enum class Head {
    Complete,     // up to its blank line; HeadSize() bytes
    Closed,       // the connection ended before it was whole
    TimedOut,     // it did not come whole before the deadline
    LineTooLong,  // its request line passed its limit
    TooLarge,     // the head passed its budget
  };

  SocketStream(int fd, std::string remoteAddress, int remotePort, std::chrono::milliseconds writeTimeout);

  /// Buffers the next request's head until its blank line, waiting until `deadline`.
  Head ReadHead(Clock::time_point deadline, std::size_t maxLineBytes, std::size_t maxHeadBytes);
  /// The bytes of the head ReadHead found complete.
  std::size_t HeadSize() const { return m_headSize; }

  /// Reads from now on end at `deadline` and deliver at most `byteBudget` bytes.
  void Limit(Clock::time_point deadline, std::size_t byteBudget);
  /// As Limit, and from `grace` on the bytes delivered must keep up with `minBytesPerSecond` (0: no rate).
  void LimitWithRate(Clock::time_point deadline, std::size_t byteBudget, std::size_t minBytesPerSecond,
                     std::chrono::milliseconds grace);
  /// True when unread bytes are buffered or arrive before `deadline`.
  bool WaitReadable(Clock::time_point deadline) const;
  /// True once a read ran out of time, of its rate or of its byte budget.
  bool Overran() const { return m_overran; }

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return m_fd; }

private:
  /// Receives more bytes behind those buffered, waiting until `deadline`; false on time-out, end or error
  /// (m_overran set on time-out).
  bool fill(Clock::time_point deadline);
  /// When the next byte must have come: the deadline, or earlier when the body falls behind its rate.
  Clock::time_point readDeadline() const;
  std::size_t buffered() const { return m_buffer.size() - m_begin; }

  int m_fd;
  std::string m_remoteAddress;
  int m_remotePort;
  std::chrono::milliseconds m_writeTimeout;
  Clock::time_point m_deadline = Clock::time_point::max();
  std::size_t m_budget = 0;
  std::size_t m_minRate = 0;
  Clock::time_point m_rateFrom{};
  std::size_t m_delivered = 0;  // since the last Limit
  bool m_overran = false;
  std::size_t m_headSize = 0;
  std::vector<char> m_buffer;  // received and not yet read from m_begin on
  std::size_t m_begin = 0;
};

}  // namespace web
