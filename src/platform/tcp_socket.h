// platform/tcp_socket.h - RAII wrappers over POSIX TCP sockets, IPv4 socket addresses and an eventfd wake-up.
//
// Every descriptor is owned by exactly one object and closed exactly once. Sockets are created with
// close-on-exec. Reads and writes are blocking unless a time-out is given; callers that multiplex use fd()
// with poll(). Addresses are IPv4: dotted text is parsed without name resolution; resolve() looks a host
// name up for callers that accept that.
#pragma once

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

class UniqueFd {
public:
  explicit UniqueFd(int fd = -1) noexcept : m_fd(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.m_fd, -1));
    return *this;
  }
  ~UniqueFd() { reset(); }

  int get() const noexcept { return m_fd; }
  bool valid() const noexcept { return m_fd >= 0; }
  explicit operator bool() const noexcept { return valid(); }
  void reset(int fd = -1) noexcept;
  int release() noexcept { return std::exchange(m_fd, -1); }

private:
  int m_fd;
};

/// An IPv4 address and port.
struct SocketAddress {
  uint32_t ip = 0;  ///< host byte order
  uint16_t port = 0;

  /// "a.b.c.d" or "a.b.c.d:port" (the port defaults to `defaultPort`); nullopt for anything else.
  static std::optional<SocketAddress> parse(std::string_view text, uint16_t defaultPort = 0);
  /// Parses dotted text first, then asks the resolver (blocking) for an IPv4 address of the name.
  static std::optional<SocketAddress> resolve(std::string_view host, uint16_t port);
  static SocketAddress fromSockaddr(const sockaddr_in& sa);
  sockaddr_in toSockaddr() const;

  std::string hostText() const;            ///< "a.b.c.d"
  std::string text() const;                ///< "a.b.c.d:port"
  bool isAny() const { return ip == 0; }
  bool operator==(const SocketAddress&) const = default;
};

/// A connected TCP stream.
class TcpSocket {
public:
  TcpSocket() = default;
  explicit TcpSocket(UniqueFd fd) : m_fd(std::move(fd)) {}

  /// Connects within `timeout`; on failure returns an invalid socket and sets `error` to the errno value.
  /// When `cancelFd` (optional) becomes readable the attempt stops with ECANCELED.
  static TcpSocket connect(const SocketAddress& remote, std::chrono::milliseconds timeout, int& error,
                           int cancelFd = -1);

  bool isOpen() const { return m_fd.valid(); }
  int fd() const { return m_fd.get(); }
  void close() { m_fd.reset(); }
  /// Shuts both directions down, which wakes a thread blocked in poll() on the socket.
  void shutdown();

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
  /// Accepts one pending connection; an invalid socket when none is pending or on error.
  TcpSocket accept();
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
