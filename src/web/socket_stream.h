// web/socket_stream.h - One accepted connection as the HTTP library's stream, with the listener's bounds.
//
// The library reads a request through this stream. Each read waits at most until the deadline of the
// request's current part (its header, then its body), and each part may deliver a bounded number of bytes,
// so a client that sends slowly or endlessly ends its own connection instead of holding a thread, memory
// or the terminal's stop. Shutting the socket down (eviction, stop) wakes any wait at once.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace web {

/// The peer of an accepted socket as text and port; false when it has none.
bool PeerOf(int fd, std::string& ip, int& port);

class SocketStream final : public httplib::Stream {
public:
  using Clock = std::chrono::steady_clock;

  SocketStream(int fd, std::string remoteAddress, int remotePort, std::chrono::milliseconds writeTimeout);

  /// Reads from now on end at `deadline` and deliver at most `byteBudget` bytes.
  void Limit(Clock::time_point deadline, std::size_t byteBudget);
  /// True when unread bytes are buffered or arrive before `deadline`.
  bool WaitReadable(Clock::time_point deadline) const;
  /// True once a read ran out of time or of its byte budget.
  bool Overran() const { return m_overran; }

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return m_fd; }

private:
  bool fill();

  int m_fd;
  std::string m_remoteAddress;
  int m_remotePort;
  std::chrono::milliseconds m_writeTimeout;
  Clock::time_point m_deadline = Clock::time_point::max();
  std::size_t m_budget = 0;
  bool m_overran = false;
  char m_buffer[4096];
  std::size_t m_begin = 0;
  std::size_t m_end = 0;
};

}  // namespace web
