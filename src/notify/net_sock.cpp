/*
 * Wraps IPv4 stream and datagram sockets. A failed setup, receive or send closes the socket
 * through fail(), and later calls find it invalid and return early. Streams are set up by Connect,
 * Listen or Accept, then read in pieces of a requested size by Receive and written by Send through
 * the m_pending queue, which keeps what the system does not take yet. The broadcast socket is
 * bound rather than connected and carries one datagram per call. Addresses are passed in network
 * byte order, ports in host order.
 */
#include "notify/net_sock.h"

#include "platform/trace.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

namespace notify {

namespace {

constexpr int kStreamBufferSize = 0x40000;
constexpr int kStreamTimeoutMs = 100;
constexpr int kBroadcastBufferSize = 0x8000;
constexpr int kBroadcastTimeoutMs = 1;
// Comes on top of the socket's own timeout: after Connect, a Receive with five retries and no data
// waits about 5 x (100 + 100) ms, or one second.
constexpr auto kWouldBlockPause = std::chrono::milliseconds(100);

// Only the port is converted; the address must already be in network byte order.
sockaddr_in toSockaddr(std::uint32_t address, std::uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = address;
  sa.sin_port = htons(port);
  return sa;
}

bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

std::optional<std::uint32_t> parseDotted(const std::string& text) {
  in_addr addr{};
  if (::inet_pton(AF_INET, text.c_str(), &addr) != 1) return std::nullopt;
  return addr.s_addr;
}

}  // namespace

// A protocol of -1 picks TCP for a stream and UDP for any other type. If socket() fails the object
// still exists, but is invalid.
CNetSock::CNetSock(int type, int protocol) {
  if (protocol == -1) protocol = type == SOCK_STREAM ? IPPROTO_TCP : IPPROTO_UDP;
  m_fd.reset(::socket(AF_INET, type | SOCK_CLOEXEC, protocol));
  if (!m_fd.valid()) CTRACE(2, "socket() failed: {}", std::strerror(errno));
}

// Reading the peer address closes the socket when the peer is already gone, so Accept checks the
// new object before handing it out.
CNetSock::CNetSock(platform::UniqueFd accepted) : m_fd(std::move(accepted)) { UpdatePeerAddress(); }

// Returns false so that callers can close and report failure in one expression.
bool CNetSock::fail() {
  Close();
  return false;
}

bool CNetSock::setOption(int level, int name, int value) {
  return ::setsockopt(m_fd.get(), level, name, &value, sizeof value) == 0;
}

bool CNetSock::setTimeouts(int milliseconds) {
  // Splits the time into whole seconds and microseconds: 100 ms gives 0 and 100000, 1500 ms gives
  // 1 and 500000.
  timeval tv{};
  tv.tv_sec = milliseconds / 1000;
  tv.tv_usec = (milliseconds % 1000) * 1000;
  return ::setsockopt(m_fd.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0 &&
         ::setsockopt(m_fd.get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

bool CNetSock::Connect(std::uint32_t address, std::uint16_t port) {
  if (IsInvalid()) return false;
  // Set before connect(): the buffer sizes influence the TCP window agreed in the handshake, and
  // on Linux the send timeout also bounds connect() itself, here to 100 ms.
  if (!setOption(SOL_SOCKET, SO_RCVBUF, kStreamBufferSize) || !setOption(SOL_SOCKET, SO_SNDBUF, kStreamBufferSize) ||
      !setTimeouts(kStreamTimeoutMs) || !setOption(SOL_SOCKET, SO_KEEPALIVE, 1))
    return fail();
  const sockaddr_in sa = toSockaddr(address, port);
  if (::connect(m_fd.get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) return fail();
  selectEvents(POLLIN | POLLOUT);
  return UpdatePeerAddress() != 0 || fail();
}

bool CNetSock::Connect(const std::string& host, std::uint16_t port) {
  if (IsInvalid()) return false;
  // Dotted text skips the resolver, whose lookup may block.
  if (const auto dotted = parseDotted(host)) return Connect(*dotted, port);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return fail();
  // The AF_INET hint makes this cast valid. The first address found is the only one tried, and it
  // is copied out before the list is freed.
  const std::uint32_t address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  ::freeaddrinfo(found);
  return Connect(address, port);
}

bool CNetSock::Listen(std::uint16_t port) {
  if (IsInvalid()) return false;
  // Closing waits up to five seconds for unsent data.
  const linger lg{1, 5};
  // The chain stops at the first step that fails, and options are set before listen() so that they
  // hold from the first connection on.
  const bool ok = ::setsockopt(m_fd.get(), SOL_SOCKET, SO_LINGER, &lg, sizeof lg) == 0 &&
                  setOption(SOL_SOCKET, SO_RCVBUF, kStreamBufferSize) &&
                  setOption(SOL_SOCKET, SO_SNDBUF, kStreamBufferSize) && setTimeouts(kStreamTimeoutMs) &&
                  setOption(SOL_SOCKET, SO_KEEPALIVE, 1) && Bind(INADDR_ANY, port) &&
                  ::listen(m_fd.get(), SOMAXCONN) == 0;
  if (!ok) {
    m_peerAddress = 0;
    return fail();
  }
  selectEvents(POLLIN);
  return true;
}

std::unique_ptr<CNetSock> CNetSock::Accept() {
  if (IsInvalid()) return nullptr;
  platform::UniqueFd accepted(::accept4(m_fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
  // A failed accept, such as one with no connection waiting, leaves the listening socket open.
  if (!accepted.valid()) return nullptr;
  auto sock = std::make_unique<CNetSock>(std::move(accepted));
  if (sock->IsInvalid()) return nullptr;
  sock->selectEvents(POLLIN | POLLOUT);
  return sock;
}

bool CNetSock::Bind(std::uint32_t address, std::uint16_t port) {
  if (IsInvalid()) return false;
  const sockaddr_in sa = toSockaddr(address, port);
  return ::bind(m_fd.get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0 || fail();
}

// Returns 0 for an open socket with nothing to read and -1 for a closed one; a failed query closes
// it.
int CNetSock::GetReadableBytes() {
  if (IsInvalid()) return -1;
  int bytes = 0;
  if (::ioctl(m_fd.get(), FIONREAD, &bytes) != 0) {
    fail();
    return -1;
  }
  return bytes;
}

bool CNetSock::GetNetworkEvents(short& events) {
  events = 0;
  if (IsInvalid()) return false;
  pollfd pfd{m_fd.get(), m_selected, 0};
  // A zero timeout makes this a check without waiting. An interrupted poll counts as no events, as
  // revents starts at 0. Errors and hang-ups are reported even when m_selected does not ask for
  // them.
  if (::poll(&pfd, 1, 0) < 0 && errno != EINTR) return false;
  if (pfd.revents & POLLNVAL) return false;
  events = pfd.revents;
  return true;
}

std::uint32_t CNetSock::UpdatePeerAddress() {
  // A closed socket keeps its last known peer address, so callers can still tell whom it belonged
  // to.
  if (IsInvalid()) return m_peerAddress;
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (::getpeername(m_fd.get(), reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    m_peerAddress = 0;
    fail();
    return 0;
  }
  m_peerAddress = sa.sin_addr.s_addr;
  return m_peerAddress;
}

// Gives the port the system chose when the socket was bound to port 0, and 0 when it cannot be
// read.
std::uint16_t CNetSock::LocalPort() const {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (IsInvalid() || ::getsockname(m_fd.get(), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  return ntohs(sa.sin_port);
}

// May be called repeatedly. Unsent data in m_pending is dropped, while m_peerAddress is kept.
void CNetSock::Close() {
  if (m_fd.valid()) {
    m_selected = 0;
    ::shutdown(m_fd.get(), SHUT_RDWR);
    m_fd.reset();
  }
  m_pending.clear();
}

// Succeeds only when exactly `length` bytes have arrived. Otherwise `length` becomes 0 and the
// socket is closed, since the bytes already taken would leave the stream out of step.
bool CNetSock::Receive(void* buffer, int& length, int retries) {
  if (IsInvalid()) return false;
  auto* out = static_cast<std::byte*>(buffer);
  int total = 0;
  int error = 0;
  while (retries > 0 && total < length) {
    const ssize_t n = ::recv(m_fd.get(), out + total, static_cast<std::size_t>(length - total), 0);
    if (n > 0) {
      total += static_cast<int>(n);
      if (total == length) return true;
      // A partial read uses up a retry as well, so data arriving in many small pieces can exhaust
      // them.
      --retries;
    } else if (n < 0 && wouldBlock(errno)) {
      std::this_thread::sleep_for(kWouldBlockPause);
      --retries;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // recv() returns 0 when the peer has closed its side and sets no errno, so a code is
      // supplied.
      error = n == 0 ? ECONNRESET : errno;
      break;
    }
  }
  if (total == length) return true;
  CTRACE(0, "recv() failed:{}", error);
  length = 0;
  return fail();
}

// True means that the connection still stands, not that everything went out: the rest waits in
// m_pending for a later call, which may pass length 0 just to continue. A full queue refuses the
// new data but leaves the socket open.
bool CNetSock::Send(const void* data, int length, int attempts) {
  if (IsInvalid() || m_pending.size() >= kMaxPending) return false;
  const auto* bytes = static_cast<const std::byte*>(data);
  if (length > 0) m_pending.emplace_back(bytes, bytes + length);
  bool failed = false;
  // Each attempt takes one buffer from the queue, so a single attempt with two waiting sends at
  // most the first.
  while (attempts-- > 0 && !failed && !m_pending.empty()) {
    std::vector<std::byte> buffer = std::move(m_pending.front());
    m_pending.pop_front();
    std::size_t sent = 0;
    while (sent < buffer.size()) {
      // MSG_NOSIGNAL turns a broken connection into an error instead of a SIGPIPE, which by
      // default ends the process.
      const ssize_t n = ::send(m_fd.get(), buffer.data() + sent, buffer.size() - sent, MSG_NOSIGNAL);
      if (n >= 0) {
        sent += static_cast<std::size_t>(n);
      } else if (wouldBlock(errno)) {
        std::this_thread::sleep_for(kWouldBlockPause);
        break;
      } else if (errno != EINTR) {
        failed = true;
        break;
      }
    }
    // The unsent rest returns to the front to keep the byte order: if 600 of 1000 bytes went out,
    // the last 400 are sent next.
    if (sent < buffer.size()) m_pending.emplace_front(buffer.begin() + static_cast<std::ptrdiff_t>(sent), buffer.end());
  }
  return !failed || fail();
}

CBroadcastSock::CBroadcastSock(std::uint32_t broadcastAddress)
    : CNetSock(SOCK_DGRAM, IPPROTO_UDP), m_broadcastAddress(broadcastAddress) {}

// Binds to the given local address and port; no peer is set. SO_REUSEADDR has to precede the bind
// to affect it.
bool CBroadcastSock::Connect(std::uint32_t address, std::uint16_t port) {
  if (CNetSock::IsInvalid()) return false;
  if (!SetBufferSizes(kBroadcastBufferSize, kBroadcastBufferSize) || !setTimeouts(kBroadcastTimeoutMs) ||
      !setOption(SOL_SOCKET, SO_BROADCAST, 1) || !setOption(SOL_SOCKET, SO_REUSEADDR, 1))
    return fail();
  if (!Bind(address, port)) return false;
  selectEvents(POLLIN);
  return true;
}

// Accepts dotted text only; a host name closes the socket.
bool CBroadcastSock::Connect(const std::string& host, std::uint16_t port) {
  if (CNetSock::IsInvalid()) return false;
  const auto dotted = parseDotted(host);
  return dotted ? Connect(*dotted, port) : fail();
}

bool CBroadcastSock::SetBufferSizes(int receiveSize, int sendSize) {
  if (CNetSock::IsInvalid()) return false;
  // Both sizes are tried even if the first fails, and closing is left to the caller.
  const bool receive = setOption(SOL_SOCKET, SO_RCVBUF, receiveSize);
  const bool send = setOption(SOL_SOCKET, SO_SNDBUF, sendSize);
  return receive && send;
}

// Never waits. An empty datagram looks the same as none waiting, as both give true and length 0;
// `source` is written only when a datagram was received. One longer than the buffer is cut to fit
// and its rest is lost.
bool CBroadcastSock::ReceiveFrom(void* buffer, int& length, std::uint32_t& source) {
  if (CNetSock::IsInvalid()) {
    length = 0;
    return false;
  }
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  ssize_t n;
  do {
    n = ::recvfrom(fd(), buffer, static_cast<std::size_t>(length), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sa), &len);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    length = 0;
    if (wouldBlock(errno)) return true;
    CTRACE(0, "recv() failed: {}", errno);
    return fail();
  }
  length = static_cast<int>(n);
  source = sa.sin_addr.s_addr;
  return true;
}

bool CBroadcastSock::SendBroadcast(const void* data, int length) {
  if (CNetSock::IsInvalid()) return false;
  sockaddr_in self{};
  socklen_t len = sizeof self;
  // The socket's own bound port is also the destination port, so terminals hear each other only
  // when bound to the same one.
  if (::getsockname(fd(), reinterpret_cast<sockaddr*>(&self), &len) != 0) return fail();
  const sockaddr_in to = toSockaddr(m_broadcastAddress, ntohs(self.sin_port));
  ssize_t n;
  do {
    n = ::sendto(fd(), data, static_cast<std::size_t>(length), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
                 sizeof to);
  } while (n < 0 && errno == EINTR);
  if (n != length) {
    CTRACE(2, "Broadcast send failed: {}", n < 0 ? std::strerror(errno) : "short send");
    return fail();
  }
  return true;
}

}  // namespace notify
