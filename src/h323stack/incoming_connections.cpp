/*
 * Holds accepted sockets in order of arrival until each has sent one complete message, then hands
 * the socket over or closes it. The listener calls expire for the time-out, addPollFds before
 * polling and onPoll after it. All entries get the same waiting time, so the front of m_pending
 * also has the earliest deadline, which expire relies on.
 */
#include "h323stack/incoming_connections.h"

#include "h323stack/h323_endpoint.h"
#include "platform/trace.h"

#include <algorithm>
#include <array>
#include <map>

namespace h323 {

namespace {

constexpr size_t kReadChunk = 4096;

/// What the user information of a message holds, for a trace line.
std::string bodyDescription(const SignalPdu& pdu) {
  if (!pdu.hasUserInformation()) return "no user information";
  if (pdu.bodyName().empty()) return "an unknown body";
  return "the " + std::string(pdu.bodyName()) + " body";
}

}  // namespace

void IncomingConnections::add(platform::TcpSocket socket) {
  if (m_pending.size() >= m_limit) dropOne("too many connections without a Setup");
  // The address is read before the socket is moved away. Connections without one get source 0 and
  // so count together as one source in dropOne.
  const auto remote = socket.remoteAddress();
  m_pending.push_back({std::move(socket), TpktReassembler(), remote ? remote->text() : std::string("?"),
                       remote ? remote->ip : 0, std::chrono::steady_clock::now() + m_firstMessageTime});
}

bool IncomingConnections::dropOne(const char* why) {
  if (m_pending.empty()) return false;
  std::map<uint32_t, size_t> waiting;
  size_t most = 0;
  // With waiting sources A, B, B the counts are 1 and 2, so the first B is closed although A is
  // older.
  for (const Pending& p : m_pending) most = std::max(most, ++waiting[p.source]);
  // The oldest of the sources with the most waiting: with one each, the oldest of all.
  close(std::ranges::find_if(m_pending, [&](const Pending& p) { return waiting[p.source] == most; }), why);
  return true;
}

void IncomingConnections::close(std::deque<Pending>::iterator pending, const char* why) {
  CTRACE(3, "H225\tConnection from {} closed before its Setup: {}", pending->peer, why);
  m_pending.erase(pending);
}

void IncomingConnections::addPollFds(std::vector<pollfd>& fds) const {
  for (const Pending& p : m_pending) fds.push_back({p.socket.fd(), POLLIN, 0});
}

std::vector<IncomingConnections::Arrived> IncomingConnections::onPoll(std::span<const pollfd> fds) {
  std::vector<Arrived> arrived;
  for (size_t i = 0; i < fds.size() && i < m_pending.size(); ++i) {
    Pending& p = m_pending[i];
    // Entries pair with `fds` by index, and the descriptor comparison skips a pair that no longer
    // matches. Any event leads to a read, so a hang-up is noticed too.
    if (!fds[i].revents || p.socket.fd() != fds[i].fd) continue;
    if (auto setup = read(p))
      arrived.push_back({std::move(p.socket), std::move(*setup), std::move(p.stream), p.peer, p.source});
  }
  // Erasing waits until the loop is over, because removing an entry earlier would shift the later
  // ones against `fds`.
  std::erase_if(m_pending, [](const Pending& p) { return p.done; });
  return arrived;
}

std::optional<SignalPdu> IncomingConnections::read(Pending& p) {
  std::array<uint8_t, kReadChunk> buffer;
  const ptrdiff_t n = p.socket.readSome(buffer);
  if (n <= 0) {
    p.done = true;
    return std::nullopt;
  }
  std::span<const uint8_t> received(buffer.data(), static_cast<size_t>(n));
  m_endpoint.tapData(p.socket, false, received);
  p.stream.feed(received);
  auto payload = p.stream.next();
  // An incomplete message leaves the connection waiting with its deadline unchanged, so sending
  // slowly gains no time.
  if (!payload) {
    if (p.stream.failed()) {
      CTRACE(2, "H225\tConnection from {} carries no TPKT; closed", p.peer);
      p.done = true;
    }
    return std::nullopt;
  }
  // The first complete message settles the matter: the entry leaves the queue whether the checks
  // below pass or not.
  p.done = true;
  std::string error;
  SignalPdu pdu;
  if (!SignalPdu::decode(*payload, pdu, &error)) {
    CTRACE(2, "H225\tMalformed first message from {} dropped: {}", p.peer, error);
    return std::nullopt;
  }
  if (pdu.q931().type() != Q931::MsgType::Setup) {
    CTRACE(2, "H225\tFirst message from {} is {}, not a Setup; connection closed", p.peer, pdu.q931().typeName());
    return std::nullopt;
  }
  if (!pdu.body("setup")) {
    CTRACE(2, "H225\tSetup from {} carries {} instead of a setup body; connection closed", p.peer, bodyDescription(pdu));
    return std::nullopt;
  }
  return pdu;
}

int IncomingConnections::expire() {
  const auto now = std::chrono::steady_clock::now();
  while (!m_pending.empty() && m_pending.front().deadline <= now) close(m_pending.begin(), "no Setup in time");
  if (m_pending.empty()) return -1;
  // Rounding up turns 0.4 ms into 1; rounding down would give 0 and make the poll spin until the
  // deadline. A wait of 90 s is cut to 60000 ms, after which the caller simply asks again.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(m_pending.front().deadline - now).count();
  return static_cast<int>(std::clamp<long long>(wait, 0, 60'000));
}

}  // namespace h323
