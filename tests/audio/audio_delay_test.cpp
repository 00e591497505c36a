#include "audio/audio_delay.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = audio::AudioDelay::Clock;

// A clock that moves only when the code sleeps or the test advances it, by any fraction of a millisecond.
class ManualTime final : public audio::AudioDelay::TimeSource {
public:
  Clock::time_point now() const override { return m_now; }
  void sleepUntil(Clock::time_point deadline) override {
    sleeps.push_back(deadline - m_now);
    // A real sleep returns a little late.
    m_now = deadline + oversleep;
  }
  void advance(Clock::duration duration) { m_now += duration; }

  std::vector<Clock::duration> sleeps;
  Clock::duration oversleep{};

private:
  Clock::time_point m_now{};
};

TEST(AudioDelay, PacesFramesAndReportsLateCallers) {
  ManualTime time;
  audio::AudioDelay delay(time);
  EXPECT_TRUE(delay.Delay(8));
  EXPECT_TRUE(time.sleeps.empty());

  EXPECT_FALSE(delay.Delay(8));  // at once: sleeps the whole frame
  ASSERT_EQ(time.sleeps.size(), 1u);
  EXPECT_EQ(time.sleeps[0], 8ms);

  time.advance(3ms);  // some work: sleeps only the rest of the frame
  EXPECT_FALSE(delay.Delay(8));
  EXPECT_EQ(time.sleeps.back(), 5ms);

  time.advance(30ms);  // a stall: no sleep, and the caller learns it is late
  EXPECT_TRUE(delay.Delay(8));
  EXPECT_EQ(time.sleeps.size(), 2u);
}

TEST(AudioDelay, RestartBeginsANewPace) {
  ManualTime time;
  audio::AudioDelay delay(time);
  delay.Delay(8);
  delay.Restart();
  time.advance(100ms);
  EXPECT_TRUE(delay.Delay(8));
  EXPECT_TRUE(time.sleeps.empty());
}

// Work of a fraction of a millisecond per frame, sleeps that overrun and frames that are no whole number of
// milliseconds must not add up: a thousand frames take their own length, give or take one frame.
TEST(AudioDelay, KeepsTheFramesRateOverManyFrames) {
  struct Case {
    const char* name;
    Clock::duration frame;
    Clock::duration work;
    Clock::duration oversleep;
  };
  for (const Case& c : {Case{"work of 0.6 ms", 8ms, 600us, 0us}, Case{"sleeps 0.3 ms late", 8ms, 0us, 300us},
                        Case{"frames of 62.5 ms", audio::PcmDuration(1000), 100us, 80us}}) {
    ManualTime time;
    time.oversleep = c.oversleep;
    audio::AudioDelay delay(time);
    const Clock::time_point start = time.now();
    delay.Delay(c.frame);
    for (int i = 0; i < 1000; ++i) {
      time.advance(c.work);
      EXPECT_FALSE(delay.Delay(c.frame)) << c.name << " frame " << i;
    }
    const Clock::duration took = time.now() - start;
    EXPECT_GE(took, 1000 * c.frame) << c.name;
    EXPECT_LT(took, 1001 * c.frame) << c.name;
  }
}

TEST(AudioDelay, PcmDurationIsSixteenBytesAMillisecond) {
  EXPECT_EQ(audio::PcmDuration(128), 8ms);
  EXPECT_EQ(audio::PcmDuration(1000), 62500us);
  EXPECT_EQ(audio::PcmDuration(2), 125us);
}

}  // namespace
