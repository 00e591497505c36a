/*
 * Sends RAS messages over one UDP socket and pairs each answer with the thread waiting for it.
 * request() files a Pending record under its sequence number, sends, and sleeps on m_condition;
 * readerMain() decodes what arrives, and dispatch() either stores it in that record and wakes the
 * sleeper or hands it to the indication handler. The condition's mutex guards the records and the
 * sequence counter, while m_stop and the abandoned flags are atomics that sleepers recheck when
 * notified. request() gives nothing until open() has succeeded, and close() joins the reader
 * before it closes the socket.
 */
#include "h323stack/ras_channel.h"

#include "h323stack/ras_pdu.h"
#include "platform/trace.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace h323 {

namespace {
/// Larger than any RAS message we take; a longer datagram is cut and then fails to decode.
constexpr size_t kMaxDatagram = 8192;
}  // namespace

RasChannel::RasChannel(platform::Clock& clock) : m_condition(clock) {}

// The join inside close() is essential here: destroying a std::thread that is still joinable
// terminates the process.
RasChannel::~RasChannel() { close(); }

bool RasChannel::open(const platform::SocketAddress& local, IndicationHandler handler, Tap tap, std::string& error) {
  close();
  if (!m_socket.open(local, error)) return false;
  m_local = m_socket.localEndpoint();
  // Handler and tap are stored, and m_stop cleared, before the thread starts, because the reader
  // uses them without taking a lock.
  m_handler = std::move(handler);
  m_tap = std::move(tap);
  m_stop = false;
  m_reader = std::thread([this] { readerMain(); });
  return true;
}

void RasChannel::close() {
  if (m_reader.joinable()) {
    // The flag goes up before the signal, so the reader, which polls without a time-out, finds it
    // set when it wakes.
    m_stop = true;
    m_wake.signal();
    m_reader.join();
  }
  m_socket.close();
  // Taking the mutex first closes a gap: a request has either not yet tested m_stop or is already
  // asleep and gets this notification.
  std::lock_guard guard(m_condition.mutex());
  m_condition.notifyAll();
}

unsigned RasChannel::nextSequenceNumber() {
  std::lock_guard guard(m_condition.mutex());
  // Zero is never handed out: the initial 0 gives 1, 65534 gives 65535, and 65535 % 65535 + 1
  // gives 1 again.
  m_lastSequence = m_lastSequence % 65535 + 1;
  return m_lastSequence;
}

bool RasChannel::setMulticastInterface(uint32_t interfaceIp) {
  in_addr address{htonl(interfaceIp)};
  return ::setsockopt(m_socket.fd(), IPPROTO_IP, IP_MULTICAST_IF, &address, sizeof address) == 0;
}

bool RasChannel::send(AsnValue message, const platform::SocketAddress& to) {
  std::vector<uint8_t> datagram;
  std::string error;
  // Encoding fills in mandatory fields, but `message` is this method's own copy, so the caller's
  // value stays as it was.
  if (!encodeRas(message, datagram, &error)) {
    CTRACE(1, "RAS\tCannot encode {}: {}", message.choiceName(), error);
    return false;
  }
  CTRACE(4, "RAS\tSending {} to {}", message.choiceName(), to.text());
  // The tap runs before the socket call; the other way round, the reader could record a quick
  // answer ahead of the message it answers.
  if (m_tap) m_tap(m_local, to, datagram);
  if (!m_socket.sendTo(std::as_bytes(std::span(datagram)), to)) {
    CTRACE(2, "RAS\tSending {} to {} failed: {}", message.choiceName(), to.text(), std::strerror(errno));
    return false;
  }
  return true;
}

std::optional<AsnValue> RasChannel::request(AsnValue message, const platform::SocketAddress& to, const Timing& timing,
                                            const Answering& answering) {
  const auto sequence = rasSequenceNumber(message);
  if (!sequence || !isOpen()) return std::nullopt;
  {
    // The record must exist before the first send, or a fast answer would find no one waiting and
    // go to the indication handler. It points at the caller's `to` and `answering`, which outlive
    // it because it is erased before this method returns.
    std::lock_guard guard(m_condition.mutex());
    m_pending[*sequence] = Pending{.to = &to, .answering = &answering};
  }
  const auto ended = [&] { return m_stop || (answering.abandoned && *answering.abandoned); };
  // The clock is read with the lock given up (see ClockCondition).
  const auto limit = m_condition.clock().now() + timing.limit;
  std::optional<AsnValue> answer;
  // With the default timing and no answer, the message goes out at 0 ms and 3000 ms, and the
  // request gives up at 6000 ms. Every attempt reuses the sequence number and the same record, so
  // a late answer to the first sending still ends the second wait.
  for (int attempt = 0; attempt < timing.attempts && !answer && !ended(); ++attempt) {
    const auto now = m_condition.clock().now();
    if (now >= limit) break;
    if (attempt > 0) CTRACE(3, "RAS\tNo answer to {} from {}: sending it again", message.choiceName(), to.text());
    if (!send(message, to)) break;
    auto deadline = std::min(now + timing.timeout, limit);
    std::unique_lock lock(m_condition.mutex());
    // A reference into a std::map stays valid while other requests add and erase their own
    // entries, so it can be kept across the waits, which release the lock.
    Pending& pending = m_pending[*sequence];
    for (;;) {
      const bool done = m_condition.waitUntil(lock, deadline, [&] {
        return pending.answer || pending.delayedUntil || ended();
      });
      // Leaves on a time-out, an answer or an early end; only a RequestInProgress goes on to move
      // the deadline.
      if (!done || pending.answer || ended()) break;
      // A delay can lengthen the wait but not shorten it. For a sending at 0 ms with deadline
      // 3000, a delay of 5000 received at 1000 moves it to 6000, a delay of 500 leaves it at 3000,
      // and a delay of 60000 is cut to the limit.
      deadline = std::min(std::max(deadline, *pending.delayedUntil), limit);
      // Left set, this would satisfy the wait's condition at once and the loop would spin instead
      // of sleeping.
      pending.delayedUntil.reset();
    }
    // An answer that came together with a stop or an abandonment is still taken and returned.
    answer = std::move(pending.answer);
    if (answer && answering.answeredFrom) *answering.answeredFrom = pending.from;
  }
  if (!answer && ended() && !m_stop) CTRACE(3, "RAS\tWaiting for the answer to {} given up", message.choiceName());
  std::lock_guard guard(m_condition.mutex());
  m_pending.erase(*sequence);
  return answer;
}

