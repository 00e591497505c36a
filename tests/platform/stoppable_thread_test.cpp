#include "platform/stoppable_thread.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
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

// The reason for the class: threads that start after others ended take their stacks instead of new ones.
TEST(StoppableThread, ThreadsStartingAfterOthersEndedReuseTheirStacks) {
  const std::set<void*> first = stacksOfThreadsAliveTogether(32);
  ASSERT_EQ(first.size(), 32u);
  std::size_t reused = 0;
  for (void* stack : stacksOfThreadsAliveTogether(32)) reused += first.count(stack);
  EXPECT_EQ(reused, 32u);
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
