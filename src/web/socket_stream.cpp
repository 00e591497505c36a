// web/socket_stream.cpp - Bounded reads and writes on an accepted connection.
#include "web/socket_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace web {

namespace {

/// Waits for `events` on `fd` until `deadline`; false on time-out or error.
bool waitFor(int fd, short events, SocketStream::Clock::time_point deadline) {
  while (true) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SocketStream::Clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

void addressOf(const sockaddr_storage& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(address);
    ::inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
    port = ntohs(in.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
    ::inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
    port = ntohs(in6.sin6_port);
  }
  ip = text;
}

}  // namespace

SocketStream::SocketStream(int fd, std::string remoteAddress, int remotePort, std::chrono::milliseconds writeTimeout)
    : m_fd(fd), m_remoteAddress(std::move(remoteAddress)), m_remotePort(remotePort), m_writeTimeout(writeTimeout) {}

void SocketStream::Limit(Clock::time_point deadline, std::size_t byteBudget) {
  m_deadline = deadline;
  m_budget = byteBudget;
}

bool SocketStream::WaitReadable(Clock::time_point deadline) const {
  return m_begin < m_end || waitFor(m_fd, POLLIN, deadline);
}

bool SocketStream::is_readable() const { return WaitReadable(m_deadline); }

bool SocketStream::is_writable() const { return waitFor(m_fd, POLLOUT, Clock::now() + m_writeTimeout); }

bool SocketStream::fill() {
  if (!waitFor(m_fd, POLLIN, m_deadline)) {
    m_overran = true;
    return false;
  }
  const ssize_t received = ::recv(m_fd, m_buffer, sizeof m_buffer, 0);
  if (received <= 0) return false;
  m_begin = 0;
  m_end = static_cast<std::size_t>(received);
  return true;
}

ssize_t SocketStream::read(char* ptr, size_t size) {
  if (m_budget == 0) {
    m_overran = true;
    return -1;
  }
  if (m_begin == m_end && !fill()) return m_overran ? -1 : 0;
  const std::size_t count = std::min({size, m_end - m_begin, m_budget});
  std::memcpy(ptr, m_buffer + m_begin, count);
  m_begin += count;
  m_budget -= count;
  return static_cast<ssize_t>(count);
}

ssize_t SocketStream::write(const char* ptr, size_t size) {
  const auto deadline = Clock::now() + m_writeTimeout;
  std::size_t sent = 0;
  while (sent < size) {
    if (!waitFor(m_fd, POLLOUT, deadline)) return -1;
    const ssize_t n = ::send(m_fd, ptr + sent, size - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    sent += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(sent);
}

void SocketStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  ip = m_remoteAddress;
  port = m_remotePort;
}

void SocketStream::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  port = 0;
  ip.clear();
  if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) addressOf(address, ip, port);
}

bool PeerOf(int fd, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
  addressOf(address, ip, port);
  return true;
}

}  // namespace web
