// Running an external program: its first output line, arguments passed as they are, the kill at the
// limit and the reaping of every child.
#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <sys/wait.h>

namespace platform {
namespace {

using namespace std::chrono_literals;

bool NoChildLeft() { return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

TEST(RunProgram, FirstLineAndExitStatus) {
  const ProgramRun run = RunProgram({"sh", "-c", "printf '%s\\r\\n%s\\n' -12 second; exit 3"}, 3000ms);
  EXPECT_EQ(run.outcome, ProgramRun::Outcome::Finished);
  EXPECT_EQ(run.exitStatus, 3);
  EXPECT_EQ(run.firstLine, "-12");
  EXPECT_TRUE(NoChildLeft());
}

TEST(RunProgram, ArgumentsAreNotInterpreted) {
  const std::string odd = "a b; echo no $(id) `id` | & > '\" *";
  const ProgramRun run = RunProgram({"printf", "%s", odd}, 3000ms);
  EXPECT_EQ(run.firstLine, odd);
}

TEST(RunProgram, KilledAtTheLimitAndReaped) {
  const auto started = std::chrono::steady_clock::now();
  const ProgramRun run = RunProgram({"sleep", "5"}, 300ms);
  EXPECT_EQ(run.outcome, ProgramRun::Outcome::TimedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  EXPECT_TRUE(NoChildLeft());
}

// The program's own children may keep the output open: the run ends with the program itself.
TEST(RunProgram, EndsWithTheProgramNotItsChildren) {
  const auto started = std::chrono::steady_clock::now();
  const ProgramRun run = RunProgram({"sh", "-c", "echo 7; sleep 5 & exit 0"}, 3000ms);
  EXPECT_EQ(run.outcome, ProgramRun::Outcome::Finished);
  EXPECT_EQ(run.firstLine, "7");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

TEST(RunProgram, MissingProgram) {
  EXPECT_EQ(RunProgram({"/nonexistent/program"}, 1000ms).outcome, ProgramRun::Outcome::NotStarted);
  EXPECT_EQ(RunProgram({}, 1000ms).outcome, ProgramRun::Outcome::NotStarted);
  EXPECT_TRUE(NoChildLeft());
}

}  // namespace
}  // namespace platform