void RasChannel::wake() {
  std::lock_guard guard(m_condition.mutex());
  m_condition.notifyAll();
}

void RasChannel::readerMain() {
  std::vector<std::byte> buffer(kMaxDatagram);
  while (!m_stop) {
    std::array<pollfd, 2> fds{{{m_wake.fd(), POLLIN, 0}, {m_socket.fd(), POLLIN, 0}}};
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      CTRACE(1, "RAS\tPoll failed: {}", std::strerror(errno));
      break;
    }
    if (m_stop) break;
    // Only the wake event fired, or the socket reported something other than data, so there is
    // nothing to read.
    if (!(fds[1].revents & POLLIN)) continue;
    platform::SocketAddress from;
    const long size = m_socket.receiveFrom(buffer, from, std::chrono::milliseconds(0));
    if (size <= 0) continue;
    const std::span<const uint8_t> datagram(reinterpret_cast<const uint8_t*>(buffer.data()), static_cast<size_t>(size));
    if (m_tap) m_tap(from, m_local, datagram);
    AsnValue message;
    std::string error;
    if (!decodeRas(datagram, message, &error)) {
      CTRACE(2, "RAS\tDropped a datagram of {} octets from {}: {}", size, from.text(), error);
      continue;
    }
    CTRACE(4, "RAS\tReceived {} from {}", message.choiceName(), from.text());
    // An exception that left the thread function would terminate the process, so one message that
    // cannot be handled is logged and reading goes on.
    try {
      dispatch(message, from);
    } catch (const std::exception& e) {
      CTRACE(1, "RAS\tHandling {} from {} failed: {}", message.choiceName(), from.text(), e.what());
    }
  }
}

namespace {

/// The messages a far end starts: never taken as the answer to one of ours with the same number.
bool isRequest(const AsnValue& message) {
  for (const char* kind : {"gatekeeperRequest", "registrationRequest", "unregistrationRequest", "admissionRequest",
                           "bandwidthRequest", "disengageRequest", "locationRequest", "infoRequest",
                           "serviceControlIndication", "resourcesAvailableIndicate"})
    if (message.is(kind)) return true;
  return false;
}

}  // namespace

bool RasChannel::answers(const Pending& pending, const AsnValue& message, const platform::SocketAddress& from) {
  if (!pending.answering->fromAnywhere && from != *pending.to) return false;
  // A requestInProgress skips the `accept` check because it only prolongs the wait and is never
  // returned as the answer. The address check above still applies to it.
  return !pending.answering->accept || message.is("requestInProgress") || pending.answering->accept(message);
}

// Tries the waiting requests first and the handler last. A reply whose number nobody waits for,
// such as one arriving after its request gave up, reaches the handler too; one that matches a
// number but fails answers() is dropped.
void RasChannel::dispatch(const AsnValue& message, const platform::SocketAddress& from) {
  const auto sequence = rasSequenceNumber(message);
  if (sequence && !isRequest(message)) {
    std::optional<platform::Clock::time_point> delayedUntil;
    if (const AsnValue* progress = message.alternative("requestInProgress")) {
      const AsnValue* delay = progress->find("delay");
      // Without a delay field the time is simply now, which leaves the waiting request's deadline
      // where it was. The clock is read before the lock is taken, as request() does.
      delayedUntil = m_condition.clock().now() + std::chrono::milliseconds(delay ? delay->integer() : 0);
    }
    std::lock_guard guard(m_condition.mutex());
    if (auto it = m_pending.find(*sequence); it != m_pending.end()) {
      if (!answers(it->second, message, from)) {
        CTRACE(2, "RAS\t{} from {} answers nothing we asked it: ignored", message.choiceName(), from.text());
        return;
      }
      if (delayedUntil)
        it->second.delayedUntil = delayedUntil;
      else
        it->second.answer = message;
      it->second.from = from;
      m_condition.notifyAll();
      return;
    }
  }
  // The lock is already released here, so the handler can call nextSequenceNumber() or wake(),
  // which take the same mutex.
  if (m_handler) m_handler(message, from);
}

}  // namespace h323
