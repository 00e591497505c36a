// A stop by SIGTERM right after a setting change leaves the change in the settings file.
#include "app/terminal_process.h"

#include "foundation/radiostation_accessors.h"
#include "platform/config_store.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

/// The child's exit code when it cannot have a network namespace of its own.
constexpr int kNoNamespace = 77;

class TerminalStopTest : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/corvane-app-XXXXXX";
    home = ::mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(home); }

  // Waits for the child's exit; its status.
  static int finish(pid_t child) {
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    return status;
  }

  fs::path home;
};

// The terminal runs in a child process; once it is up it changes a station's frequency through the
// settings accessor, then the test stops it with SIGTERM before the flush delay has passed.
TEST_F(TerminalStopTest, SettingChangedJustBeforeSigtermReachesTheFile) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    ::setenv("CORVANE_HOME", home.c_str(), 1);
    ::_exit(app::RunTerminal([fd = ready[1]] {
      platform::settingsStore().setString("Radiostations", "101", "Станция 101,1,1,0.0.0.0,,");
      foundation::Radiostation_SetFreq("101", 145.5f);
      (void)!::write(fd, "r", 1);
    }));
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(::kill(child, SIGTERM), 0);
  const int status = finish(child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  platform::ConfigStore saved(home / "corvane.ini");
  EXPECT_DOUBLE_EQ(saved.getReal("RunTime\\RadiostationsFrequency", "101", 0.0), 145.5);
}

// The program itself (as a set-up copy) ends in order, with exit code 0, on either stop signal.
TEST_F(TerminalStopTest, ProgramStopsInOrderOnStopSignals) {
  for (const int stopSignal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(stopSignal);
    int output[2];
    ASSERT_EQ(::pipe(output), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::dup2(output[1], STDERR_FILENO);
      ::close(output[0]);
      ::close(output[1]);
      ::setenv("CORVANE_HOME", home.c_str(), 1);
      ::setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);  // the program shows its window where it is built with one
      // With its window the terminal opens its H.323 listener and its broadcast socket: a network namespace
      // of its own keeps them off the host's ports and network.
      if (::unshare(CLONE_NEWNET) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) ::_exit(kNoNamespace);
      // A set-up copy starts no standby copy that would outlive the test.
      ::execl(CORVANE_PROGRAM, CORVANE_PROGRAM, "/reg", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(output[1]);
    std::string text;
    char buffer[256];
    while (text.find("Corvane started") == std::string::npos) {
      const ssize_t n = ::read(output[0], buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
    if (text.find("Corvane started") == std::string::npos) {
      ::close(output[0]);
      const int status = finish(child);
      if (WIFEXITED(status) && WEXITSTATUS(status) == kNoNamespace) GTEST_SKIP() << "no network namespace available";
      FAIL() << text;
    }
    ASSERT_EQ(::kill(child, stopSignal), 0);
    for (ssize_t n; (n = ::read(output[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    ::close(output[0]);
    const int status = finish(child);
    ASSERT_TRUE(WIFEXITED(status)) << text;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(text.find("Corvane stopped"), std::string::npos) << text;
  }
}

}  // namespace
