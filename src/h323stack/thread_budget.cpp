#include "h323stack/thread_budget.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace h323 {

namespace {

/// Threads of the processes whose real user is `uid`, read from each process's status.
size_t threadsOfUser(uid_t uid) {
  DIR* proc = ::opendir("/proc");
  if (!proc) return 0;
  size_t count = 0;
  while (const dirent* entry = ::readdir(proc)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    FILE* status = std::fopen(("/proc/" + std::string(entry->d_name) + "/status").c_str(), "r");
    if (!status) continue;
    char line[256];
    bool ours = false;
    while (std::fgets(line, sizeof line, status)) {
      if (std::strncmp(line, "Uid:", 4) == 0) ours = std::strtoul(line + 4, nullptr, 10) == uid;
      if (std::strncmp(line, "Threads:", 8) == 0) {
        if (ours) count += std::strtoul(line + 8, nullptr, 10);
        break;
      }
    }
    std::fclose(status);
  }
  ::closedir(proc);
  return count;
}

}  // namespace

size_t callsWithinThreadLimit() {
  rlimit limit{};
  // The system does not hold a privileged user to the limit.
  if (::getrlimit(RLIMIT_NPROC, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || ::geteuid() == 0) return SIZE_MAX;
  const size_t used = threadsOfUser(::getuid()) + kThreadsKeptFree;
  const size_t allowed = static_cast<size_t>(limit.rlim_cur);
  return allowed > used ? (allowed - used) / kThreadsPerCall : 0;
}

}  // namespace h323
