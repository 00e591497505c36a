// platform/window_target.h - A window that receives wake-up messages. The Qt side forwards them into the
// GUI event loop; CountingWindowTarget records them for tests and headless runs.
#pragma once

#include "platform/mailbox.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

class WindowTarget {
public:
  virtual ~WindowTarget() = default;
  /// Queues the message for the window's thread; false when the window can no longer take it.
  /// Any thread; must not block on the window's thread.
  virtual bool postMessage(const ThreadMessage& msg) = 0;
};

/// Counts the messages it receives; thread-safe.
class CountingWindowTarget final : public WindowTarget {
public:
  bool postMessage(const ThreadMessage& msg) override {
    {
      std::lock_guard lock(m_mutex);
      ++m_count;
      m_last = msg;
    }
    m_cv.notify_all();
    return true;
  }
  std::size_t count() const {
    std::lock_guard lock(m_mutex);
    return m_count;
  }
  ThreadMessage last() const {
    std::lock_guard lock(m_mutex);
    return m_last;
  }
  /// True once at least `n` messages arrived, false when the time-out passed first.
  bool waitForCount(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, timeout, [&] { return m_count >= n; });
  }

private:
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_cv;
  std::size_t m_count = 0;
  ThreadMessage m_last;
};

}  // namespace platform
