#include "h323stack/thread_budget.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace h323 {

namespace {

/// How long a count of the other processes' threads stands.
constexpr auto kRecount = std::chrono::seconds(1);

/// The "Threads:" line of a process's status, when its real user is `uid` (any user when none is given).
std::optional<size_t> threadsOf(const std::string& statusPath, std::optional<uid_t> uid) {
  FILE* status = std::fopen(statusPath.c_str(), "r");
  if (!status) return std::nullopt;
  char line[256];
  bool ours = !uid;
  std::optional<size_t> threads;
  while (std::fgets(line, sizeof line, status)) {
    if (uid && std::strncmp(line, "Uid:", 4) == 0) ours = std::strtoul(line + 4, nullptr, 10) == *uid;
    if (std::strncmp(line, "Threads:", 8) == 0) {
      if (ours) threads = std::strtoul(line + 8, nullptr, 10);
      break;
    }
  }
  std::fclose(status);
  return threads;
}

/// Threads of the processes other than this one whose real user is `uid`.
size_t threadsOfOtherProcesses(uid_t uid) {
  DIR* proc = ::opendir("/proc");
  if (!proc) return 0;
  const std::string self = std::to_string(::getpid());
  size_t count = 0;
  while (const dirent* entry = ::readdir(proc)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9' || self == entry->d_name) continue;
    count += threadsOf("/proc/" + std::string(entry->d_name) + "/status", uid).value_or(0);
  }
  ::closedir(proc);
  return count;
}

/// The limit on threads of the process's user; none when no limit holds (none set, or a privileged user, whom
/// the system does not hold to it).
std::optional<size_t> userThreadLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NPROC, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || ::geteuid() == 0)
    return std::nullopt;
  return static_cast<size_t>(limit.rlim_cur);
}

class CountedThreads {
public:
  CountedThreads(ThreadCountSource source, const platform::Clock& clock)
      : m_source(std::move(source)), m_clock(clock) {}

  size_t operator()() {
    const std::optional<size_t> allowed = m_source.limit();
    if (!allowed) return SIZE_MAX;
    size_t others;
    {
      std::lock_guard guard(m_mutex);
      const auto now = m_clock.now();
      if (!m_counted || now - *m_counted >= kRecount) {
        m_others = m_source.otherProcessesThreads();
        m_counted = now;
      }
      others = m_others;
    }
    const size_t used = others + m_source.ownThreads + kThreadsKeptFree;
    return *allowed > used ? *allowed - used : 0;
  }

private:
  const ThreadCountSource m_source;
  const platform::Clock& m_clock;
  std::mutex m_mutex;
  std::optional<platform::Clock::time_point> m_counted;
  size_t m_others = 0;
};

}  // namespace

ThreadsForCalls threadsForCallsFrom(ThreadCountSource source, const platform::Clock& clock) {
  return [count = std::make_shared<CountedThreads>(std::move(source), clock)] { return (*count)(); };
}

ThreadsForCalls systemThreadsForCalls() {
  return threadsForCallsFrom({userThreadLimit, [] { return threadsOfOtherProcesses(::getuid()); },
                              threadsOf("/proc/self/status", std::nullopt).value_or(1)},
                             platform::steadyClock());
}

}  // namespace h323
