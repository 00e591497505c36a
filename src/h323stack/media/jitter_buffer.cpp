#include "h323stack/media/jitter_buffer.h"

#include <algorithm>

namespace h323 {

namespace {
constexpr std::size_t kMaxBufferedPackets = 2000;
}

RTP_JitterBuffer::RTP_JitterBuffer(unsigned minDelayMs, unsigned maxDelayMs, unsigned clockRate, unsigned samplesPerOctet)
    : m_clockRate(clockRate), m_samplesPerOctet(samplesPerOctet) {
  SetDelay(minDelayMs, maxDelayMs);
}

void RTP_JitterBuffer::SetDelay(unsigned minDelayMs, unsigned maxDelayMs) {
  std::lock_guard lock(m_mutex);
  maxDelayMs = std::max(maxDelayMs, minDelayMs);
  m_minDelay = minDelayMs * m_clockRate / 1000;
  m_maxDelay = maxDelayMs * m_clockRate / 1000;
  m_targetDelay = std::clamp(m_targetDelay, m_minDelay, m_maxDelay);
}

void RTP_JitterBuffer::SetSilenceTest(std::function<bool(const RTP_DataFrame&)> isSilent) {
  std::lock_guard lock(m_mutex);
  m_isSilent = std::move(isSilent);
}

std::int64_t RTP_JitterBuffer::keyOf(std::uint32_t ts) const {
  // Timestamps wrap at 2^32: the signed distance from the cursor's own timestamp keeps order across the wrap.
  const auto cursorTs = static_cast<std::uint32_t>(m_cursorBase + static_cast<std::uint32_t>(m_cursor));
  return m_cursor + static_cast<std::int32_t>(ts - cursorTs);
}

unsigned RTP_JitterBuffer::samplesOf(const RTP_DataFrame& frame) const {
  return static_cast<unsigned>(frame.GetPayloadSize()) * m_samplesPerOctet;
}

void RTP_JitterBuffer::restart() {
  m_packets.clear();
  m_playing = false;
  m_haveBase = false;
  m_pendingStall = 0;
  m_silentRun = 0;
}

void RTP_JitterBuffer::Write(const RTP_DataFrame& frame, TimePoint arrival) {
  std::lock_guard lock(m_mutex);
  if (!m_haveBase) {
    m_cursorBase = frame.GetTimestamp();
    m_cursor = 0;
    m_haveBase = true;
  }
  const std::int64_t key = keyOf(frame.GetTimestamp());
  if (m_playing && key < m_cursor) {
    ++m_tooLate;
    m_lastDelayChange = arrival;
    if (m_targetDelay < m_maxDelay) {
      const unsigned step = std::min(std::max(samplesOf(frame), 1u), m_maxDelay - m_targetDelay);
      m_targetDelay += step;
      m_pendingStall += step;
    }
    return;
  }
  if (m_packets.size() >= kMaxBufferedPackets) m_packets.erase(m_packets.begin());
  m_packets.emplace(key, Entry{frame, arrival});  // a duplicate timestamp keeps the first copy
}

RTP_JitterBuffer::ReadResult RTP_JitterBuffer::Read(RTP_DataFrame& out, unsigned& gapSamples, TimePoint now) {
  std::lock_guard lock(m_mutex);
  gapSamples = 0;
  if (!m_playing) {
    if (m_packets.empty()) return ReadResult::Waiting;
    const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(now - m_packets.begin()->second.arrival);
    const std::int64_t early = static_cast<std::int64_t>(m_targetDelay) * 1'000'000 - waited.count() * m_clockRate;
    if (early > 0) {
      // The silence still to play before the oldest packet is due, rounded up to whole samples.
      gapSamples = static_cast<unsigned>((early + 999'999) / 1'000'000);
      return ReadResult::Waiting;
    }
    m_playing = true;
    m_cursor = m_packets.begin()->first;
  }

  if (m_pendingStall > 0) {
    gapSamples = std::min(m_pendingStall, m_lastFrameSamples);
    m_pendingStall -= gapSamples;
    return ReadResult::Gap;
  }

  // Keep the delay within the maximum: what lies beyond it is dropped from the front.
  while (!m_packets.empty() && m_packets.rbegin()->first - m_cursor > static_cast<std::int64_t>(m_maxDelay) + m_lastFrameSamples) {
    const auto first = m_packets.begin();
    m_cursor = std::max(m_cursor, first->first + static_cast<std::int64_t>(samplesOf(first->second.frame)));
    m_packets.erase(first);
    ++m_overruns;
  }

  // Packets that were overtaken by the cursor are of no use any more.
  while (!m_packets.empty() && m_packets.begin()->first < m_cursor) m_packets.erase(m_packets.begin());

  if (!m_packets.empty() && m_packets.begin()->first == m_cursor) {
    auto node = m_packets.extract(m_packets.begin());
    out = std::move(node.mapped().frame);
    unsigned samples = samplesOf(out);
    m_cursor += samples;
    // A packet of silence dropped while the next one is in hand brings the delay down by its length unheard.
    if (dropsToShrink(out, now) && !m_packets.empty() && m_packets.begin()->first == m_cursor) {
      m_targetDelay -= samples;
      m_lastDelayChange = now;
      node = m_packets.extract(m_packets.begin());
      out = std::move(node.mapped().frame);
      samples = samplesOf(out);
      m_cursor += samples;
    }
    if (samples > 0) m_lastFrameSamples = samples;
    m_silentRun = 0;
    return ReadResult::Frame;
  }

  gapSamples = m_lastFrameSamples;
  if (!m_packets.empty()) gapSamples = static_cast<unsigned>(std::min<std::int64_t>(m_packets.begin()->first - m_cursor, gapSamples));
  m_cursor += gapSamples;
  if (m_packets.empty()) {
    m_silentRun += gapSamples;
    // Nothing for longer than the maximum delay (the far end went silent): buffer afresh.
    if (m_silentRun > std::max(m_maxDelay, m_clockRate / 2)) {
      restart();
      m_targetDelay = m_minDelay;
      gapSamples = 0;  // no packet waits: the caller plays silence at its own pace
      return ReadResult::Waiting;
    }
  }
  return ReadResult::Gap;
}

bool RTP_JitterBuffer::dropsToShrink(const RTP_DataFrame& frame, TimePoint now) const {
  const unsigned samples = samplesOf(frame);
  return samples > 0 && m_targetDelay >= m_minDelay + samples && m_pendingStall == 0 &&
         now - m_lastDelayChange >= kShrinkHold && m_isSilent && m_isSilent(frame);
}

unsigned RTP_JitterBuffer::GetMinJitterDelayMs() const {
  std::lock_guard lock(m_mutex);
  return m_minDelay * 1000 / m_clockRate;
}

unsigned RTP_JitterBuffer::GetMaxJitterDelayMs() const {
  std::lock_guard lock(m_mutex);
  return m_maxDelay * 1000 / m_clockRate;
}

unsigned RTP_JitterBuffer::GetJitterBufferSize() const {
  std::lock_guard lock(m_mutex);
  return m_targetDelay;
}

std::uint64_t RTP_JitterBuffer::GetPacketsTooLate() const {
  std::lock_guard lock(m_mutex);
  return m_tooLate;
}

std::uint64_t RTP_JitterBuffer::GetBufferOverruns() const {
  std::lock_guard lock(m_mutex);
  return m_overruns;
}

}  // namespace h323
