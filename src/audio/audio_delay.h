// audio/audio_delay.h - Paces a thread to real time, one call per frame.
//
// Used by one thread; no lock. The time source is injectable so that tests need not sleep.
#pragma once

#include <chrono>
#include <cstdint>

namespace audio {

class AudioDelay {
public:
  /// Where the pacing reads the time and sleeps.
  class TimeSource {
  public:
    virtual ~TimeSource() = default;
    virtual std::chrono::steady_clock::time_point now() const = 0;
    virtual void sleepFor(std::chrono::milliseconds duration) = 0;
  };

  /// Paces on the steady clock with real sleeps.
  AudioDelay();
  /// Paces on `timeSource`, which must outlive this object.
  explicit AudioDelay(TimeSource& timeSource);

  /// Called once per frame of `frameTime` milliseconds; sleeps so that calls follow each other at that pace.
  /// True on the first call after construction or Restart, and whenever the caller runs a frame or more late.
  bool Delay(int frameTime);
  /// The next Delay starts a new pace.
  void Restart();

private:
  TimeSource& m_time;
  std::chrono::steady_clock::time_point targetTime;  // when the previous call returned
  bool firstTime = true;
  int32_t error = 0;  // milliseconds of pacing debt
};

}  // namespace audio
