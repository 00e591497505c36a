// A clock the tests move for the supplementary-service timers, and the check that a timer expires exactly
// at its deadline.
#pragma once

#include "h323stack/h450_dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>

namespace h323test {

using namespace std::chrono_literals;

/// A clock the test moves; read by every connection's service timers.
class TestClock {
public:
  using Clock = h323::H450Dispatcher::Clock;
  Clock::time_point now() const { return Clock::time_point(std::chrono::nanoseconds(m_ns.load())); }
  void set(Clock::time_point t) { m_ns = t.time_since_epoch().count(); }
  h323::H450Dispatcher::NowFunction function() {
    return [this] { return now(); };
  }

private:
  std::atomic<int64_t> m_ns{std::chrono::nanoseconds(1h).count()};
};

/// Moves the clock to 1 ms before the handler's deadline (nothing expires), then onto it (it expires).
/// Run with the handler's connection locked. Returns the time from `from` to the deadline.
inline std::chrono::milliseconds expireAtDeadline(TestClock& clock, h323::H450Handler& handler,
                                                  TestClock::Clock::time_point from,
                                                  const std::function<bool()>& stillRunning) {
  const auto deadline = handler.TimerDeadline();
  EXPECT_TRUE(deadline);
  if (!deadline) return {};
  clock.set(*deadline - 1ms);
  handler.GetDispatcher().ExpireTimers();
  EXPECT_TRUE(stillRunning());
  clock.set(*deadline);
  handler.GetDispatcher().ExpireTimers();
  EXPECT_FALSE(stillRunning());
  return std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - from);
}

}  // namespace h323test
