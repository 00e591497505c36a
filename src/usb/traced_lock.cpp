#include "usb/traced_lock.h"

#include "platform/trace.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace usb {

namespace {
// Process-wide counts for the traces only.
std::atomic<unsigned> g_created{0};
std::atomic<unsigned> g_deleted{0};
}  // namespace

TracedSemaphoreLock::TracedSemaphoreLock(std::timed_mutex& mutex, const char* file, int line) : m_mutex(mutex) {
  ++g_created;
  // A deadline on the system clock makes this a plain timed lock, which the thread sanitizer follows; with a
  // steady-clock deadline it misses the lock and reports the later unlock as wrong. A clock jump only changes
  // when the long wait is traced.
  if (m_mutex.try_lock_until(std::chrono::system_clock::now() + std::chrono::milliseconds(100))) return;
  CTRACE(2, "Wait(100): Created:{}  Deleted:{} File:{} Page:{}", g_created.load(), g_deleted.load(),
         file, line);
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  m_mutex.lock();
  CTRACE(2, "Waited: Created:{}  Deleted:{}", g_created.load(), g_deleted.load());
}

TracedSemaphoreLock::~TracedSemaphoreLock() {
  ++g_deleted;
  m_mutex.unlock();
}

}  // namespace usb
