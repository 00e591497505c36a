// The visibility time-out of a page dialog on a manual clock.
#include "ui/dialogs/visibility_timer.h"

#include "platform/clock.h"

#include <gtest/gtest.h>

#include <atomic>

namespace ui {
namespace {

using namespace std::chrono_literals;

// The timer holds on to the store, the timer service and a callback that counts in `timeOuts`, so
// it is declared last: it is built after them and destroyed before them.
class VisibilityTimerTest : public ::testing::Test {
protected:
  void advance(platform::Clock::duration d) {
    clock.advance(d);
    timers.settle();
  }

  platform::ManualClock clock;
  platform::TimerService timers{clock};
  platform::ConfigStore store;
  std::atomic<int> timeOuts{0};
  VisibilityTimer timer{store, timers, [this] { ++timeOuts; }};
};

TEST_F(VisibilityTimerTest, ATimeOutOfZeroNeverFires) {
  // The store has no "CloseWindowTimeOut" here, which reads as zero, so Restart() starts nothing.
  timer.Restart();
  EXPECT_FALSE(timer.IsRunning());
  advance(1h);
  EXPECT_EQ(timeOuts, 0);
}

TEST_F(VisibilityTimerTest, EveryUsePostponesTheTimeOutWhichIsReadAtEachRestart) {
  store.setInteger("EndPointParameters", "CloseWindowTimeOut", 10);
  timer.Restart();
  advance(9s);
  timer.Restart();
  // 18 s since the first start but only 9 s since the second, so one more second completes the 10.
  advance(9s);
  EXPECT_EQ(timeOuts, 0);
  advance(1s);
  EXPECT_EQ(timeOuts, 1);

  store.setInteger("EndPointParameters", "CloseWindowTimeOut", 2);
  timer.Restart();
  advance(2s);
  EXPECT_EQ(timeOuts, 2);
}

TEST_F(VisibilityTimerTest, KeepingVisibleStopsItAndLettingGoDoesNotStartIt) {
  store.setInteger("EndPointParameters", "CloseWindowTimeOut", 5);
  timer.Restart();
  timer.SetKeepVisible(true);
  EXPECT_FALSE(timer.IsRunning());
  // While the dialog is kept visible a restart has no effect, so 10 s pass without a time-out of 5
  // s.
  timer.Restart();
  advance(10s);
  EXPECT_EQ(timeOuts, 0);
  timer.SetKeepVisible(false);
  EXPECT_FALSE(timer.IsRunning());
  timer.Restart();
  advance(5s);
  EXPECT_EQ(timeOuts, 1);
}

}  // namespace
}  // namespace ui
