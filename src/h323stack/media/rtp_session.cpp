/*
 * Carries one RTP session over a pair of UDP sockets. WriteData numbers and sends packets on the
 * caller's thread, while a receive thread started by Open polls both sockets, keeps the reception
 * statistics, fills the jitter buffer that ReadBufferedData empties, and sends periodic reports.
 * m_sendMutex orders what leaves the session and is taken before m_mutex, which guards counters,
 * remote addresses and callbacks. Taps and the statistics notifier are copied under m_mutex and
 * called without it. Stop says goodbye and ends sending; Close also joins the thread and closes
 * the sockets.
 */
#include "h323stack/media/rtp_session.h"

#include "h323stack/media/rtcp.h"
#include "platform/contained_work.h"
#include "platform/random_source.h"
#include "platform/thread.h"
#include "platform/trace.h"

#include <algorithm>
#include <array>
#include <poll.h>
#include <system_error>

namespace h323 {

namespace {

constexpr auto kReportInterval = std::chrono::seconds(5);
// The shifts by 7 that turn scaled jitter into milliseconds assume this rate: 16 for the scaling
// times 8 units a millisecond is 128.
constexpr unsigned kClockRate = 8000;

std::uint32_t randomWord() { return platform::sharedRandom().Number(); }

// NTP time is 32 bits of seconds since 1900 and 32 bits of binary fraction: half a second,
// 500000000 ns, becomes 0x80000000. The shifted nanoseconds stay below 2^62, so they cannot
// overflow.
std::uint64_t ntpNow() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(now);
  const auto frac = std::chrono::duration_cast<std::chrono::nanoseconds>(now - secs).count();
  const std::uint64_t ntpSeconds = static_cast<std::uint64_t>(secs.count()) + 2208988800ull;
  return (ntpSeconds << 32) | ((static_cast<std::uint64_t>(frac) << 32) / 1'000'000'000ull);
}

}  // namespace

// The first call only sets the starting point, as a gap needs two packets. A zero count restarts
// minimum and maximum, which is how notifyStatistics begins a new interval; `last` survives that,
// so the gap across the boundary is still measured.
void RTP_Session::Interval::add(std::chrono::steady_clock::time_point now) {
  if (started) {
    const auto ms = static_cast<unsigned>(std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count());
    if (count == 0) minMs = maxMs = ms;
    minMs = std::min(minMs, ms);
    maxMs = std::max(maxMs, ms);
    sumMs += ms;
    ++count;
  }
  started = true;
  last = now;
}

RTP_Session::RTP_Session(unsigned sessionID, Options options)
    : m_sessionID(sessionID),
      m_options(std::move(options)),
      m_jitter(m_options.minJitterDelayMs, m_options.maxJitterDelayMs, kClockRate),
      m_ssrc(randomWord()),
      m_nextSeq(static_cast<std::uint16_t>(randomWord())) {}

RTP_Session::~RTP_Session() { Close(); }

// Tries up to 50 system-chosen ports, since the partner port may be taken. If the system gives
// 40001, that socket becomes RTCP and 40000 is tried for RTP. Failing to get a first socket ends
// the search at once.
bool RTP_Session::Open(std::uint32_t localAddress, std::string& error) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    // RTP takes the even port of a pair and RTCP the odd one above it: the first port the system gives is
    // kept as whichever of the two it can be, so no socket is opened in vain.
    platform::UdpSocket first;
    if (!first.open({localAddress, 0}, error)) return false;
    const std::uint16_t port = first.localEndpoint().port;
    const bool firstIsData = port % 2 == 0;
    const auto secondPort = static_cast<std::uint16_t>(firstIsData ? port + 1 : port - 1);
    platform::UdpSocket second;
    std::string secondError;
    if (!second.open({localAddress, secondPort}, secondError)) continue;
    platform::UdpSocket data = std::move(firstIsData ? first : second);
    platform::UdpSocket control = std::move(firstIsData ? second : first);
    const auto dataEp = data.localEndpoint();
    if (!data.setTypeOfService(m_options.typeOfService))
      CTRACE(3, "RTP\tsession {}: type of service {} refused", m_sessionID, m_options.typeOfService);
    control.setTypeOfService(m_options.typeOfService);
    m_data = std::move(data);
    m_control = std::move(control);
    m_dataLocal = dataEp;
    m_controlLocal = m_control.localEndpoint();
    // Must be set before the thread starts, because receiveLoop exits as soon as it finds it
    // false.
    m_sending = true;
    try {
      m_receiver = platform::StoppableThread(kMediaThreadStack, [this](std::stop_token stop) { receiveLoop(stop); });
    } catch (const std::system_error&) {
      // No thread for the receiver: the session stays closed, and the caller hears why.
      m_sending = false;
      throw;
    }
    m_running = true;
    CTRACE(4, "RTP\tsession {} opened on {}", m_sessionID, m_dataLocal.text());
    return true;
  }
  error = "no free even/odd UDP port pair";
  return false;
}

