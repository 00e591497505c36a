// audio/audio_delay.h - Paces a thread to real time, one call per frame.
//
// The pace is kept as an absolute target time that each frame moves on by its exact length, so that neither
// the parts of a millisecond nor a sleep that overran add up: over many frames the caller runs at the
// frames' own rate, whatever the clock's granularity. Used by one thread; no lock. The time source is
// injectable so that tests need not sleep.
#pragma once

#include <chrono>
#include <cstddef>

namespace audio {

class AudioDelay {
public:
  using Clock = std::chrono::steady_clock;

  /// Where the pacing reads the time and sleeps.
  class TimeSource {
  public:
    virtual ~TimeSource() = default;
    virtual Clock::time_point now() const = 0;
    /// Returns at `deadline` or later.
    virtual void sleepUntil(Clock::time_point deadline) = 0;
  };

  /// Paces on the steady clock with real sleeps.
  AudioDelay();
  /// Paces on `timeSource`, which must outlive this object.
  explicit AudioDelay(TimeSource& timeSource);

  /// Called once per frame of `frameTime` milliseconds; sleeps so that calls follow each other at that pace.
  /// True on the first call after construction or Restart, and whenever the caller runs a frame or more late.
  bool Delay(int frameTime) { return Delay(std::chrono::milliseconds(frameTime)); }
  /// The same for a frame of any length.
  bool Delay(Clock::duration frameTime);
  /// The next Delay starts a new pace.
  void Restart();

private:
  TimeSource& m_time;
  Clock::time_point targetTime;  // when the frames so far are due to have passed
  bool firstTime = true;
};

/// The playing time of `bytes` of audio at 8000 samples of 16 bits a second: 62.5 microseconds a byte pair.
constexpr AudioDelay::Clock::duration PcmDuration(std::size_t bytes) {
  return std::chrono::duration_cast<AudioDelay::Clock::duration>(std::chrono::nanoseconds(bytes * 62500));
}

}  // namespace audio
