#include "platform/thread.h"

#include "platform/event.h"
#include "platform/trace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
namespace {

using namespace std::chrono_literals;

TEST(Thread, BodyWaitsForResumeAndRunsWithItsOwnId) {
  std::atomic<bool> ran{false};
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
    EXPECT_FALSE(thread->waitForTermination(20ms));
    EXPECT_TRUE(thread->abandon(object));
  }
  object.reset();
  EXPECT_FALSE(watch.expired());
  release.set();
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
  trace::setCapture(nullptr);
  // Without the privilege to raise priority both requests are refused and each leaves a trace line.
  std::lock_guard lock(mutex);
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(!critical) + static_cast<std::size_t>(!normal));
}

}  // namespace
}  // namespace platform