// sendReport clears m_sending before the signal, so the woken receive loop sees it and ends. A
// second call sends no further goodbye.
void RTP_Session::Stop() {
  sendReport(true);
  m_stopWake.signal();
}

void RTP_Session::Close() {
  // The exchange lets one caller through, so the destructor may follow an explicit Close.
  if (!m_running.exchange(false)) return;
  Stop();
  m_receiver.requestStop();
  // The thread polls the sockets' descriptors, so it has to be gone before they are closed.
  if (m_receiver.joinable()) m_receiver.join();
  m_data.close();
  m_control.close();
  CTRACE(4, "RTP\tsession {} closed", m_sessionID);
}

// An address left out keeps its current value, so data and control can be set at different times.
void RTP_Session::SetRemoteSocketInfo(std::optional<platform::SocketAddress> data,
                                      std::optional<platform::SocketAddress> control) {
  std::lock_guard lock(m_mutex);
  if (data) m_remoteData = data;
  if (control) m_remoteControl = control;
}

std::optional<platform::SocketAddress> RTP_Session::GetRemoteDataEndpoint() const {
  std::lock_guard lock(m_mutex);
  return m_remoteData;
}

// Writes the sequence number and SSRC into the caller's frame; timestamp, marker and payload type
// are the caller's to set. Returns false without using up a number when sending has ended or no
// remote address is known.
bool RTP_Session::WriteData(RTP_DataFrame& frame) {
  bool sent = false;
  bool notify = false;
  {
    // Held from numbering through sending, so packets leave in sequence order and none follows the
    // goodbye.
    std::lock_guard send(m_sendMutex);
    if (!m_sending) return false;
    platform::SocketAddress to;
    PacketTap tap;
    {
      std::lock_guard lock(m_mutex);
      if (!m_remoteData) return false;
      to = *m_remoteData;
      frame.SetSequenceNumber(m_nextSeq++);
      frame.SetSyncSource(m_ssrc);
      m_lastSentTimestamp = frame.GetTimestamp();
      // Counted before the send, so a packet the socket refuses still uses a number and appears in
      // the statistics.
      ++m_stats.packetsSent;
      m_stats.octetsSent += frame.GetPayloadSize();
      m_sendTimes.add(std::chrono::steady_clock::now());
      tap = m_tap;
      if (m_options.statisticsInterval > 0 && ++m_sentSinceNotify >= m_options.statisticsInterval) {
        m_sentSinceNotify = 0;
        notify = true;
      }
    }
    sent = m_data.sendTo(frame.GetPacket(), to);
    if (sent && tap) tap(true, m_dataLocal, to, frame.GetPacket());
  }
  // Called with both locks released, since the notifier may well ask for GetStatistics, which
  // takes m_mutex.
  if (notify) notifyStatistics(true);
  return sent;
}

RTP_JitterBuffer::ReadResult RTP_Session::ReadBufferedData(RTP_DataFrame& frame, unsigned& gapSamples) {
  return m_jitter.Read(frame, gapSamples, std::chrono::steady_clock::now());
}

