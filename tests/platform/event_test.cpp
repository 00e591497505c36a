#include "platform/event.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace platform {
namespace {

using namespace std::chrono_literals;

// A waiter that destroys the event as soon as it wakes must not race the setter's notify (the thread
// sanitizer reports the race when set() touches the event after releasing its lock).
TEST(Event, WaiterMayDestroyTheEventOnceWoken) {
  for (int round = 0; round < 200; ++round) {
    auto event = std::make_unique<Event>();
    Event* raw = event.get();
    std::thread waiter([owned = std::move(event)]() mutable {
      EXPECT_TRUE(owned->wait(20s));
      owned.reset();
    });
    raw->set();
    waiter.join();
  }
}

}  // namespace
}  // namespace platform
