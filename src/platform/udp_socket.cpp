/*
 * Wraps the IPv4 datagram calls around one descriptor that open() creates and binds. Sending and
 * receiving report failure by return value, and receiving combines poll() with a non-blocking read
 * to keep to its time-out.
 */
#include "platform/udp_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/socket.h>

namespace platform {

bool UdpSocket::open(const SocketAddress& local, std::string& error) {
  UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) {
    error = fmt::format("socket: {}", std::strerror(errno));
    return false;
  }
  const sockaddr_in sa = local.toSockaddr();
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    error = fmt::format("bind {}: {}", local.text(), std::strerror(errno));
    return false;
  }
  // Taken over after the bind has succeeded, so a failed open() leaves the member as it was.
  m_fd = std::move(fd);
  return true;
}

SocketAddress UdpSocket::localEndpoint() const {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  // After a bind to port 0 this yields the port the system picked; a failure gives a default
  // address.
  if (::getsockname(m_fd.get(), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return {};
  return SocketAddress::fromSockaddr(sa);
}

bool UdpSocket::setTypeOfService(int tos) {
  return ::setsockopt(m_fd.get(), IPPROTO_IP, IP_TOS, &tos, sizeof tos) == 0;
}

bool UdpSocket::setBroadcast(bool on) {
  const int value = on ? 1 : 0;
  return ::setsockopt(m_fd.get(), SOL_SOCKET, SO_BROADCAST, &value, sizeof value) == 0;
}

bool UdpSocket::sendTo(std::span<const std::byte> data, const SocketAddress& to) {
  const sockaddr_in sa = to.toSockaddr();
  ssize_t n;
  do {
    n = ::sendto(m_fd.get(), data.data(), data.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  } while (n < 0 && errno == EINTR);
  // An empty datagram counts as sent, since 0 equals its size; an error gives -1 and so false.
  return n == static_cast<ssize_t>(data.size());
}

long UdpSocket::receiveFrom(std::span<std::byte> buffer, SocketAddress& from, std::chrono::milliseconds timeout) {
  if (!m_fd.valid()) return -1;
  pollfd pfd{m_fd.get(), POLLIN, 0};
  const int ready = ::poll(&pfd, 1, static_cast<int>(timeout.count()));
  // A signal ends the wait early and looks like a time-out, so 0 can come before the full time has
  // passed.
  if (ready == 0 || (ready < 0 && errno == EINTR)) return 0;
  if (ready < 0 || (pfd.revents & (POLLERR | POLLNVAL))) return -1;
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  // MSG_DONTWAIT is needed because Linux may drop a datagram with a bad checksum after poll()
  // reported it, and a blocking read would then outlast the time-out.
  const ssize_t n = ::recvfrom(m_fd.get(), buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC,
                               reinterpret_cast<sockaddr*>(&sa), &len);
  if (n < 0) return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
  from = SocketAddress::fromSockaddr(sa);
  // MSG_TRUNC makes recvfrom() return the full length: 1500 bytes arriving for a buffer of 1000
  // give n = 1500, reported as 1000.
  return std::min<long>(n, static_cast<long>(buffer.size()));
}

}  // namespace platform