void RTP_Session::receiveLoop(std::stop_token stop) {
  platform::trace::setThreadName(fmt::format("RTP rx {}", m_sessionID));
  platform::setCurrentThreadPriority("RTP rx", platform::ThreadPriority::TimeCritical);
  // Larger than RTP_DataFrame::MaxPacketSize, so an overlong datagram still shows a length above
  // 1500 and SetPacket refuses it.
  std::array<std::byte, 2048> buffer{};
  auto nextReport = std::chrono::steady_clock::now() + kReportInterval;
  const std::string context = fmt::format("RTP session {}", m_sessionID);
  while (!stop.stop_requested() && m_sending) {
    pollfd fds[3] = {{m_data.fd(), POLLIN, 0}, {m_control.fd(), POLLIN, 0}, {m_stopWake.fd(), POLLIN, 0}};
    // Rounded up: with 0.4 ms left, rounding down would give a zero timeout and spin until the
    // report is due.
    const auto untilReport = std::chrono::ceil<std::chrono::milliseconds>(nextReport - std::chrono::steady_clock::now());
    const int ready = ::poll(fds, 3, static_cast<int>(std::clamp<long long>(untilReport.count(), 0, 5000)));
    if (ready > 0) {
      platform::SocketAddress from;
      if (fds[0].revents & POLLIN) {
        const long n = m_data.receiveFrom(buffer, from, std::chrono::milliseconds(0));
        if (n > 0)
          platform::runContained(context, "A media packet", [&] { onData({buffer.data(), static_cast<std::size_t>(n)}, from); });
      }
      if (fds[1].revents & POLLIN) {
        const long n = m_control.receiveFrom(buffer, from, std::chrono::milliseconds(0));
        if (n > 0)
          platform::runContained(context, "A control packet", [&] { onControl({buffer.data(), static_cast<std::size_t>(n)}, from); });
      }
    }
    if (std::chrono::steady_clock::now() >= nextReport) {
      sendReport();
      // Advanced from the planned time, not from now, so delays in the loop do not shift later
      // reports.
      nextReport += kReportInterval;
    }
  }
}

void RTP_Session::onControl(std::span<const std::byte> packet, const platform::SocketAddress& from) {
  const auto report = rtcp::parseCompound(packet);
  if (!report) {
    CTRACE(4, "RTP\tsession {}: malformed RTCP from {} dropped", m_sessionID, from.text());
    return;
  }
  PacketTap tap;
  {
    std::lock_guard lock(m_mutex);
    if (report->sender) {
      // The middle 32 bits of the NTP time, 16 of seconds and 16 of fraction, are what our next
      // report block returns as lastSr.
      m_lastSrNtp = static_cast<std::uint32_t>(report->sender->ntpTimestamp >> 16);
      m_lastSrArrival = std::chrono::steady_clock::now();
    }
    tap = m_tap;
  }
  // A goodbye is only traced; the session keeps running until it is stopped here.
  if (report->bye) CTRACE(4, "RTP\tsession {}: the far end said goodbye", m_sessionID);
  if (tap) tap(false, from, m_controlLocal, packet);
}

