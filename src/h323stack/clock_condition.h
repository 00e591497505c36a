// h323stack/clock_condition.h - A condition variable whose waits end at deadlines of an injectable clock
// (platform::Clock), so that tests move RAS time-outs with a ManualClock instead of waiting them out.
#pragma once

#include "platform/clock.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace h323 {

class ClockCondition {
public:
  explicit ClockCondition(platform::Clock& clock) : m_clock(clock) {
    m_listener = m_clock.addListener([this] {
      std::lock_guard guard(m_mutex);
      ++m_jumps;
      m_condition.notify_all();
    });
  }
  ~ClockCondition() { m_clock.removeListener(m_listener); }
  ClockCondition(const ClockCondition&) = delete;
  ClockCondition& operator=(const ClockCondition&) = delete;

  platform::Clock& clock() const { return m_clock; }
  /// The mutex that guards what the waiters' predicates read.
  std::mutex& mutex() { return m_mutex; }
  void notifyAll() { m_condition.notify_all(); }

  /// With `lock` held on mutex(): waits until `ready()` or the clock reaches `deadline`; returns ready().
  /// The clock is read with the lock given up, because its jump listener takes the lock under the
  /// clock's own; a jump in between shows as a changed jump count and the wait looks again.
  template <class Ready>
  bool waitUntil(std::unique_lock<std::mutex>& lock, platform::Clock::time_point deadline, Ready ready) {
    for (;;) {
      if (ready()) return true;
      const uint64_t jumps = m_jumps;
      lock.unlock();
      const auto now = m_clock.now();
      const auto wake = m_clock.wakeAt(deadline);
      lock.lock();
      if (ready()) return true;
      if (now >= deadline) return false;
      if (m_jumps != jumps) continue;
      auto woken = [&] { return ready() || m_jumps != jumps; };
      if (wake == platform::Clock::time_point::max())
        m_condition.wait(lock, woken);
      else
        m_condition.wait_until(lock, wake, woken);
    }
  }

private:
  platform::Clock& m_clock;
  std::mutex m_mutex;
  std::condition_variable m_condition;
  uint64_t m_jumps = 0;
  uint64_t m_listener = 0;
};

}  // namespace h323
