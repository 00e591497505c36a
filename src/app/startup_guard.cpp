/*
 * Decides through two flock files whether this process goes on, waits as the successor or ends. A
 * start tries the main lock first; if that is taken, a normal start tries the standby lock and,
 * holding it, blocks on the main lock. The main lock lives in the descriptor m_mainLock, so the
 * guard object must outlive the work it protects. TerminalStarted acts only after a
 * CheckStartupGuard that returned true, through the flag m_standbyDue.
 */
#include "app/startup_guard.h"

#include "platform/trace.h"
#include "platform/unblocked_spawn.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace app {

namespace {

constexpr const char* kMainLockName = "CorvaneMutex.lock";
constexpr const char* kStandbyLockName = "CorvaneSemaphore.lock";

bool tryLock(const platform::UniqueFd& fd) { return ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0; }

bool waitLock(const platform::UniqueFd& fd) {
  // A handled signal interrupts flock with EINTR, which says nothing about the lock, so the wait
  // goes on; any other error ends it.
  while (::flock(fd.get(), LOCK_EX) != 0)
    if (errno != EINTR) return false;
  return true;
}

}  // namespace

std::filesystem::path GuardLockDirectory() {
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir != nullptr && *dir != '\0')
    return std::filesystem::path(dir) / "corvane";
  return "/tmp/corvane-" + std::to_string(::getuid());
}

bool StartStandbyCopy(const std::vector<std::string>& arguments) {
  const std::string program = "/proc/self/exe";
  // The copy's own name is the program's path, so that it reads as the terminal in process lists.
  std::error_code error;
  std::string name = std::filesystem::read_symlink(program, error).string();
  // With an error_code, read_symlink gives an empty path on failure instead of throwing. Only
  // argv[0] changes with it; the program started stays /proc/self/exe.
  if (name.empty()) name = program;
  std::vector<std::string> argv{name};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // Started with no signal blocked: a SIGTERM must stop the waiting copy, not only after it has taken over.
  pid_t child = 0;
  const int result = platform::SpawnUnblocked(program, argv, {}, child);
  if (result != 0) {
    CTRACE(1, "The standby copy could not be started: {}", std::strerror(result));
    return false;
  }
  CTRACE(3, "Standby copy started, process {}", child);
  return true;
}

StartupGuard::StartupGuard(std::filesystem::path lockDirectory, std::function<bool()> startStandby)
    : m_lockDirectory(std::move(lockDirectory)), m_startStandby(std::move(startStandby)) {}

platform::UniqueFd StartupGuard::openLock(const char* name) const {
  std::error_code error;
  // Errors of this and the next call are not looked at: a directory that cannot be used shows up
  // as the failed open below.
  std::filesystem::create_directories(m_lockDirectory, error);
  std::filesystem::permissions(m_lockDirectory, std::filesystem::perms::owner_all, error);
  const std::string path = (m_lockDirectory / name).string();
  platform::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!fd) CTRACE(1, "Start-up guard: cannot open {}: {}", path, std::strerror(errno));
  return fd;
}

bool StartupGuard::CheckStartupGuard(bool setupCopy) {
  m_mainLock = openLock(kMainLockName);
  if (!m_mainLock) return false;
  if (tryLock(m_mainLock)) {
    CTRACE(3, "Start-up guard: this process is the {}", setupCopy ? "set-up copy" : "main instance");
    m_standbyDue = !setupCopy;
    return true;
  }
  if (setupCopy) {
    CTRACE(3, "Start-up guard: another instance runs; the set-up copy ends");
    return false;
  }
  platform::UniqueFd standbyLock = openLock(kStandbyLockName);
  // A standby lock that cannot be opened counts like one that is taken: this copy ends rather than
  // wait unregistered.
  if (!standbyLock || !tryLock(standbyLock)) {
    CTRACE(3, "Start-up guard: a main instance and its standby copy run; this copy ends");
    return false;
  }
  CTRACE(3, "Start-up guard: standby copy waiting for the main instance to end");
  if (!waitLock(m_mainLock)) return false;
  // Freed before the takeover is reported, so that the successor this process starts later can
  // take it. Kept, it would make that copy find both locks taken and end.
  standbyLock.reset();
  // The beep of the takeover.
  CTRACE(1, "Start-up guard: the main instance ended; the standby copy takes over (beep 1000 Hz, 25 ms)");
  m_standbyDue = true;
  return true;
}

void StartupGuard::TerminalStarted() {
  if (!std::exchange(m_standbyDue, false)) return;
  m_startStandby();
}

}  // namespace app
