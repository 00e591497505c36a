#include "platform/stoppable_thread.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {
namespace {

constexpr std::size_t kStack = 256 * 1024;

/// Where the calling thread's stack lies, and how large it is.
std::pair<void*, std::size_t> currentStack() {
  pthread_attr_t attributes;
  void* address = nullptr;
  std::size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    pthread_attr_getstack(&attributes, &address, &size);
    pthread_attr_destroy(&attributes);
  }
  return {address, size};
}

/// Starts `count` threads that are all alive at once and returns where their stacks were.
std::set<void*> stacksOfThreadsAliveTogether(std::size_t count) {
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t started = 0;
  bool release = false;
  std::set<void*> stacks;
  std::vector<StoppableThread> threads;
  for (std::size_t i = 0; i < count; ++i)
    threads.emplace_back(kStack, [&] {
      std::unique_lock lock(mutex);
      stacks.insert(currentStack().first);
      ++started;
      changed.notify_all();
      changed.wait(lock, [&] { return release; });
    });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return started == count; });
    release = true;
  }
  changed.notify_all();
  threads.clear();
  return stacks;
}

// At least the stack asked for (a sanitizer adds room for its own data), far less than a thread's default.
TEST(StoppableThread, RunsWithTheStackAskedFor) {
  std::size_t size = 0;
  StoppableThread(kStack, [&] { size = currentStack().second; }).join();
  std::size_t defaultSize = 0;
  std::thread([&] { defaultSize = currentStack().second; }).join();
  EXPECT_GE(size, kStack);
  EXPECT_LT(size, defaultSize / 2);
}

// The reason for the class: the C library keeps the stacks of ended threads mapped for the next ones, up to a
// fixed total that a few default-sized stacks fill; the rest it unmaps.
TEST(StoppableThread, EndedThreadsLeaveTheirStacksForTheNextOnes) {
  const std::set<void*> stacks = stacksOfThreadsAliveTogether(32);
  ASSERT_EQ(stacks.size(), 32u);
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::size_t kept = 0;
  for (void* stack : stacks) {
    void* first = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(stack) / page * page);
    kept += msync(first, page, MS_ASYNC) == 0;  // fails with ENOMEM once unmapped
  }
  EXPECT_EQ(kept, 32u);
}

TEST(StoppableThread, DestructionAndReassignmentStopAndJoinTheRunningThread) {
  std::mutex mutex;
  std::condition_variable_any changed;
  int stopped = 0;
  auto waitForStop = [&](std::stop_token stop) {
    std::unique_lock lock(mutex);
    changed.wait(lock, stop, [] { return false; });
    ++stopped;
  };
  {
    StoppableThread thread(kStack, waitForStop);
    EXPECT_TRUE(thread.joinable());
    thread = StoppableThread(kStack, waitForStop);
    EXPECT_EQ(stopped, 1);  // the first was stopped and joined by the assignment
  }
  EXPECT_EQ(stopped, 2);

  StoppableThread moved;
  EXPECT_FALSE(moved.joinable());
  {
    StoppableThread thread(kStack, waitForStop);
    moved = std::move(thread);
    EXPECT_FALSE(thread.joinable());
  }
  EXPECT_EQ(stopped, 2);  // the moved-from object left the thread to its new owner
  moved.requestStop();
  moved.join();
  EXPECT_EQ(stopped, 3);
  EXPECT_FALSE(moved.joinable());
}

TEST(StoppableThread, RefusedThreadThrowsAsStdThreadDoes) {
  EXPECT_THROW(StoppableThread(std::size_t{1} << 62, [] {}), std::system_error);  // a stack no memory can hold
  StoppableThread thread;
  EXPECT_THROW(thread.join(), std::system_error);
}

}  // namespace
}  // namespace platform
