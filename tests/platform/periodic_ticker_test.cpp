/*
 * Runs a periodic callback on a short interval and uses an event to wait for a given number of
 * ticks.
 */
#include "platform/periodic_ticker.h"

#include "platform/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace platform {
namespace {

using namespace std::chrono_literals;

TEST(PeriodicTicker, TicksRepeatedlyAndStops) {
  std::atomic<int> ticks{0};
  Event enough;
  PeriodicTicker ticker("ticker", 2ms, [&] {
    if (++ticks == 5) enough.set();
  });
  EXPECT_TRUE(enough.wait(10s));
  ticker.stop();
  // Read after stop, so a tick during the next 20 ms, ten periods, would change the count.
  const int atStop = ticks;
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(ticks, atStop);
}

TEST(PeriodicTicker, ATickThatThrowsIsDroppedAndTheTickingGoesOn) {
  std::atomic<int> ticks{0};
  Event enough;
  PeriodicTicker ticker("ticker", 2ms, [&] {
    // Only the first tick throws, so reaching the third shows that ticking went on.
    if (++ticks == 3) enough.set();
    if (ticks == 1) throw std::runtime_error("tick failed");
  });
  EXPECT_TRUE(enough.wait(10s));
  ticker.stop();
}

}  // namespace
}  // namespace platform
