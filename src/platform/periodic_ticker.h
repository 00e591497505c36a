// platform/periodic_ticker.h - Calls a function at a fixed period on a thread of its own at real-time priority
// where the system allows, paced on absolute CLOCK_MONOTONIC deadlines so that the period does not drift.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace platform {

class PeriodicTicker {
public:
  /// Starts ticking at once; the first call comes one period from now. A tick that overran the next
  /// deadline is followed at once by the next one; more than one period late, the missed ticks are skipped.
  PeriodicTicker(std::string name, std::chrono::nanoseconds period, std::function<void()> tick);
  /// Stops and waits for the thread; returns within one period plus a running tick. Not from the tick.
  ~PeriodicTicker();
  PeriodicTicker(const PeriodicTicker&) = delete;
  PeriodicTicker& operator=(const PeriodicTicker&) = delete;

  /// Ends the ticking; from another thread it also waits for the thread, from the tick it only asks.
  void stop();
  std::chrono::nanoseconds period() const { return m_period; }

private:
  void run();

  std::string m_name;
  std::chrono::nanoseconds m_period;
  std::function<void()> m_tick;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace platform
