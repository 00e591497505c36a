/*
 * Keeps an absolute target that moves on by one frame per call and sleeps while it lies ahead. A
 * late caller gets no sleep until the target has caught up with the clock.
 */
#include "audio/audio_delay.h"

#include <thread>

namespace audio {

namespace {

class SteadyTimeSource final : public AudioDelay::TimeSource {
public:
  AudioDelay::Clock::time_point now() const override { return AudioDelay::Clock::now(); }
  void sleepUntil(AudioDelay::Clock::time_point deadline) override { std::this_thread::sleep_until(deadline); }
};

AudioDelay::TimeSource& steadyTimeSource() {
  static SteadyTimeSource source;
  return source;
}

}  // namespace

AudioDelay::AudioDelay() : AudioDelay(steadyTimeSource()) {}

AudioDelay::AudioDelay(TimeSource& timeSource) : m_time(timeSource) {}

bool AudioDelay::Delay(Clock::duration frameTime) {
  const auto now = m_time.now();
  if (firstTime) {
    firstTime = false;
    targetTime = now;
    return true;
  }
  targetTime += frameTime;
  if (targetTime > now) m_time.sleepUntil(targetTime);
  // Uses the time read before the sleep: with 20 ms frames, a second call 45 ms after the first is
  // 25 ms late and returns true.
  return now - targetTime >= frameTime;
}

void AudioDelay::Restart() { firstTime = true; }

}  // namespace audio
