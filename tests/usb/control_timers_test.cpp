#include "usb/control_thread_timers.h"
#include "usb/delayed_queue.h"

#include "platform/clock.h"

#include <gtest/gtest.h>

namespace usb {
namespace {

using namespace std::chrono_literals;

// Over a 1.5 s tick 3000 bytes received are 2000 bytes a second; the average runs since the start.
TEST(ControlThreadTimersTest, ByteRatesOverATickOfOneAndAHalfSeconds) {
  foundation::USB_STATISTIC_MSG record{};
  StatisticBaselines baselines;
  record.bytesReceived = 3000;
  record.bytesSent = 150;
  UpdateStatisticRates(record, baselines, 1.5, 3.0);
  EXPECT_EQ(record.tickInterval, 1500u);
  EXPECT_EQ(record.receiveRate, 2000u);
  EXPECT_EQ(record.averageReceiveRate, 1000u);
  EXPECT_EQ(record.sendRate, 100u);
  EXPECT_EQ(record.averageSendRate, 50u);
  EXPECT_EQ(record.audioReceiveRate, 0u);

  record.bytesReceived = 3100;  // 100 more over the next second
  UpdateStatisticRates(record, baselines, 1.0, 4.0);
  EXPECT_EQ(record.receiveRate, 100u);
  EXPECT_EQ(record.averageReceiveRate, 775u);
  EXPECT_EQ(record.sendRate, 0u);

  UpdateStatisticRates(record, baselines, 0.0, 0.0);  // no time passed: no rate, no division by zero
  EXPECT_EQ(record.receiveRate, 0u);
  EXPECT_EQ(record.averageReceiveRate, 0u);
}

// The status sequence: 121 steps, one line after the other failing for ten steps every twenty.
TEST(ControlThreadTimersTest, StatusSequenceOverTheHundredAndTwentyOneStepCycle) {
  while (NextCarrierStep() != 121) {
  }
  std::vector<std::string> texts;
  for (int i = 0; i < 121; ++i) {
    const int step = NextCarrierStep();
    EXPECT_EQ(step, i + 1);
    texts.push_back(CarrierStatusText(step));
  }
  const std::string good = "#Stat#3,3,3,3,3,3*";
  const char* failing[] = {"#Stat#0,3,3,3,3,3*", "#Stat#3,0,3,3,3,3*", "#Stat#3,3,0,3,3,3*",
                           "#Stat#3,3,3,0,3,3*", "#Stat#3,3,3,3,0,3*", "#Stat#3,3,3,3,3,0*"};
  for (int step = 1; step <= 121; ++step) {
    SCOPED_TRACE(step);
    const int line = (step - 11) / 20;
    const bool fails = step >= 11 && step <= 120 && (step - 11) % 20 < 10;
    EXPECT_EQ(texts[static_cast<std::size_t>(step - 1)], fails ? failing[line] : good);
  }
  EXPECT_EQ(NextCarrierStep(), 1) << "the cycle starts over";
  EXPECT_EQ(CarrierBusyText(5), "# BUSY_from #05  *");
  EXPECT_EQ(CarrierFreeText(10), "# FREE_from #10  *");
}

// An entry stays while it is 500 ms old and is dropped at the first scan after.
TEST(DelayedQueueTest, KeepsAnEntryForItsDelayAndDropsItAfter) {
  platform::ManualClock clock;
  platform::TimerService timers{clock};
  CDelayedQueue queue(500ms, timers);
  EXPECT_TRUE(queue.Add("10.0.0.1"));
  EXPECT_FALSE(queue.Add("10.0.0.1"));
  clock.advance(200ms);
  timers.settle();
  EXPECT_TRUE(queue.Add("10.0.0.2"));
  clock.advance(300ms);
  timers.settle();
  EXPECT_TRUE(queue.Contains("10.0.0.1")) << "500 ms old is not older than the delay";
  clock.advance(CDelayedQueue::kScanPeriod);
  timers.settle();
  EXPECT_FALSE(queue.Contains("10.0.0.1"));
  EXPECT_TRUE(queue.Contains("10.0.0.2"));
  EXPECT_TRUE(queue.Remove("10.0.0.2"));
  EXPECT_FALSE(queue.Remove("10.0.0.2"));
  EXPECT_TRUE(queue.Add("10.0.0.3"));
  EXPECT_TRUE(queue.Clear());
  EXPECT_FALSE(queue.Contains("10.0.0.3"));
}

}  // namespace
}  // namespace usb
