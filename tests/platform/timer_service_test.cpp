#include "platform/timer_service.h"

#include "platform/event.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <vector>

namespace platform {
namespace {

using namespace std::chrono_literals;

class TimerServiceTest : public ::testing::Test {
protected:
  // Moves virtual time and waits until the notifiers due by then have run.
  void advance(Clock::duration d) {
    clock.advance(d);
    timers.settle();
  }

  ManualClock clock;
  TimerService timers{clock};
};

TEST_F(TimerServiceTest, OneShotFiresOnceAtItsDeadline) {
  int fired = 0;
  Timer timer(timers, [&](Timer&) { ++fired; });
  timer.startOnce(5s);
  EXPECT_TRUE(timer.isRunning());
  advance(4999ms);
  EXPECT_EQ(fired, 0);
  advance(1ms);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(timer.isRunning());
  advance(1h);
  EXPECT_EQ(fired, 1);
}

// A timer due at once is fired by the next settle even when the loop has already handled the current time
// (it has, after any earlier settle): settle must not return before the new timer has run.
TEST_F(TimerServiceTest, SettleFiresATimerDueNow) {
  std::atomic<int> fired{0};
  for (int round = 1; round <= 50; ++round) {
    advance(0ms);
    Timer timer(timers, [&](Timer&) { ++fired; });
    timer.startOnce(0ms);
    advance(0ms);
    ASSERT_EQ(fired, round);
  }
}

// A notifier that throws is traced and dropped: its periodic timer fires again, other timers still fire,
// and releasing the timer does not wait for a notifier that never finished.
TEST_F(TimerServiceTest, ANotifierThatThrowsStopsNeitherTheServiceNorItsTimer) {
  int thrown = 0;
  int fired = 0;
  {
    Timer failing(timers, [&](Timer&) {
      ++thrown;
      throw std::runtime_error("notifier failed");
    });
    failing.startPeriodic(100ms);
    Timer other(timers, [&](Timer&) { ++fired; });
    other.startOnce(150ms);
    advance(100ms);
    advance(100ms);
    EXPECT_EQ(thrown, 2);
    EXPECT_EQ(fired, 1);
  }
  EXPECT_EQ(thrown, 2);
}

TEST_F(TimerServiceTest, RestartMovesTheDeadline) {
  int fired = 0;
  Timer timer(timers, [&](Timer&) { ++fired; });
  timer.startOnce(5s);
  advance(3s);
  timer.startOnce(5s);
  advance(3s);
  EXPECT_EQ(fired, 0);
  advance(2s);
  EXPECT_EQ(fired, 1);
}

TEST_F(TimerServiceTest, PeriodicFiresEveryPeriodUntilStopped) {
  int fired = 0;
  Timer timer(timers, [&](Timer&) { ++fired; });
  timer.startPeriodic(100ms);
  for (int i = 0; i < 5; ++i) advance(100ms);
  EXPECT_EQ(fired, 5);
  advance(300ms);
  EXPECT_EQ(fired, 8);
  timer.stop();
  advance(1s);
  EXPECT_EQ(fired, 8);
}

TEST_F(TimerServiceTest, NotifierMayStopOrReleaseItsOwnTimer) {
  int periodicFired = 0;
  Timer periodic(timers, [&](Timer& self) {
    if (++periodicFired == 2) self.stop();
  });
  periodic.startPeriodic(1s);

  int oneShotFired = 0;
  std::unique_ptr<Timer> owned;
  owned = std::make_unique<Timer>(timers, [&](Timer&) {
    ++oneShotFired;
    owned.reset();
  });
  owned->startOnce(1s);
  for (int i = 0; i < 4; ++i) advance(1s);
  EXPECT_EQ(periodicFired, 2);
  EXPECT_EQ(oneShotFired, 1);
  EXPECT_EQ(owned, nullptr);
}

TEST_F(TimerServiceTest, NotifierMayRestartAPeriodicTimerAsOneShot) {
  int fired = 0;
  Timer timer(timers, [&](Timer& self) {
    if (++fired == 1) self.startOnce(10s);
  });
  timer.startPeriodic(1s);
  advance(1s);
  advance(9s);
  EXPECT_EQ(fired, 1);
  advance(1s);
  EXPECT_EQ(fired, 2);
  advance(10s);
  EXPECT_EQ(fired, 2);
}

// A notifier that restarts its timer while another thread destroys that timer leaves nothing behind: the
// restarted schedule never fires for the destroyed timer.
TEST_F(TimerServiceTest, RestartDuringReleaseFromAnotherThreadLeavesNoEntry) {
  std::atomic<int> fired{0};
  Event entered;
  auto timer = std::make_unique<Timer>(timers, [&](Timer& self) {
    if (++fired > 1) return;
    entered.set();
    // Wait until the destroying thread has taken the schedule away, then restart as a one-shot.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !self.isRunning(); }));
    self.startOnce(1s);
  });
  timer->startPeriodic(100ms);
  clock.advance(100ms);
  ASSERT_TRUE(entered.wait(10s));
  timer.reset();
  advance(1h);
  EXPECT_EQ(fired.load(), 1);
}

TEST(TimerServiceSteady, ReleaseFromAnotherThreadWaitsForARunningNotifier) {
  TimerService service;
  Event entered;
  Event leave;
  std::atomic<bool> finished{false};
  auto timer = std::make_unique<Timer>(service, [&](Timer&) {
    entered.set();
    leave.wait(10s);
    finished = true;
  });
  timer->startOnce(0ms);
  ASSERT_TRUE(entered.wait(10s));
  std::thread releaser([&] { leave.set(); });
  timer.reset();
  EXPECT_TRUE(finished);
  releaser.join();
}

TEST(TimerServiceSteady, RealClockFiresWithoutHelp) {
  TimerService service;
  Event fired;
  Timer timer(service, [&](Timer&) { fired.set(); });
  timer.startOnce(10ms);
  EXPECT_TRUE(fired.wait(10s));
}

}  // namespace
}  // namespace platform
