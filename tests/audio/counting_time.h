// A pacing clock that only counts: each sleep is noted and moves the time on at once, so that paced channels
// run without waiting. Safe to share between a channel's threads.
#pragma once

#include "audio/audio_delay.h"

#include <chrono>
#include <mutex>
#include <vector>

namespace audiotest {

class CountingTime final : public audio::AudioDelay::TimeSource {
public:
  audio::AudioDelay::Clock::time_point now() const override {
    std::lock_guard lock(m_mutex);
    return m_now;
  }
  void sleepUntil(audio::AudioDelay::Clock::time_point deadline) override {
    std::lock_guard lock(m_mutex);
    m_sleeps.push_back(std::chrono::duration_cast<std::chrono::microseconds>(deadline - m_now));
    if (deadline > m_now) m_now = deadline;
  }
  /// The sleeps so far.
  std::vector<std::chrono::microseconds> sleeps() const {
    std::lock_guard lock(m_mutex);
    return m_sleeps;
  }

private:
  mutable std::mutex m_mutex;
  audio::AudioDelay::Clock::time_point m_now{};
  std::vector<std::chrono::microseconds> m_sleeps;
};

}  // namespace audiotest
