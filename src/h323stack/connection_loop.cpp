// The signalling thread of a call: one poll over the wake-up event, the signalling channel (connecting or
// connected) and the H.245 channel or listener, with the earliest timer as its time-out. Requests posted by
// other threads, socket events and expired timers are handled with the connection locked.
#include "h323stack/h323_connection.h"

#include "h323stack/h323_endpoint.h"
#include "platform/contained_work.h"
#include "platform/trace.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace h323 {

namespace {
constexpr size_t kReadChunk = 4096;
}

// Runs the call from its first step to the closing of its channels. Each pass prepares the poll
// set under the lock, sleeps without it, then takes it again to handle what woke the thread.
void H323Connection::RunSignalling() {
  m_signallingThread = std::this_thread::get_id();
  {
    std::lock_guard guard(m_lock);
    const bool started = platform::runContained(m_callToken, "Start", [&] {
      if (m_answeringCall) {
        handleIncomingSetup();
        flushTunnelled();
      } else if (!m_clearRequested) {
        beginConnect();
      }
    });
    // A start that failed half-way leaves nothing to wait for: the call ends with a Release Complete.
    if (!started) ClearCall(EndedByTemporaryFailure);
  }

  bool clearing = false;
  for (;;) {
    std::array<pollfd, 3> fds{};
    size_t count = 0;
    int timeout = -1;
    // SIZE_MAX marks a channel left out of this pass. The indices are kept because slots shift:
    // with no signalling channel to poll, H.245 sits in slot 1 instead of 2.
    size_t signalIndex = SIZE_MAX;
    size_t h245Index = SIZE_MAX;
    {
      std::lock_guard guard(m_lock);
      // Posted requests run before the clear check, so one that ends the call starts the clearing
      // in this same pass and not after another sleep.
      runPosted();
      if (m_clearRequested && !clearing) {
        clearing = true;
        beginClearing();
      }
      // Checked after beginClearing(), so a call without an open signalling channel leaves at
      // once, while others keep polling until that channel ends.
      if (clearing && (m_signalEnded || !m_signal.isOpen())) break;
      flushTunnelled();
      fds[count++] = {m_wake.fd(), POLLIN, 0};
      if (m_signal.isOpen() && !m_signalEnded) {
        signalIndex = count++;
        // A pending TCP connect reports its outcome as writability; once that state is left, only
        // incoming data matters.
        fds[signalIndex] = {m_signal.fd(), static_cast<short>(m_state == AwaitingTransportConnect ? POLLOUT : POLLIN), 0};
      }
      if (const int fd = m_h245.pollFd(); fd >= 0 && !clearing) {
        h245Index = count++;
        fds[h245Index] = {fd, m_h245.pollEvents(), 0};
      }
      if (const auto deadline = m_timers.next(); deadline != Clock::time_point::max()) {
        // Rounding up keeps poll from waking just short of the deadline and spinning: 0.4 ms left
        // becomes 1 ms, not 0. An overdue timer gives 0, and a wait over a minute is cut to 60 s
        // and worked out again next pass.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        timeout = static_cast<int>(std::clamp<long long>(wait, 0, 60'000));
      }
      // The service and H.245 procedure timers run on the dispatcher's own clock.
      if (const auto deadline = std::min(m_h450.NextDeadline(), m_h245.nextDeadline()); deadline != Clock::time_point::max()) {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - m_h450.Now()).count();
        const int serviceTimeout = static_cast<int>(std::clamp<long long>(wait, 0, 60'000));
        // A negative timeout means no call timer is armed, and a plain minimum would keep that -1
        // and sleep without end. With 500 and 200 the result is 200.
        timeout = timeout < 0 ? serviceTimeout : std::min(timeout, serviceTimeout);
      }
    }
    // Sleeps with the lock released, so that other threads can work on the call meanwhile.
    const int rc = ::poll(fds.data(), count, timeout);
    if (rc < 0 && errno != EINTR) {
      CTRACE(1, "H323\tPoll failed on {}: {}", m_callToken, std::strerror(errno));
      ClearCall(EndedByTransportFail);
      break;
    }

    std::lock_guard guard(m_lock);
    if (fds[0].revents & POLLIN) m_wake.clear();
    if (signalIndex != SIZE_MAX && fds[signalIndex].revents) {
      if (m_state == AwaitingTransportConnect)
        onTransportConnected(m_signal.finishConnect());
      else
        readSignalling();
    }
    // The signalling work just above may have closed or replaced the H.245 descriptor; events
    // polled for the old one must not reach the new.
    if (h245Index != SIZE_MAX && fds[h245Index].revents && m_h245.pollFd() == fds[h245Index].fd)
      m_h245.onReady(fds[h245Index].revents);
    // takeExpired() disarms the timers before their handlers run, so a handler can arm its own
    // again, and one that throws does not hold up the rest.
    for (ConnectionTimer timer : m_timers.takeExpired(Clock::now()))
      platform::runContained(m_callToken, "A timer", [&] { onTimer(timer); });
    RunDueTimers();
    flushTunnelled();
  }
  m_h245.close();
  m_signal.shutdown();
}

void H323Connection::RunDueTimers() {
  if (!m_clearRequested) platform::runContained(m_callToken, "An H.245 timer", [&] { m_h245.expireTimers(); });
  platform::runContained(m_callToken, "A service timer", [&] { m_h450.ExpireTimers(); });
}

void H323Connection::readSignalling() {
  std::array<uint8_t, kReadChunk> buffer;
  const ptrdiff_t n = m_signal.readSome(buffer);
  if (n <= 0) {
    // Takes the channel out of the next poll set and lets a clearing call leave the loop. If
    // clearing was already requested, the close raises no new end reason.
    m_signalEnded = true;
    if (!m_clearRequested) {
      CTRACE(3, "H225\tSignalling channel of {} closed by the far end", m_callToken);
      ClearCall(EndedByTransportFail);
    }
    return;
  }
  std::span<const uint8_t> received(buffer.data(), static_cast<size_t>(n));
  m_endpoint.tapData(m_signal, false, received);
  if (m_state == ShuttingDownConnection) return;  // the call is over: what still comes is only drained
  m_stream.feed(received);
  // TCP keeps no message borders: one read may complete several messages or none, and an
  // unfinished one stays in m_stream until more bytes arrive.
  while (auto payload = m_stream.next()) {
    std::string error;
    H323SignalPDU pdu;
    if (!H323SignalPDU::decode(*payload, pdu, &error)) {
      CTRACE(2, "H225\tMalformed message on {} dropped: {}", m_callToken, error);
      continue;
    }
    platform::runContained(m_callToken, "A received message", [&] { handleSignal(pdu); });
    // Messages queued behind the release are not handled.
    if (m_releaseReceived) return;
  }
  if (m_stream.failed()) {
    CTRACE(2, "H225\tSignalling channel of {} carries no TPKT", m_callToken);
    ClearCall(EndedByTransportFail);
  }
}

}  // namespace h323
