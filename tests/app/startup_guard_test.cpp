// The command line's two flags, and the start-up guard: in one process with guard objects, and with real
// processes, of which the test kills only those that its own probe and the probe's standby copies started.
#include "app/command_line.h"
#include "app/startup_guard.h"

#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST(CommandLine, PiecesAreSplitTrimmedAndComparedInLowerCase) {
  struct Case {
    const char* text;
    app::StartFlags flags;
  };
  const Case cases[] = {
      {"", {false, false}},
      {"/REG", {true, false}},
      {"/ reg ", {true, false}},
      {"reg", {true, false}},
      {"/hide", {true, true}},
      {"/x/Reg//", {true, false}},
      {"/regx/re g", {false, false}},
      {"/HIDE /reg", {true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(app::ParseCommandLine(c.text), c.flags);
  }
  const char* argv[] = {"corvane", "/ reg", "/x"};
  EXPECT_EQ(app::JoinArguments(3, argv), "/ reg /x");
}

class StartupGuardTest : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/corvane-guard-XXXXXX";
    dir = ::mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir); }

  /// Whether some process or guard holds the lock file; false when the file does not exist yet.
  bool isHeld(const char* name) const {
    const int fd = ::open((dir / "corvane" / name).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
  }

  fs::path dir;
};

TEST_F(StartupGuardTest, MainStandbyAndRefusedCopiesInOneProcess) {
  std::atomic<int> standbysStarted{0};
  auto startStandby = [&] {
    ++standbysStarted;
    return true;
  };
  auto main = std::make_unique<app::StartupGuard>(dir / "corvane", startStandby);
  ASSERT_TRUE(main->CheckStartupGuard(false));
  EXPECT_EQ(standbysStarted, 0) << "no standby copy before the terminal is up";
  main->TerminalStarted();
  main->TerminalStarted();
  EXPECT_EQ(standbysStarted, 1) << "one standby copy once the terminal is up";

  app::StartupGuard setupCopy(dir / "corvane", startStandby);
  EXPECT_FALSE(setupCopy.CheckStartupGuard(true)) << "a set-up copy ends while an instance runs";

  std::atomic<int> standbyResult{-1};
  app::StartupGuard standbyGuard(dir / "corvane", startStandby);
  std::thread standby([&] { standbyResult = standbyGuard.CheckStartupGuard(false) ? 1 : 0; });
  ASSERT_TRUE(testsupport::waitUntil([&] { return isHeld("CorvaneSemaphore.lock"); }));
  EXPECT_EQ(standbyResult, -1) << "the standby copy waits";

  app::StartupGuard third(dir / "corvane", startStandby);
  EXPECT_FALSE(third.CheckStartupGuard(false));
  third.TerminalStarted();
  EXPECT_EQ(standbysStarted, 1) << "a refused copy starts nothing";

  main.reset();  // the main instance's process ends
  standby.join();
  EXPECT_EQ(standbyResult, 1);
  EXPECT_FALSE(isHeld("CorvaneSemaphore.lock"));
  EXPECT_EQ(standbysStarted, 1) << "the copy that took over starts no standby while its terminal may still fail";
  standbyGuard.TerminalStarted();
  EXPECT_EQ(standbysStarted, 2) << "the new main instance starts a new standby copy once its terminal is up";
}

TEST_F(StartupGuardTest, SetupCopyAloneStartsNoStandby) {
  int standbysStarted = 0;
  app::StartupGuard setupCopy(dir / "corvane", [&] {
    ++standbysStarted;
    return true;
  });
  EXPECT_TRUE(setupCopy.CheckStartupGuard(true));
  setupCopy.TerminalStarted();
  EXPECT_EQ(standbysStarted, 0);
  app::StartupGuard secondSetup(dir / "corvane", [] { return true; });
  EXPECT_FALSE(secondSetup.CheckStartupGuard(true));
}

class GuardProcessTest : public StartupGuardTest {
protected:
  // A killed main instance makes its standby the main one, which starts a new standby at once; killing the
  // reported processes one by one can miss that newcomer, which would then go on taking over for ever. Each probe
  // therefore leads a process group of its own that its standby copies inherit, and every group is killed
  // until nothing of it is left.
  void TearDown() override {
    for (const pid_t group : groups) ::kill(-group, SIGKILL);
    for (const pid_t child : children) ::waitpid(child, nullptr, 0);
    for (const pid_t group : groups) {
      EXPECT_TRUE(testsupport::waitUntil([&] { return ::kill(-group, SIGKILL) != 0 && errno == ESRCH; }))
          << "a probe of group " << group << " outlived the test";
    }
    StartupGuardTest::TearDown();
  }

