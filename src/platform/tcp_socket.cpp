/*
 * Connects, accepts and moves bytes over IPv4 TCP sockets, and wakes poll() through an eventfd. A
 * connection starts in startConnectFrom(), which leaves a non-blocking socket with the attempt
 * under way; once it polls writable, finishConnect() reads the outcome and makes the socket
 * blocking. connect() runs these steps with a time-out and an optional cancel descriptor. New
 * descriptors sit in a local owner until success, so an early return closes them.
 */
#include "platform/tcp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace platform {

namespace {

// Gives nothing for a closed descriptor, a socket without the requested name or a name that is not
// IPv4.
std::optional<SocketAddress> nameOf(int fd, bool peer) {
  if (fd < 0) return std::nullopt;
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  int rc = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &len)
                : ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  if (rc != 0 || sa.sin_family != AF_INET) return std::nullopt;
  return SocketAddress::fromSockaddr(sa);
}

}  // namespace

TcpSocket TcpSocket::startConnect(const SocketAddress& remote, int& error) {
  return startConnectFrom(0, remote, error);
}

TcpSocket TcpSocket::startConnectFrom(uint32_t localIp, const SocketAddress& remote, int& error) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) {
    error = errno;
    return {};
  }
  if (localIp != 0) {
    // Port 0 fixes only the address and leaves the port to the system.
    sockaddr_in local = SocketAddress{localIp, 0}.toSockaddr();
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
      error = errno;
      return {};
    }
  }
  sockaddr_in sa = remote.toSockaddr();
  // EINPROGRESS is the usual answer of a non-blocking connect and means that the result comes
  // later.
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 && errno != EINPROGRESS) {
    error = errno;
    return {};
  }
  error = 0;
  return TcpSocket(std::move(fd));
}

int TcpSocket::finishConnect() {
  int soError = 0;
  socklen_t len = sizeof soError;
  // A failure after EINPROGRESS is stored on the socket, and SO_ERROR is how it is fetched; poll()
  // reports only that something happened.
  if (::getsockopt(m_fd.get(), SOL_SOCKET, SO_ERROR, &soError, &len) != 0) return errno;
  if (soError != 0) return soError;
  // SO_ERROR is also 0 while the attempt is still pending, but only a connected socket has a peer
  // name.
  if (!remoteAddress()) return ENOTCONN;
  int flags = ::fcntl(m_fd.get(), F_GETFL);
  ::fcntl(m_fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return 0;
}

TcpSocket TcpSocket::connect(const SocketAddress& remote, std::chrono::milliseconds timeout, int& error,
                             int cancelFd) {
  TcpSocket socket = startConnect(remote, error);
  if (!socket.isOpen()) return {};
  // Without a cancel descriptor the second entry is left out by the count passed to poll().
  pollfd pfd[2] = {{socket.fd(), POLLOUT, 0}, {cancelFd, POLLIN, 0}};
  int rc;
  do {
    rc = ::poll(pfd, cancelFd >= 0 ? 2 : 1, static_cast<int>(timeout.count()));
  } while (rc < 0 && errno == EINTR);
  if (rc == 0) {
    error = ETIMEDOUT;
    return {};
  }
  if (rc < 0) {
    error = errno;
    return {};
  }
  // A connection result that arrives together with the cancel signal wins: ECANCELED is given only
  // when the socket itself has nothing to report.
  if (cancelFd >= 0 && (pfd[1].revents & POLLIN) && !(pfd[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
    error = ECANCELED;
    return {};
  }
  error = socket.finishConnect();
  return error == 0 ? std::move(socket) : TcpSocket();
}

void TcpSocket::setNoDelay(bool on) {
  int value = on ? 1 : 0;
  if (m_fd) ::setsockopt(m_fd.get(), IPPROTO_TCP, TCP_NODELAY, &value, sizeof value);
}

void TcpSocket::shutdown() {
  if (m_fd) ::shutdown(m_fd.get(), SHUT_RDWR);
}

void TcpSocket::shutdownWrite() {
  if (m_fd) ::shutdown(m_fd.get(), SHUT_WR);
}

ptrdiff_t TcpSocket::readSome(std::span<uint8_t> buffer) {
  ssize_t n;
  do {
    n = ::recv(m_fd.get(), buffer.data(), buffer.size(), 0);
  } while (n < 0 && errno == EINTR);
  return n;
}

bool TcpSocket::writeAll(std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // A short send advances done, and the next pass continues from there; when the peer has gone,
    // MSG_NOSIGNAL gives an error return instead of a signal.
    ssize_t n = ::send(m_fd.get(), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::optional<SocketAddress> TcpSocket::localAddress() const { return nameOf(m_fd.get(), false); }
std::optional<SocketAddress> TcpSocket::remoteAddress() const { return nameOf(m_fd.get(), true); }

TcpListener TcpListener::listen(const SocketAddress& local, int& error, int backlog) {
  TcpListener listener;
  // Non-blocking, so that accept() returns EAGAIN rather than waiting when no connection is
  // pending.
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) {
    error = errno;
    return listener;
  }
  // Lets a restarted listener bind its port while old connections on it are still in TIME_WAIT.
  int one = 1;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa = local.toSockaddr();
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd.get(), backlog) != 0) {
    error = errno;
    return listener;
  }
  error = 0;
  listener.m_fd = std::move(fd);
  return listener;
}

TcpSocket TcpListener::accept(int* error) {
  int fd;
  do {
    // On Linux the accepted socket does not inherit O_NONBLOCK from the listener, so its reads and
    // writes block.
    fd = ::accept4(m_fd.get(), nullptr, nullptr, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (error) *error = fd < 0 ? errno : 0;
  return TcpSocket(UniqueFd(fd));
}

std::optional<SocketAddress> TcpListener::localAddress() const { return nameOf(m_fd.get(), false); }

// Non-blocking, so that clear() returns at once when nothing was signalled.
WakeEvent::WakeEvent() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void WakeEvent::signal() {
  // An eventfd takes exactly eight bytes and adds them to its counter, so signals merge: after
  // three, the counter is 3.
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(m_fd.get(), &one, sizeof one);
}

// One read returns the counter and sets it to 0, so a single call takes back all signals so far
// and poll() waits again.
void WakeEvent::clear() {
  uint64_t value;
  [[maybe_unused]] ssize_t n = ::read(m_fd.get(), &value, sizeof value);
}

}  // namespace platform
