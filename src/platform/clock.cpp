/*
 * Hands out one shared steady clock and implements the manual clock, whose time and listeners are
 * guarded by a single mutex.
 */
#include "platform/clock.h"

namespace platform {

Clock& steadyClock() {
  static SteadyClock clock;
  return clock;
}

Clock::time_point ManualClock::now() const {
  std::lock_guard lock(m_mutex);
  return m_now;
}

std::uint64_t ManualClock::addListener(Listener listener) {
  std::lock_guard lock(m_mutex);
  const std::uint64_t key = m_nextKey++;
  m_listeners.emplace(key, std::move(listener));
  return key;
}

// Waits for a running advance, which holds the same mutex, so the listener's captures may be
// destroyed afterwards.
void ManualClock::removeListener(std::uint64_t key) {
  std::lock_guard lock(m_mutex);
  m_listeners.erase(key);
}

void ManualClock::advance(duration d) {
  std::lock_guard lock(m_mutex);
  m_now += d;
  for (const auto& [key, listener] : m_listeners) listener();
}

}  // namespace platform
