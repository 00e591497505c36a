// The device map's lock traces a wait of more than 100 ms with the place that asked, then waits on.
#include "usb/traced_lock.h"

#include "platform/trace.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <thread>

namespace usb {
namespace {

TEST(TracedSemaphoreLock, ALongWaitIsTracedWithItsPlace) {
  std::mutex linesLock;
  std::vector<std::string> lines;
  // The trace level is process-wide, so it is kept here and put back once the capture is removed.
  const int level = platform::trace::level();
  platform::trace::setLevel(2);
  platform::trace::setCapture([&](int, std::string_view line) {
    std::lock_guard lock(linesLock);
    lines.emplace_back(line);
  });
  const auto seen = [&](std::string_view text) {
    std::lock_guard lock(linesLock);
    for (const auto& line : lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  };
  std::timed_mutex mutex;
  mutex.lock();
  // A plain bool is enough: the waiter writes it and the test reads it only after join, which
  // orders the two.
  bool held = false;
  std::thread waiter([&] {
    TracedSemaphoreLock lock(mutex);
    held = true;
  });
  // The mutex stays held until the line is seen; unlocking sooner would let the waiter in without
  // the long wait.
  EXPECT_TRUE(testsupport::waitUntil([&] { return seen("Wait(100): Created:"); }));
  EXPECT_TRUE(seen("traced_lock_test.cpp Page:"));
  mutex.unlock();
  waiter.join();
  platform::trace::setCapture(nullptr);
  platform::trace::setLevel(level);
  EXPECT_TRUE(held);
  EXPECT_TRUE(seen("Waited: Created:"));
  EXPECT_TRUE(mutex.try_lock());  // released again
  mutex.unlock();
}

}  // namespace
}  // namespace usb
