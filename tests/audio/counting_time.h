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
  std::chrono::steady_clock::time_point now() const override {
    std::lock_guard lock(m_mutex);
    return m_now;
  }
  void sleepFor(std::chrono::milliseconds duration) override {
    std::lock_guard lock(m_mutex);
    m_sleeps.push_back(static_cast<int>(duration.count()));
    m_now += duration;
  }
  /// The sleeps so far, in milliseconds.
  std::vector<int> sleeps() const {
    std::lock_guard lock(m_mutex);
    return m_sleeps;
  }

private:
  mutable std::mutex m_mutex;
  std::chrono::steady_clock::time_point m_now{};
  std::vector<int> m_sleeps;
};

}  // namespace audiotest
