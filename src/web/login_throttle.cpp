// web/login_throttle.cpp - Doubling bars after repeated wrong logins from one address.
#include "web/login_throttle.h"

#include <algorithm>

namespace web {

namespace {
// Counts wrong logins per source in one table under a mutex and derives from the count a time
// until which the source is barred. Failed raises the count and sets the bar, Barred only compares
// that time with the clock, and Succeeded drops the record, so counting restarts from zero.
constexpr std::size_t kPruneAbove = 1024;
}  // namespace

bool LoginThrottle::Barred(const std::string& source) const {
  std::lock_guard lock(m_mutex);
  const auto it = m_sources.find(source);
  return it != m_sources.end() && m_now() < it->second.barredUntil;
}

int LoginThrottle::Failed(const std::string& source) {
  std::lock_guard lock(m_mutex);
  const auto now = m_now();
  if (m_sources.size() > kPruneAbove) prune(now);
  Record& record = m_sources[source];
  ++record.failures;
  if (record.failures >= kFreeFailures) {
    // The third failure bars for 1 second, the next ones for 2, 4, 8 and 16; from the eighth on,
    // 32 is cut to 30. The limit of 5 also keeps the shift from overflowing.
    const int doublings = std::min(record.failures - kFreeFailures, 5);
    record.barredUntil = now + std::min<Clock::duration>(kFirstBar * (1 << doublings), kLongestBar);
  }
  return record.failures;
}

void LoginThrottle::Succeeded(const std::string& source) {
  std::lock_guard lock(m_mutex);
  m_sources.erase(source);
}

void LoginThrottle::prune(Clock::time_point now) {
  std::erase_if(m_sources, [now](const auto& entry) { return entry.second.barredUntil <= now; });
}

}  // namespace web
