// usb/traced_lock.h - The scoped lock of the device monitor's device map: a wait longer than 100 ms is
// traced with the lock counts and the place that asked, then the lock is waited for without a limit.
#pragma once

#include <mutex>
#include <source_location>

namespace usb {

class TracedSemaphoreLock {
public:
  explicit TracedSemaphoreLock(std::timed_mutex& mutex,
                               std::source_location where = std::source_location::current());
  ~TracedSemaphoreLock();
  TracedSemaphoreLock(const TracedSemaphoreLock&) = delete;
  TracedSemaphoreLock& operator=(const TracedSemaphoreLock&) = delete;

private:
  std::timed_mutex& m_mutex;
};

}  // namespace usb
