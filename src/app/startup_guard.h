// app/startup_guard.h - At most one main instance of the terminal and one standby copy per user session.
//
// Two lock files in the runtime directory stand in for the named mutex and semaphore: the main instance
// holds "CorvaneMutex.lock" for its whole life, the standby copy holds "CorvaneSemaphore.lock" while it
// waits for the main lock. The kernel releases a lock when its process dies, however it dies, so the
// waiting standby takes over at once and nothing has to spin. The descriptors are close-on-exec: a
// spawned copy never inherits a lock. A copy starts its standby only once its terminal is up, so that a
// copy that cannot start (no display, no home directory) leaves no successor to take over and fail in turn.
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
/// and without waiting for it. The copy starts with no signal blocked, whatever the caller blocks, so
/// that a stop signal ends it while it waits. False, with a trace line, when it could not be started.
bool StartStandbyCopy(const std::vector<std::string>& arguments);

class StartupGuard {
public:
  /// `startStandby` starts the standby copy; its failure changes nothing.
  StartupGuard(std::filesystem::path lockDirectory, std::function<bool()> startStandby);

  /// True when this process goes on as the main instance (or as the one set-up copy), false when it must
  /// end. A normal start finding a main instance but no standby becomes the standby: it blocks here until
  /// the main instance's process has ended, then becomes the main instance. A set-up copy (`setupCopy`)
  /// runs only when no instance runs and never starts or becomes a standby.
  bool CheckStartupGuard(bool setupCopy);

  /// The main instance's terminal is up (its window open, or the headless terminal running): starts the
  /// standby copy, once. Nothing for a set-up copy or a process that did not pass the guard.
  void TerminalStarted();

private:
  platform::UniqueFd openLock(const char* name) const;

  std::filesystem::path m_lockDirectory;
  std::function<bool()> m_startStandby;
  platform::UniqueFd m_mainLock;
  bool m_standbyDue = false;
};

}  // namespace app
