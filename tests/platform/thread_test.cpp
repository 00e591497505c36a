/*
 * Exercises Thread from its suspended start through resume, cancel, abandon and priority changes,
 * then checks what a refused priority leaves in the trace and in a log file. Thread bodies write
 * to locals of the test, which reads the results after waiting for the thread or cancelling it.
 * The last test starts a separate program for each trace level and reads the log it leaves.
 */
#include "platform/thread.h"

#include "platform/event.h"
#include "platform/trace.h"

#include "support/temp_directory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace platform {
namespace {

using namespace std::chrono_literals;

TEST(Thread, BodyWaitsForResumeAndRunsWithItsOwnId) {
  std::atomic<bool> ran{false};
  // Plain variables suffice here because they are read only after the wait has succeeded; `ran` is
  // atomic because it is also read before the resume.
  ThreadId seen = 0;
  std::string name;
  Thread thread("worker", [&] {
    seen = currentThreadId();
    name = trace::threadName();
    ran = true;
  });
  EXPECT_TRUE(thread.isSuspended());
  EXPECT_FALSE(ran);
  thread.resume();
  ASSERT_TRUE(thread.waitForTermination(10s));
  EXPECT_TRUE(ran);
  EXPECT_EQ(seen, thread.id());
  EXPECT_EQ(name, "worker");
  EXPECT_TRUE(thread.isTerminated());
}

TEST(Thread, SuspendedThreadIsCancelledWithoutRunning) {
  bool ran = false;
  {
    Thread thread("never", [&] { ran = true; });
    EXPECT_TRUE(thread.cancelIfSuspended());
    EXPECT_TRUE(thread.isTerminated());
    // Nothing is left to cancel, so the second call reports false.
    EXPECT_FALSE(thread.cancelIfSuspended());
  }
  { Thread dropped("dropped", [&] { ran = true; }); }
  EXPECT_FALSE(ran);
}

TEST(Thread, AbandonedThreadKeepsItsObjectUntilItEnds) {
  Event release;
  auto object = std::make_shared<int>(42);
  std::weak_ptr<int> watch = object;
  {
    auto thread = std::make_unique<Thread>("stuck", [&release] { release.wait(60s); });
    thread->resume();
    // The body blocks for up to 60 s, so a 20 ms wait has to time out and the thread is still
    // running when it is abandoned.
    EXPECT_FALSE(thread->waitForTermination(20ms));
    EXPECT_TRUE(thread->abandon(object));
  }
  // With the test's own reference gone, only the one handed to abandon() can keep the object
  // alive.
  object.reset();
  EXPECT_FALSE(watch.expired());
  release.set();
  // The Thread object is gone and cannot be waited on, so this polls up to 1000 times 10 ms, about
  // 10 s.
  for (int i = 0; i < 1000 && !watch.expired(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(watch.expired());
}

TEST(Thread, RefusedPriorityIsTracedNotFatal) {
  std::vector<std::string> lines;
  std::mutex mutex;
  trace::setCapture([&](int, std::string_view line) {
    std::lock_guard lock(mutex);
    lines.emplace_back(line);
  });
  const int oldLevel = trace::level();
  trace::setLevel(5);
  Event done;
  Thread thread("prio", [&] { done.wait(10s); });
  EXPECT_TRUE(thread.setPriority(ThreadPriority::Lowest));
  const bool critical = thread.setPriority(ThreadPriority::TimeCritical);
  const bool normal = thread.setPriority(ThreadPriority::Normal);
  thread.resume();
  done.set();
  EXPECT_TRUE(thread.waitForTermination(10s));
  trace::setLevel(oldLevel);
  // The callback refers to `lines` and `mutex`, so it is removed before they go out of scope.
  trace::setCapture(nullptr);
  // Without the privilege to raise priority both requests are refused and each leaves a trace line.
  std::lock_guard lock(mutex);
  // Both refused gives 2 lines, both granted 0; a line from the Lowest request would break the
  // count.
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(!critical) + static_cast<std::size_t>(!normal));
}

// Where the system allows no real-time priority, the daily log says so once, whatever the trace level:
// the default level (1) and tracing switched off (0) included.
TEST(Thread, RealTimeRefusalIsWrittenOnceInTheDailyLogAtEveryLevel) {
  testsupport::TempDirectory dir("real-time-refusal");
  ASSERT_FALSE(dir.path.empty());
  for (const char* level : {"0", "1", "5"}) {
    SCOPED_TRACE(level);
    const std::string log = (dir.path / (std::string(level) + ".txt")).string();
    char* argv[] = {const_cast<char*>(REAL_TIME_REFUSAL_CHILD), const_cast<char*>(log.c_str()),
                    const_cast<char*>(level), nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, REAL_TIME_REFUSAL_CHILD, nullptr, nullptr, argv, environ), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Exit code 3 skips the whole test, leaving the remaining levels unrun.
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "this system grants real-time priority without a limit";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(log);
    std::size_t said = 0;
    for (std::string line; std::getline(in, line);)
      said += line.find("real-time priority refused by the system") != std::string::npos ? 1 : 0;
    // A log that cannot be opened yields no lines, so the count stays 0 and this fails.
    EXPECT_EQ(said, 1u);
  }
}

}  // namespace
}  // namespace platform