// Checks the packet and its sender, updates the statistics under m_mutex, then hands the frame to
// the tap and the jitter buffer with the lock released. The same `now` serves the statistics and
// the buffer.
void RTP_Session::onData(std::span<const std::byte> packet, const platform::SocketAddress& from) {
  RTP_DataFrame frame;
  if (!frame.SetPacket(packet)) {
    CTRACE(4, "RTP\tsession {}: malformed packet of {} bytes from {} dropped", m_sessionID, packet.size(), from.text());
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  PacketTap tap;
  bool notify = false;
  {
    std::lock_guard lock(m_mutex);
    // Only the IP address is compared, with either remote endpoint. Until one is set, packets are
    // dropped.
    const bool known = (m_remoteData && m_remoteData->ip == from.ip) ||
                       (m_remoteControl && m_remoteControl->ip == from.ip);
    if (!known) {
      CTRACE(4, "RTP\tsession {}: packet from unexpected source {} dropped", m_sessionID, from.text());
      return;
    }
    const std::uint16_t seq = frame.GetSequenceNumber();
    if (!m_haveSource || frame.GetSyncSource() != m_remoteSsrc) {
      // A new source (first packet, or the far end restarted its stream): count its sequence afresh.
      m_haveSource = true;
      m_remoteSsrc = frame.GetSyncSource();
      m_baseSeq = m_maxSeq = seq;
      m_cycles = 0;
      m_stats.packetsLost = 0;
      m_lastTransit = 0;
      m_expectedPrior = 0;
      // Taken before this packet is counted, so the next report's loss interval includes it.
      m_receivedPrior = static_cast<std::int64_t>(m_stats.packetsReceived);
    } else {
      // The signed 16-bit difference orders numbers across the wrap: from 65534 to 2 gives 4, so 2
      // is newer, and being smaller it marks a new cycle of 65536.
      const auto delta = static_cast<std::int16_t>(seq - m_maxSeq);
      if (delta > 0) {
        if (seq < m_maxSeq) m_cycles += 65536;
        m_maxSeq = seq;
      } else {
        ++m_stats.packetsOutOfOrder;  // older than the newest seen (a duplicate counts too)
      }
    }
    ++m_stats.packetsReceived;
    m_stats.octetsReceived += frame.GetPayloadSize();
    m_receiveTimes.add(now);

    // Arrival time in timestamp units, so that it can be subtracted from the RTP timestamp. Only
    // changes in transit matter; the constant offset between the two clocks cancels out.
    const auto arrival = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() * kClockRate / 1'000'000;
    const std::int64_t transit = arrival - static_cast<std::int64_t>(frame.GetTimestamp());
    // Zero means there is no earlier packet to compare with.
    if (m_lastTransit != 0) {
      // Transit is compared modulo 2^32 so a timestamp wrap is not taken for a jump.
      const std::int64_t d = std::abs(static_cast<std::int32_t>(static_cast<std::uint32_t>(transit - m_lastTransit)));
      // The running jitter of RFC 3550, kept times 16 to avoid fractions. From 160, a packet with
      // d = 0 gives 160 - (168 >> 4) = 150. A negative step wraps in unsigned arithmetic and still
      // adds up correctly.
      m_jitter16 += static_cast<std::uint32_t>(d - ((static_cast<std::int64_t>(m_jitter16) + 8) >> 4));
      m_jitterSum += m_jitter16;
      ++m_jitterCount;
      m_stats.maximumJitter = std::max(m_stats.maximumJitter, m_jitter16 >> 7);
    }
    m_lastTransit = transit;

    // Numbers spanned from first to newest: base 65530, newest 5 and one cycle give 65536 + 5 -
    // 65530 + 1 = 12. Duplicates can raise the received count above this, hence the floor of zero
    // below.
    const std::int64_t expected = static_cast<std::int64_t>(m_cycles) + m_maxSeq - m_baseSeq + 1;
    const std::int64_t counted = static_cast<std::int64_t>(m_stats.packetsReceived);
    m_stats.packetsLost = static_cast<std::uint64_t>(std::max<std::int64_t>(0, expected - counted));
    tap = m_tap;
    if (m_options.statisticsInterval > 0 && ++m_receivedSinceNotify >= m_options.statisticsInterval) {
      m_receivedSinceNotify = 0;
      notify = true;
    }
  }
  if (tap) tap(false, from, m_dataLocal, packet);
  m_jitter.Write(frame, now);
  if (notify) notifyStatistics(false);
}

// Called by the receive thread on schedule and by Stop for the goodbye. m_sendMutex is held to the
// end, so a scheduled report that waited behind the goodbye finds m_sending false and is not sent.
void RTP_Session::sendReport(bool bye) {
  std::lock_guard send(m_sendMutex);
  if (!m_sending) return;
  // The goodbye is the session's last packet.
  if (bye) m_sending = false;
  rtcp::Report report;
  report.bye = bye;
  platform::SocketAddress to;
  PacketTap tap;
  {
    std::lock_guard lock(m_mutex);
    // The goodbye has already ended sending by this point, even when there is nobody to tell.
    if (!m_remoteControl) return;
    to = *m_remoteControl;
    tap = m_tap;
    report.ssrc = m_ssrc;
    // A session that has sent nothing issues a receiver report instead.
    if (m_stats.packetsSent > 0)
      report.sender = rtcp::SenderInfo{ntpNow(), m_lastSentTimestamp, static_cast<std::uint32_t>(m_stats.packetsSent),
                                       static_cast<std::uint32_t>(m_stats.octetsSent)};
    if (m_haveSource) {
      rtcp::ReportBlock block;
      block.ssrc = m_remoteSsrc;
      block.cumulativeLost = static_cast<std::int32_t>(std::min<std::uint64_t>(m_stats.packetsLost, 0x7FFFFF));
      block.extendedHighestSeq = m_cycles + m_maxSeq;
      // Undoes the scaling by 16, leaving timestamp units.
      block.jitter = m_jitter16 >> 4;
      // Fraction lost since the previous report, in 1/256, as RFC 3550 A.3 counts it.
      const std::int64_t expected = static_cast<std::int64_t>(m_cycles) + m_maxSeq - m_baseSeq + 1;
      const auto received = static_cast<std::int64_t>(m_stats.packetsReceived);
      const std::int64_t expectedInterval = expected - m_expectedPrior;
      const std::int64_t lostInterval = expectedInterval - (received - m_receivedPrior);
      // Moved forward with each report, so the next fraction covers only what came after this one.
      m_expectedPrior = expected;
      m_receivedPrior = received;
      // With 250 expected and 245 received, (5 << 8) / 250 = 5. Total loss would give 256, hence
      // the cap at 255; with no loss the field stays 0.
      if (expectedInterval > 0 && lostInterval > 0)
        block.fractionLost = static_cast<std::uint8_t>(std::min<std::int64_t>((lostInterval << 8) / expectedInterval, 255));
      if (m_lastSrArrival) {
        block.lastSr = m_lastSrNtp;
        const auto delay = std::chrono::steady_clock::now() - *m_lastSrArrival;
        // In units of 1/65536 second: a delay of half a second is 32768.
        block.delaySinceLastSr = static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(delay).count() * 65536 / 1'000'000);
      }
      report.block = block;
    }
  }
  const auto packet = rtcp::buildCompound(report, m_options.canonicalName);
  if (m_control.sendTo(packet, to) && tap) tap(true, m_controlLocal, to, packet);
}

