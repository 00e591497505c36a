// A pacing clock whose every sleep lasts until the test opens its gate, so that a test can act while a paced
// channel's thread is asleep in its pace. The time itself stands still.
#pragma once

#include "audio/audio_delay.h"

#include <condition_variable>
#include <mutex>

namespace audiotest {

class GatedTime final : public audio::AudioDelay::TimeSource {
public:
  audio::AudioDelay::Clock::time_point now() const override { return {}; }
  void sleepUntil(audio::AudioDelay::Clock::time_point) override {
    std::unique_lock lock(m_mutex);
    m_sleeping = true;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_open; });
  }
  /// Returns once a thread is asleep in the pace (or has been, the gate being open).
  void waitUntilSleeping() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_sleeping; });
  }
  /// Ends every sleep, now and later.
  void open() {
    std::lock_guard lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_sleeping = false;
  bool m_open = false;
};

}  // namespace audiotest
