/*
 * Counts wake-ups in a non-blocking eventfd: each post adds one, and a single drain resets the
 * sum, so several posts collapse into one readiness.
 */
#include "usb/wake_fd.h"

#include <sys/eventfd.h>

#include <cstdint>

namespace usb {

WakeFd::WakeFd() : m_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

bool WakeFd::postMessage(const platform::ThreadMessage&) {
  const std::uint64_t one = 1;
  return m_fd && ::write(m_fd.get(), &one, sizeof one) == sizeof one;
}

void WakeFd::Drain() {
  std::uint64_t count = 0;
  if (m_fd && ::read(m_fd.get(), &count, sizeof count) < 0) count = 0;  // nothing waiting
}

}  // namespace usb
