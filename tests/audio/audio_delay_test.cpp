#include "audio/audio_delay.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace std::chrono_literals;

// A clock that moves only when the code sleeps or the test advances it.
class ManualTime final : public audio::AudioDelay::TimeSource {
public:
  std::chrono::steady_clock::time_point now() const override { return m_now; }
  void sleepFor(std::chrono::milliseconds duration) override {
    sleeps.push_back(duration);
    m_now += duration;
  }
  void advance(std::chrono::milliseconds duration) { m_now += duration; }

  std::vector<std::chrono::milliseconds> sleeps;

private:
  std::chrono::steady_clock::time_point m_now{};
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

}  // namespace