  pid_t startProbe(const char* argument = nullptr) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::setpgid(0, 0);
      // The probes must not hold the test runner's output open after the test.
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
      ::setenv("CORVANE_GUARD_REPORT", (dir / "report").c_str(), 1);
      ::setenv("CORVANE_GUARD_BROKEN", brokenFlag().c_str(), 1);
      ::execl(CORVANE_GUARD_PROBE, CORVANE_GUARD_PROBE, argument, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::setpgid(child, child);  // also here, so the group exists before the test can kill it
    children.push_back(child);
    groups.push_back(child);
    return child;
  }
  /// While this file exists, a probe fails to start as a terminal without a display does.
  fs::path brokenFlag() const { return dir / "broken"; }
  /// Whether some process of the group still runs.
  static bool groupRuns(pid_t group) { return ::kill(-group, 0) == 0 || errno != ESRCH; }
  int exitCode(pid_t child) {
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    std::erase(children, child);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  /// The last role each reporting process gave.
  std::map<pid_t, std::string> readReport() const {
    std::map<pid_t, std::string> roles;
    std::ifstream in(dir / "report");
    pid_t pid = 0;
    std::string role;
    while (in >> pid >> role) roles[pid] = role;
    return roles;
  }
  std::vector<pid_t> withRole(const std::string& role) const {
    std::vector<pid_t> pids;
    for (const auto& [pid, r] : readReport())
      if (r == role) pids.push_back(pid);
    return pids;
  }

  std::vector<pid_t> children;
  std::vector<pid_t> groups;
};

TEST_F(GuardProcessTest, StandbyTakesOverWhenTheMainProcessIsKilled) {
  const pid_t first = startProbe();
  // The first start is the main instance and its standby copy waits, having reported only its start.
  ASSERT_TRUE(testsupport::waitUntil([&] {
    return withRole("main") == std::vector<pid_t>{first} && withRole("start").size() == 1 &&
           isHeld("CorvaneSemaphore.lock");
  }));
  const pid_t standby = withRole("start").front();

  const pid_t third = startProbe();
  EXPECT_EQ(exitCode(third), 3);
  EXPECT_EQ(readReport()[third], "refused");

  const pid_t setupCopy = startProbe("/reg");
  EXPECT_EQ(exitCode(setupCopy), 3);

  ASSERT_EQ(::kill(first, SIGKILL), 0);
  exitCode(first);
  ASSERT_TRUE(testsupport::waitUntil([&] {
    return readReport()[standby] == "main" && withRole("start").size() == 1 && isHeld("CorvaneSemaphore.lock");
  })) << "the standby became the main instance and started a new standby";
  EXPECT_NE(withRole("start").front(), standby);
}

// The fault this guards against: when the display goes away with the main instance, each copy that took
// over started a new standby at once and then failed, for ever. Now the copy that cannot start ends alone.
TEST_F(GuardProcessTest, TakeoverCopyThatCannotStartLeavesNoSuccessor) {
  const pid_t first = startProbe();
  ASSERT_TRUE(testsupport::waitUntil([&] { return withRole("start").size() == 1 && isHeld("CorvaneSemaphore.lock"); }));
  const pid_t standby = withRole("start").front();
  std::ofstream(brokenFlag()).put('x');

  ASSERT_EQ(::kill(first, SIGKILL), 0);
  exitCode(first);
  EXPECT_TRUE(testsupport::waitUntil([&] { return !groupRuns(first); })) << "a copy keeps running or respawning";
  EXPECT_EQ(readReport(), (std::map<pid_t, std::string>{{first, "main"}, {standby, "failed"}}));
  EXPECT_FALSE(isHeld("CorvaneMutex.lock"));
  EXPECT_FALSE(isHeld("CorvaneSemaphore.lock"));
}

// The terminal blocks SIGINT and SIGTERM for its threads before it starts its standby copy; the copy must
// still end on them while it waits, as scripts and service managers stop it that way.
TEST_F(GuardProcessTest, WaitingStandbyEndsOnAStopSignal) {
  const pid_t first = startProbe();
  ASSERT_TRUE(testsupport::waitUntil([&] {
    return withRole("main") == std::vector<pid_t>{first} && withRole("start").size() == 1 &&
           isHeld("CorvaneSemaphore.lock");
  }));
  const pid_t standby = withRole("start").front();
  ASSERT_EQ(::kill(standby, SIGTERM), 0);
  EXPECT_TRUE(testsupport::waitUntil([&] { return !isHeld("CorvaneSemaphore.lock"); }));
  EXPECT_EQ(readReport()[standby], "start") << "the standby ended without taking over";
}

}  // namespace
