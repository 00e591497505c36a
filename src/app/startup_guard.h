// app/startup_guard.h - At most one main instance of the terminal and one standby copy per user session.
//
// Two lock files in the runtime directory stand in for the named mutex and semaphore: the main instance
// holds "CorvaneMutex.lock" for its whole life, the standby copy holds "CorvaneSemaphore.lock" while it
// waits for the main lock. The kernel releases a lock when its process dies, however it dies, so the
// waiting standby takes over at once and nothing has to spin. The descriptors are close-on-exec: a
// spawned copy never inherits a lock.
#pragma once

#include "platform/unique_fd.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace app {

/// $XDG_RUNTIME_DIR/corvane, else /tmp/corvane-<uid>.
std::filesystem::path GuardLockDirectory();

/// Starts the program itself (/proc/self/exe) with `arguments` after the program name, without a shell
/// and without waiting for it. False, with a trace line, when it could not be started.
bool StartStandbyCopy(const std::vector<std::string>& arguments);

class StartupGuard {
public:
  /// `startStandby` starts the standby copy; its failure changes nothing.
  StartupGuard(std::filesystem::path lockDirectory, std::function<bool()> startStandby);

  /// True when this process goes on as the main instance (or as the one set-up copy), false when it must
  /// end. A normal start finding a main instance but no standby becomes the standby: it blocks here until
  /// the main instance's process has ended, then becomes the main instance and starts a new standby.
  /// A set-up copy (`setupCopy`) runs only when no instance runs and never starts or becomes a standby.
  bool CheckStartupGuard(bool setupCopy);

private:
  platform::UniqueFd openLock(const char* name) const;

  std::filesystem::path m_lockDirectory;
  std::function<bool()> m_startStandby;
  platform::UniqueFd m_mainLock;
};

}  // namespace app
