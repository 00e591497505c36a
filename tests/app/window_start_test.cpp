// The program whose window cannot open, on a display that nothing serves, ends with exit code 1 and one
// trace line that says why, and starts no standby copy: such a copy would take over at once and fail in
// turn, again and again.
#include "support/temp_directory.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

/// The child's exit code when it cannot have a network namespace of its own.
constexpr int kNoNamespace = 77;

/// Whether some process holds the lock file `path`; false when it does not exist.
bool isHeld(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

TEST(WindowStart, ProgramWithoutADisplayEndsSayingWhyAndLeavesNoStandby) {
  const testsupport::TempDirectory dir("corvane-window-start");
  ASSERT_FALSE(dir.path.empty());
  int output[2];
  ASSERT_EQ(::pipe(output), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setpgid(0, 0);
    ::dup2(output[1], STDOUT_FILENO);
    ::dup2(output[1], STDERR_FILENO);
    ::close(output[0]);
    ::close(output[1]);
    ::setenv("CORVANE_HOME", (dir.path / "home").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", dir.path.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // An X display over TCP in an empty network namespace: nothing can answer there.
    ::setenv("DISPLAY", "127.0.0.1:0", 1);
    if (::unshare(CLONE_NEWNET) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) ::_exit(kNoNamespace);
    ::execl(CORVANE_PROGRAM, CORVANE_PROGRAM, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::setpgid(child, child);
  ::close(output[1]);
  int status = 0;
  const bool ended =
      testsupport::waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, std::chrono::seconds(30));
  // Whatever the program left in its group (a standby copy) ends here, which also ends the output.
  ::kill(-child, SIGKILL);
  if (!ended) ::waitpid(child, &status, 0);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = ::read(output[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  ::close(output[0]);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kNoNamespace) GTEST_SKIP() << "no network namespace available";

  ASSERT_TRUE(ended) << text;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status << "\n" << text;
  EXPECT_NE(text.find("Corvane cannot start: its window cannot open: "), std::string::npos) << text;
  EXPECT_EQ(text.find("Standby copy started"), std::string::npos) << text;
  EXPECT_FALSE(isHeld((dir.path / "corvane" / "CorvaneSemaphore.lock").string())) << "a standby copy waits";
}

}  // namespace
