// h323stack/media/jitter_buffer.h - Orders received RTP packets and releases them at a steady playout pace.
//
// The receive side writes packets as they arrive; the playout side reads one packet or one gap at a time and
// is paced by whoever calls it (the decoder, paced by its sound channel). Playout starts once the oldest
// packet has waited the target delay, and the reader is told how long that still is, so that it starts on
// time. The target starts at the minimum delay and grows by one packet each time a packet arrives too late
// for its turn, up to the maximum; packets beyond the maximum delay are dropped from the front so the delay
// never exceeds it. Once no packet has come late for a while, the target comes back down one packet at a
// time by dropping a packet of silence (a pause of the far end's speech), never one of speech. Both sides
// may run on different threads.
#pragma once

#include "h323stack/media/rtp_data_frame.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace h323 {

class RTP_JitterBuffer {
public:
  using TimePoint = std::chrono::steady_clock::time_point;
  enum class ReadResult { Frame, Gap, Waiting };

  /// Delays in milliseconds; the maximum is raised to the minimum. `samplesPerOctet` turns payload bytes into
  /// timestamp units (1 for G.711).
  RTP_JitterBuffer(unsigned minDelayMs, unsigned maxDelayMs, unsigned clockRate = 8000, unsigned samplesPerOctet = 1);

  void SetDelay(unsigned minDelayMs, unsigned maxDelayMs);
  /// Tells a packet of silence from one of speech; without it the delay comes down only when the packets stop.
  void SetSilenceTest(std::function<bool(const RTP_DataFrame&)> isSilent);
  void Write(const RTP_DataFrame& frame, TimePoint arrival);

  /// Frame: `out` holds the next packet. Gap: nothing to play for `gapSamples` timestamp units (a lost or
  /// late packet, or a stall while the delay grows). Waiting: playout has not started (or restarted after a
  /// long silence): the caller plays silence, `gapSamples` of it when a packet waits (playout is due when
  /// they are played), else at its own pace (`gapSamples` 0).
  ReadResult Read(RTP_DataFrame& out, unsigned& gapSamples, TimePoint now);

  /// How long after a late packet or the last step down the delay may step down again.
  static constexpr std::chrono::seconds kShrinkHold{1};

  unsigned GetMinJitterDelayMs() const;
  unsigned GetMaxJitterDelayMs() const;
  /// The current target delay in timestamp units.
  unsigned GetJitterBufferSize() const;
  std::uint64_t GetPacketsTooLate() const;
  std::uint64_t GetBufferOverruns() const;

private:
  struct Entry {
    RTP_DataFrame frame;
    TimePoint arrival;
  };

  std::int64_t keyOf(std::uint32_t ts) const;
  unsigned samplesOf(const RTP_DataFrame& frame) const;
  void restart();
  /// Whether `frame`, just taken from the cursor, may be dropped to bring the delay one step down.
  bool dropsToShrink(const RTP_DataFrame& frame, TimePoint now) const;

  mutable std::mutex m_mutex;
  unsigned m_clockRate;
  unsigned m_samplesPerOctet;
  unsigned m_minDelay = 0;  // timestamp units
  unsigned m_maxDelay = 0;
  unsigned m_targetDelay = 0;
  std::map<std::int64_t, Entry> m_packets;  // by extended timestamp
  bool m_playing = false;
  std::int64_t m_cursor = 0;         // extended timestamp of the next sample to play
  std::uint32_t m_cursorBase = 0;    // 32-bit timestamp that extended 0 stands for
  bool m_haveBase = false;
  unsigned m_lastFrameSamples = 80;
  unsigned m_pendingStall = 0;
  unsigned m_silentRun = 0;          // consecutive gap samples while nothing is buffered
  std::function<bool(const RTP_DataFrame&)> m_isSilent;
  TimePoint m_lastDelayChange{};     // a packet came too late, or the delay stepped down
  std::uint64_t m_tooLate = 0;
  std::uint64_t m_overruns = 0;
};

}  // namespace h323
