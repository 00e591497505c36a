// web/socket_stream.cpp - Bounded reads and writes on an accepted connection.
#include "web/socket_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace web {

namespace {

/// Waits for `events` on `fd` until `deadline`; false on time-out or error.
bool waitFor(int fd, short events, SocketStream::Clock::time_point deadline) {
  // One poll may end before the deadline, through a signal or the 60-second cap, so each round
  // works out the time left afresh.
  while (true) {
    // Rounded up, so that a remaining 0.3 ms still waits 1 ms instead of counting as expired.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SocketStream::Clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{fd, events, 0};
    // The cap also keeps the value within poll's int when the deadline is as far off as
    // time_point::max().
    const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
    // poll also reports hang-ups and errors here, whatever `events` asks for; the recv or send
    // that follows meets them.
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
  // An address of another family gives an empty text and leaves `port` untouched.
  ip = text;
}

}  // namespace

SocketStream::SocketStream(int fd, std::string remoteAddress, int remotePort, std::chrono::milliseconds writeTimeout)
    : m_fd(fd), m_remoteAddress(std::move(remoteAddress)), m_remotePort(remotePort), m_writeTimeout(writeTimeout) {}

// Only looks ahead: m_begin does not move, so the head stays buffered and read() delivers it again
// from its first byte.
SocketStream::Head SocketStream::ReadHead(Clock::time_point deadline, std::size_t maxLineBytes,
                                          std::size_t maxHeadBytes) {
  static constexpr std::string_view kEnd = "\r\n\r\n";
  // Cleared first, so a failed read does not leave the previous request's size behind.
  m_headSize = 0;
  std::size_t scanned = 0;  // bytes of the head searched for its end, from m_begin
  bool lineEnded = false;
  while (true) {
    const std::string_view head(m_buffer.data() + m_begin, buffered());
    // The end may straddle what was searched before: look again from a few bytes back.
    const std::size_t from = scanned < kEnd.size() ? 0 : scanned - kEnd.size() + 1;
    // With 10 bytes searched, the search resumes at 10 - 4 + 1 = 7, so a blank line whose first
    // three bytes had arrived is still found.
    const std::size_t end = head.find(kEnd, from);
    if (!lineEnded) {
      const std::size_t lineEnd = head.find('\n', scanned);
      // The limit counts the newline. Without one yet, everything buffered belongs to the line, so
      // an endless line is refused before it ends.
      if ((lineEnd == std::string_view::npos ? head.size() : lineEnd + 1) > maxLineBytes)
        return Head::LineTooLong;
      lineEnded = lineEnd != std::string_view::npos;
    }
    if (end != std::string_view::npos) {
      if (end + kEnd.size() > maxHeadBytes) return Head::TooLarge;
      m_headSize = end + kEnd.size();
      return Head::Complete;
    }
    // The end has not been found, so at least one more byte is needed and the budget is bound to
    // be passed.
    if (head.size() >= maxHeadBytes) return Head::TooLarge;
    // This offset counts from m_begin and survives fill(), which moves the unread bytes to the
    // front but keeps their order. The view `head` does not, and is made anew each round.
    scanned = head.size();
    if (!fill(deadline)) return m_overran ? Head::TimedOut : Head::Closed;
  }
}

void SocketStream::Limit(Clock::time_point deadline, std::size_t byteBudget) {
  LimitWithRate(deadline, byteBudget, 0, {});
}

void SocketStream::LimitWithRate(Clock::time_point deadline, std::size_t byteBudget, std::size_t minBytesPerSecond,
                                 std::chrono::milliseconds grace) {
  // Budget, rate and delivered count start afresh here, while m_overran stays set once a read has
  // overrun.
  m_deadline = deadline;
  m_budget = byteBudget;
  m_minRate = minBytesPerSecond;
  m_rateFrom = Clock::now() + grace;
  m_delivered = 0;
}

SocketStream::Clock::time_point SocketStream::readDeadline() const {
  if (m_minRate == 0) return m_deadline;
  // At 1000 bytes per second with 500 delivered, the next byte is due 500 ms after m_rateFrom.
  // Each delivery moves this time on, but never past m_deadline.
  const auto due = m_rateFrom + std::chrono::microseconds(m_delivered * 1'000'000 / m_minRate);
  return std::min(m_deadline, std::chrono::time_point_cast<Clock::duration>(due));
}

bool SocketStream::WaitReadable(Clock::time_point deadline) const {
  return buffered() > 0 || waitFor(m_fd, POLLIN, deadline);
}

bool SocketStream::is_readable() const { return WaitReadable(readDeadline()); }

bool SocketStream::is_writable() const { return waitFor(m_fd, POLLOUT, Clock::now() + m_writeTimeout); }

bool SocketStream::fill(Clock::time_point deadline) {
  if (!waitFor(m_fd, POLLIN, deadline)) {
    m_overran = true;
    return false;
  }
  // Drops the bytes already read, so the buffer does not grow over the life of a connection with
  // many requests.
  m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_begin));
  m_begin = 0;
  constexpr std::size_t kChunk = 4096;
  const std::size_t held = m_buffer.size();
  m_buffer.resize(held + kChunk);
  const ssize_t received = ::recv(m_fd, m_buffer.data() + held, kChunk, 0);
  // Cuts the buffer back to what really arrived; an end of stream (0) or an error (-1) adds
  // nothing and returns false without setting m_overran.
  m_buffer.resize(held + static_cast<std::size_t>(std::max<ssize_t>(received, 0)));
  return received > 0;
}

ssize_t SocketStream::read(char* ptr, size_t size) {
  // The budget starts at 0, so a read before the first Limit or LimitWithRate fails too.
  if (m_budget == 0) {
    m_overran = true;
    return -1;
  }
  if (buffered() == 0 && !fill(readDeadline())) return m_overran ? -1 : 0;
  // May return fewer bytes than asked: buffered data is handed over at once rather than waiting to
  // fill `size`.
  const std::size_t count = std::min({size, buffered(), m_budget});
  std::memcpy(ptr, m_buffer.data() + m_begin, count);
  m_begin += count;
  m_budget -= count;
  m_delivered += count;
  return static_cast<ssize_t>(count);
}

ssize_t SocketStream::write(const char* ptr, size_t size) {
  // One deadline covers the whole call, however many partial sends it takes.
  const auto deadline = Clock::now() + m_writeTimeout;
  std::size_t sent = 0;
  while (sent < size) {
    if (!waitFor(m_fd, POLLOUT, deadline)) return -1;
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE
    // that would end the process.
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
  // Set beforehand, because both a failed getsockname and an unknown address family leave `port`
  // as it was.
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