// Asks the jitter buffer, which has its own lock, while holding m_mutex. The buffer's silence test
// runs under that lock and so must not call session methods that take m_mutex.
RTP_Statistics RTP_Session::GetStatistics() const {
  std::lock_guard lock(m_mutex);
  RTP_Statistics s = m_stats;
  s.packetsTooLate = m_jitter.GetPacketsTooLate();
  auto fill = [](const Interval& i, unsigned& avg, unsigned& max, unsigned& min) {
    // With no gap counted the average is 0, while maximum and minimum still show the previous
    // interval.
    avg = i.count ? static_cast<unsigned>(i.sumMs / i.count) : 0;
    max = i.maxMs;
    min = i.minMs;
  };
  fill(m_sendTimes, s.averageSendTime, s.maximumSendTime, s.minimumSendTime);
  fill(m_receiveTimes, s.averageReceiveTime, s.maximumReceiveTime, s.minimumReceiveTime);
  s.averageJitter = m_jitterCount ? static_cast<unsigned>((m_jitterSum / m_jitterCount) >> 7) : 0;
  s.jitterBufferSize = m_jitter.GetJitterBufferSize();
  return s;
}

// An empty function turns notification off, but a copy already taken by notifyStatistics may still
// run after this returns.
void RTP_Session::SetStatisticsNotifier(std::function<void(RTP_Session&)> notifier) {
  std::lock_guard lock(m_mutex);
  m_statisticsNotifier = std::move(notifier);
}

void RTP_Session::SetPacketTap(PacketTap tap) {
  std::lock_guard lock(m_mutex);
  m_tap = std::move(tap);
}

// Runs the notifier before the reset, so that it can read the finished interval through
// GetStatistics. Packets counted while it runs are cleared with that interval.
void RTP_Session::notifyStatistics(bool sending) {
  std::function<void(RTP_Session&)> notifier;
  {
    std::lock_guard lock(m_mutex);
    notifier = m_statisticsNotifier;
  }
  if (notifier) notifier(*this);
  // Times and the average jitter are reported per interval: the direction that reported starts afresh.
  std::lock_guard lock(m_mutex);
  if (sending) {
    m_sendTimes.count = 0;
    m_sendTimes.sumMs = 0;
  } else {
    m_receiveTimes.count = 0;
    m_receiveTimes.sumMs = 0;
    m_jitterSum = 0;
    m_jitterCount = 0;
  }
}

}  // namespace h323
