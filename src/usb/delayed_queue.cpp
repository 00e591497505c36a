/*
 * Holds addresses with the time they were added and lets a periodic timer drop the expired ones.
 * Callers and the timer callback meet in the one map, so each access to it takes m_lock.
 */
#include "usb/delayed_queue.h"

#include "platform/trace.h"

namespace usb {

CDelayedQueue::CDelayedQueue(std::chrono::milliseconds delay, platform::TimerService& timers)
    : m_delay(delay), m_clock(timers.clock()) {
  m_timer = std::make_unique<platform::Timer>(timers, [this](platform::Timer&) { OnTestExpire(); });
  m_timer->startPeriodic(kScanPeriod);
}

CDelayedQueue::~CDelayedQueue() {
  m_timer.reset();
}

bool CDelayedQueue::Add(const std::string& address) {
  std::lock_guard lock(m_lock);
  // emplace leaves a held entry as it is, so adding an address again does not extend its stay.
  if (!m_entries.emplace(address, m_clock.now()).second)
    return false;
  CTRACE(5, "Adding in DelayedQueue addr: {}", address);
  return true;
}

bool CDelayedQueue::Remove(const std::string& address) {
  std::lock_guard lock(m_lock);
  if (m_entries.erase(address) == 0)
    return false;
  CTRACE(5, "Deleting from DelayedQueue addr: {}", address);
  return true;
}

bool CDelayedQueue::Contains(const std::string& address) const {
  std::lock_guard lock(m_lock);
  return m_entries.contains(address);
}

bool CDelayedQueue::Clear() {
  std::lock_guard lock(m_lock);
  m_entries.clear();
  return true;
}

void CDelayedQueue::OnTestExpire() {
  std::lock_guard lock(m_lock);
  const auto now = m_clock.now();
  // With a delay of 100 ms an entry goes at the first scan that finds it older than that; until
  // then Contains still reports it.
  std::erase_if(m_entries, [&](const auto& entry) { return now - entry.second > m_delay; });
}

}  // namespace usb
