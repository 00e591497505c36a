// platform/tcp_socket.h - RAII wrappers over POSIX TCP sockets, IPv4 socket addresses and an eventfd wake-up.
//
// Every descriptor is owned by exactly one object and closed exactly once. Sockets are created with
// close-on-exec. Reads and writes are blocking unless a time-out is given; callers that multiplex use fd()
// with poll(). Addresses are IPv4: dotted text is parsed without name resolution; resolve() looks a host
// name up for callers that accept that.
#pragma once

#include "platform/socket_address.h"
#include "platform/unique_fd.h"

#include <netinet/in.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

/// A connected TCP stream.
class TcpSocket {
public:
  TcpSocket() = default;
  explicit TcpSocket(UniqueFd fd) : m_fd(std::move(fd)) {}

  /// Connects within `timeout`; on failure returns an invalid socket and sets `error` to the errno value.
  /// When `cancelFd` (optional) becomes readable the attempt stops with ECANCELED.
  static TcpSocket connect(const SocketAddress& remote, std::chrono::milliseconds timeout, int& error,
                           int cancelFd = -1);
  /// Starts connecting without waiting, for callers that multiplex: poll fd() for POLLOUT, then call
  /// finishConnect(). Invalid with `error` set when the attempt cannot even start.
  static TcpSocket startConnect(const SocketAddress& remote, int& error);
  /// As startConnect, from the local address `localIp` (host byte order, any port); 0 lets the system choose.
  static TcpSocket startConnectFrom(uint32_t localIp, const SocketAddress& remote, int& error);
  /// After the socket from startConnect polled writable: 0 once connected (reads and writes then block as
  /// usual), else the errno value of the failure.
  int finishConnect();

  bool isOpen() const { return m_fd.valid(); }
  int fd() const { return m_fd.get(); }
  void close() { m_fd.reset(); }
  /// Sends small writes at once (TCP_NODELAY) instead of waiting to coalesce them.
  void setNoDelay(bool on = true);
  /// Shuts both directions down, which wakes a thread blocked in poll() on the socket.
  void shutdown();
  /// Ends our direction only: the peer reads end of stream and can still send what it has.
  void shutdownWrite();

  /// One read of at most `buffer.size()` bytes: >0 bytes read, 0 at the peer's end of stream, -1 on error.
  ptrdiff_t readSome(std::span<uint8_t> buffer);
  /// Writes all bytes (retrying short writes, never raising SIGPIPE); false on error.
  bool writeAll(std::span<const uint8_t> bytes);

  std::optional<SocketAddress> localAddress() const;
  std::optional<SocketAddress> remoteAddress() const;

private:
  UniqueFd m_fd;
};

/// A listening TCP socket.
class TcpListener {
public:
  /// Binds and listens on `local` (port 0 picks a free port); invalid on failure, with `error` set.
  static TcpListener listen(const SocketAddress& local, int& error, int backlog = 64);

  bool isOpen() const { return m_fd.valid(); }
  int fd() const { return m_fd.get(); }
  void close() { m_fd.reset(); }
  /// Accepts one pending connection; an invalid socket when none is pending or on error, with the errno
  /// value in `error` when given (EAGAIN: none pending; EMFILE or ENFILE: out of descriptors).
  TcpSocket accept(int* error = nullptr);
  std::optional<SocketAddress> localAddress() const;

private:
  UniqueFd m_fd;
};

/// A counter descriptor that makes poll() return: signal() from any thread, clear() on the waiting thread.
class WakeEvent {
public:
  WakeEvent();
  int fd() const { return m_fd.get(); }
  void signal();
  void clear();

private:
  UniqueFd m_fd;
};

}  // namespace platform
