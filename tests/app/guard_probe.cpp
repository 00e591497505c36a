// A stand-in for the terminal's start: it runs the start-up guard with its own command line and reports to
// the file named by $CORVANE_GUARD_REPORT, one line each: "<pid> start", then "<pid> main", "<pid> setup",
// "<pid> refused" or "<pid> failed". A copy fails to start, as a terminal without a display does, while the
// file named by $CORVANE_GUARD_BROKEN exists. Like the terminal, a running copy blocks its stop signals
// and then tells the guard that it is up; it waits for an unblocked signal, at most 120 s.
#include "app/command_line.h"
#include "app/startup_guard.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

void report(const char* what) {
  const char* path = std::getenv("CORVANE_GUARD_REPORT");
  if (path == nullptr) return;
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string line = std::to_string(::getpid()) + " " + what + "\n";
  (void)!::write(fd, line.data(), line.size());
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  report("start");
  const app::StartFlags flags = app::ParseCommandLine(app::JoinArguments(argc, argv));
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  app::StartupGuard guard(app::GuardLockDirectory(), [&] { return app::StartStandbyCopy(arguments); });
  if (!guard.CheckStartupGuard(flags.setupMode)) {
    report("refused");
    return 3;
  }
  if (const char* broken = std::getenv("CORVANE_GUARD_BROKEN"); broken != nullptr && ::access(broken, F_OK) == 0) {
    report("failed");
    return 4;
  }
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  ::pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  guard.TerminalStarted();
  report(flags.setupMode ? "setup" : "main");
  ::alarm(120);
  ::pause();
  return 0;
}
