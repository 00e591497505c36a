// usb/delayed_queue.h - Addresses that are kept for a while: each entry is dropped once it is older than the
// delay, checked every 50 ms on the timer thread.
#pragma once

#include "platform/timer_service.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace usb {

class CDelayedQueue {
public:
  CDelayedQueue(std::chrono::milliseconds delay, platform::TimerService& timers);
  ~CDelayedQueue();

  /// True when the address was not held and now is.
  bool Add(const std::string& address);
  /// True when the address was held.
  bool Remove(const std::string& address);
  bool Contains(const std::string& address) const;
  bool Clear();

  static constexpr std::chrono::milliseconds kScanPeriod{50};

private:
  void OnTestExpire();

  const std::chrono::milliseconds m_delay;
  platform::Clock& m_clock;
  mutable std::recursive_mutex m_lock;
  std::map<std::string, platform::Clock::time_point> m_entries;
  std::unique_ptr<platform::Timer> m_timer;  // last: stopped before the map goes
};

}  // namespace usb
