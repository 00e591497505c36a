// Collects trace lines at level 5 for the life of the object and lets a test wait for them.
#pragma once

#include "platform/trace.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace foundation::testing {

class TraceCapture {
public:
  TraceCapture() : m_oldLevel(platform::trace::level()) {
    platform::trace::setLevel(5);
    platform::trace::setCapture([this](int, std::string_view line) {
      {
        std::lock_guard lock(m_mutex);
        m_lines.emplace_back(line);
      }
      m_cv.notify_all();
    });
  }
  ~TraceCapture() {
    platform::trace::setCapture(nullptr);
    platform::trace::setLevel(m_oldLevel);
  }

  std::size_t count(std::string_view part) const {
    std::lock_guard lock(m_mutex);
    return countLocked(part);
  }
  /// True once `n` lines containing `part` were written within the time-out.
  bool waitFor(std::string_view part, std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, timeout, [&] { return countLocked(part) >= n; });
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(m_mutex);
    return m_lines;
  }

private:
  std::size_t countLocked(std::string_view part) const {
    std::size_t n = 0;
    for (const auto& line : m_lines) n += line.find(part) != std::string::npos;
    return n;
  }

  int m_oldLevel;
  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<std::string> m_lines;
};

}  // namespace foundation::testing
