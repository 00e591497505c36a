#include "platform/program_starter.h"

#include "platform/trace.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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
  std::vector<std::string> copies = argv;
  std::vector<char*> pointers;
  for (std::string& argument : copies) pointers.push_back(argument.data());
  pointers.push_back(nullptr);

  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) return false;
  // Its own session: the program outlives a stop of the terminal's process group and gets no signals
  // meant for the terminal.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t child = 0;
  const int result = ::posix_spawn(&child, argv.front().c_str(), nullptr, &attributes, pointers.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (result != 0) {
    CTRACE(2, "Program \"{}\" not started: {}", argv.front(), std::strerror(result));
    return false;
  }
  m_children.push_back(child);
  CTRACE(3, "Program \"{}\" started with {} arguments, process {}", argv.front(), argv.size() - 1, child);
  return true;
}

}  // namespace platform
