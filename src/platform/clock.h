// platform/clock.h - The time source of timers: the real steady clock, or a ManualClock that tests move.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace platform {

class Clock {
public:
  using duration = std::chrono::steady_clock::duration;
  using time_point = std::chrono::steady_clock::time_point;
  using Listener = std::function<void()>;

  virtual ~Clock() = default;
  virtual time_point now() const = 0;
  /// The real steady-clock moment at which a waiter should look again for clock time `t`;
  /// time_point::max() when only a jump of the clock (a listener call) can bring `t`.
  virtual time_point wakeAt(time_point t) const = 0;
  /// Registers a callback for jumps of the clock; returns a key for removeListener. Listeners run
  /// under the clock's lock: they must not call back into the clock. After removeListener returns the
  /// listener is no longer called. The steady clock never jumps and never calls it.
  virtual std::uint64_t addListener(Listener listener) = 0;
  virtual void removeListener(std::uint64_t key) = 0;
};

class SteadyClock final : public Clock {
public:
  time_point now() const override { return std::chrono::steady_clock::now(); }
  time_point wakeAt(time_point t) const override { return t; }
  std::uint64_t addListener(Listener) override { return 0; }
  void removeListener(std::uint64_t) override {}
};

/// The process's steady clock.
Clock& steadyClock();

/// A clock that stands still until advance() moves it; listeners run on the advancing thread.
class ManualClock final : public Clock {
public:
  time_point now() const override;
  time_point wakeAt(time_point) const override { return time_point::max(); }
  std::uint64_t addListener(Listener listener) override;
  void removeListener(std::uint64_t key) override;

  void advance(duration d);

private:
  mutable std::mutex m_mutex;
  time_point m_now{std::chrono::hours(1)};
  std::uint64_t m_nextKey = 1;
  std::map<std::uint64_t, Listener> m_listeners;
};

}  // namespace platform
