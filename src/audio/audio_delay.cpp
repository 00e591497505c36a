#include "audio/audio_delay.h"

#include <thread>

namespace audio {

namespace {

class SteadyTimeSource final : public AudioDelay::TimeSource {
public:
  std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now(); }
  void sleepFor(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

AudioDelay::TimeSource& steadyTimeSource() {
  static SteadyTimeSource source;
  return source;
}

}  // namespace

AudioDelay::AudioDelay() : AudioDelay(steadyTimeSource()) {}

AudioDelay::AudioDelay(TimeSource& timeSource) : m_time(timeSource) {}

bool AudioDelay::Delay(int frameTime) {
  if (firstTime) {
    firstTime = false;
    targetTime = m_time.now();
    return true;
  }
  error += frameTime;
  const auto now = m_time.now();
  error -= static_cast<int32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - targetTime).count());
  targetTime = now;
  if (error > 0)
    m_time.sleepFor(std::chrono::milliseconds(error));
  return error <= -frameTime;
}

void AudioDelay::Restart() { firstTime = true; }

}  // namespace audio
