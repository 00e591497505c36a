// The engine's one-shot timers: each expiry posts its own timer's id, an expiry takes its timer once and only
// under the timer's own notifier, and the exit removes the external lines' timers but no other.
#include "engine/one_shot_timers.h"

#include "foundation/queue.h"
#include "platform/clock.h"
#include "platform/timer_service.h"

#include <gtest/gtest.h>

#include <vector>

namespace engine::test {
namespace {

using namespace std::chrono_literals;
using Ids = std::vector<std::uint64_t>;

class OneShotTimersTest : public ::testing::Test {
protected:
  std::uint64_t add(LinkTimerNotifier notifier, std::chrono::milliseconds after, std::string name = {}) {
    return timers.AddOneShotTimer(std::make_unique<CMyTimer>(notifier, std::move(name)), after);
  }
  void advance(std::chrono::milliseconds step) {
    clock.advance(step);
    service.settle();
  }
  /// The timer ids of the expiries posted since the last call, in order.
  Ids expired() {
    Ids ids;
    foundation::LINK_MSG msg;
    while (linkQueue.Get(msg)) {
      const auto* expiry = msg.as<LINK_TIMER_MSG>();
      if (msg.code == LINK_TIMER_EXPIRED && expiry != nullptr && expiry->run == 0) ids.push_back(expiry->timerId);
    }
    return ids;
  }

  platform::ManualClock clock;
  platform::TimerService service{clock, "OneShotTimersTest"};
  foundation::Queue linkQueue;
  COneShotTimers timers{service, linkQueue};
};

TEST_F(OneShotTimersTest, ExpiryTakesItsTimerOnceUnderItsOwnNotifier) {
  const std::uint64_t busy = add(LinkTimerNotifier::OnRefreshBusyState, 10ms, "10.0.0.7");
  const std::uint64_t gatekeeper = add(LinkTimerNotifier::OnGkRequest, 20ms);
  EXPECT_NE(busy, gatekeeper);
  advance(10ms);
  EXPECT_EQ(expired(), Ids{busy});

  EXPECT_EQ(timers.Take(busy, LinkTimerNotifier::OnGkRequest), nullptr);
  const std::unique_ptr<CMyTimer> timer = timers.Take(busy, LinkTimerNotifier::OnRefreshBusyState);
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->GetName(), "10.0.0.7");
  EXPECT_EQ(timers.Take(busy, LinkTimerNotifier::OnRefreshBusyState), nullptr);

  advance(10ms);
  EXPECT_EQ(expired(), Ids{gatekeeper});
}

TEST_F(OneShotTimersTest, ExitRemovesOnlyTheExternalLinesTimers) {
  const std::uint64_t line = add(LinkTimerNotifier::OnExternalLineFreeTimeout, 10ms, "8");
  const std::uint64_t gatekeeper = add(LinkTimerNotifier::OnGkRequest, 10ms);
  timers.DeleteExternalLineTimers();
  advance(10ms);
  EXPECT_EQ(expired(), Ids{gatekeeper});  // the stopped line timer posts nothing
  EXPECT_EQ(timers.Take(line, LinkTimerNotifier::OnExternalLineFreeTimeout), nullptr);
  EXPECT_NE(timers.Take(gatekeeper, LinkTimerNotifier::OnGkRequest), nullptr);
}

}  // namespace
}  // namespace engine::test
