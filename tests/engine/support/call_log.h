// engine/support/call_log.h - A thread-safe list of the calls a fake received, as lines such as
// "PlayingListDelete headset #1", in the order they came.
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine::test {

class CallLog {
public:
  void add(std::string line) {
    std::lock_guard lock(m_mutex);
    m_lines.push_back(std::move(line));
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(m_mutex);
    return m_lines;
  }
  /// How many lines begin with `prefix`.
  std::size_t count(std::string_view prefix) const {
    std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(std::count_if(m_lines.begin(), m_lines.end(), [&](const std::string& line) {
      return std::string_view(line).substr(0, prefix.size()) == prefix;
    }));
  }
  std::size_t size() const {
    std::lock_guard lock(m_mutex);
    return m_lines.size();
  }
  void clear() {
    std::lock_guard lock(m_mutex);
    m_lines.clear();
  }

private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

}  // namespace engine::test
