#include "platform/program_starter.h"

#include "platform/trace.h"
#include "platform/unblocked_spawn.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {
namespace {

/// Why `path` may not be started; empty when it may.
std::string RefusalOf(const std::string& path) {
  if (path.empty() || path.front() != '/') return "not an absolute path";
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) return std::strerror(errno);
  if (!S_ISREG(info.st_mode)) return "not a regular file";
  if (::access(path.c_str(), X_OK) != 0) return "not executable";
  return {};
}

}  // namespace

SpawnProgramStarter::~SpawnProgramStarter() { reapEnded(); }

void SpawnProgramStarter::reapEnded() {
  std::erase_if(m_children, [](pid_t child) {
    int status = 0;
    const pid_t result = ::waitpid(child, &status, WNOHANG);
    return result == child || (result < 0 && errno == ECHILD);
  });
}

bool SpawnProgramStarter::Start(const std::vector<std::string>& argv) {
  reapEnded();
  if (argv.empty()) return false;
  const std::string refusal = RefusalOf(argv.front());
  if (!refusal.empty()) {
    CTRACE(2, "Program \"{}\" not started: {}", argv.front(), refusal);
    return false;
  }
  // Its own session: the program outlives a stop of the terminal's process group and gets no signals meant
  // for the terminal; it keeps none of the terminal's sockets, which would otherwise outlive the terminal.
  pid_t child = 0;
  const int result = SpawnUnblocked(argv.front(), argv, {.ownSession = true, .closeInherited = true}, child);
  if (result != 0) {
    CTRACE(2, "Program \"{}\" not started: {}", argv.front(), std::strerror(result));
    return false;
  }
  m_children.push_back(child);
  CTRACE(3, "Program \"{}\" started with {} arguments, process {}", argv.front(), argv.size() - 1, child);
  return true;
}

}  // namespace platform
