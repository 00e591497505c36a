// platform/event.h - A manual-reset event: set once, waited on by any number of threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

class Event {
public:
  /// Notifies under the lock: a waiter that wakes may destroy the event at once, so set() must not touch
  /// it after the lock is released.
  void set() {
    std::lock_guard lock(m_mutex);
    m_set = true;
    m_cv.notify_all();
  }
  bool isSet() const {
    std::lock_guard lock(m_mutex);
    return m_set;
  }
  /// True when the event was set within the time-out.
  template <class Rep, class Period>
  bool wait(std::chrono::duration<Rep, Period> timeout) const {
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, timeout, [&] { return m_set; });
  }

private:
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_cv;
  bool m_set = false;
};

}  // namespace platform
