// usb/traced_lock.h - The scoped lock of the device monitor's device map: a wait longer than 100 ms is
// traced with the lock counts and the place that asked, then the lock is waited for without a limit.
#pragma once

#include <mutex>

namespace usb {

class TracedSemaphoreLock {
public:
  // The asking place comes from the compiler's builtins, which both supported compilers give as defaults.
  explicit TracedSemaphoreLock(std::timed_mutex& mutex, const char* file = __builtin_FILE(),
                               int line = __builtin_LINE());
  ~TracedSemaphoreLock();
  TracedSemaphoreLock(const TracedSemaphoreLock&) = delete;
  TracedSemaphoreLock& operator=(const TracedSemaphoreLock&) = delete;

private:
  std::timed_mutex& m_mutex;
};

}  // namespace usb
