// The link channels that join two calls: an unlinked end is a paced silent channel; a linked pair carries
// blocks in order, three blocks deep; the held-call signal replaces what an end reads.
#include "audio/link_channel.h"

#include "audio/counting_time.h"
#include "platform/clock.h"
#include "platform/config_store.h"
#include "platform/timer_service.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int kBlock = 128;

using audiotest::CountingTime;

class LinkChannelTest : public ::testing::Test {
protected:
  LinkChannelTest() { platform::setSettingsStore(&store); }
  ~LinkChannelTest() override { platform::setSettingsStore(nullptr); }

  static std::vector<int16_t> block(int16_t value) { return std::vector<int16_t>(kBlock / 2, value); }
  static void write(audio::CLinkChannel& end, int16_t value) {
    const auto samples = block(value);
    EXPECT_TRUE(end.Write(samples.data(), kBlock));
  }
  static std::vector<int16_t> read(audio::CLinkChannel& end) {
    std::vector<int16_t> got(kBlock / 2, 99);
    EXPECT_TRUE(end.Read(got.data(), kBlock));
    return got;
  }

  platform::ConfigStore store;
  CountingTime time;
  platform::ManualClock clock;
  platform::TimerService timers{clock, "LinkTimers"};
  audio::CLinkChannel a{"transferIncomingAudio", {&time, &timers}};
  audio::CLinkChannel b{"transferOutgoingAudio", {&time, &timers}};
};

TEST_F(LinkChannelTest, AnUnlinkedEndReadsSilenceAtRealTimePace) {
  write(a, 5);
  EXPECT_EQ(read(a), block(0));
  EXPECT_EQ(read(b), block(0));
  EXPECT_FALSE(a.IsLinked());
  EXPECT_EQ(a.GetLastReadCount(), static_cast<size_t>(kBlock));
  // Each end paces its reads and writes separately, each from its own first call, which waits for its block
  // as every later one does.
  EXPECT_EQ(time.sleeps(), (std::vector<std::chrono::microseconds>{8ms, 8ms, 8ms}));
  // The clock the three shared has passed a's next read already; the one after it waits for its block again.
  EXPECT_EQ(read(a), block(0));
  EXPECT_EQ(read(a), block(0));
  EXPECT_EQ(time.sleeps(), (std::vector<std::chrono::microseconds>{8ms, 8ms, 8ms, 8ms}));
}

TEST_F(LinkChannelTest, ALinkedPairCarriesThreeBlocksInOrderAndDropsTheOldestOfAFourth) {
  ASSERT_TRUE(a.Link(b));
  ASSERT_TRUE(b.IsLinked());
  for (int16_t n = 1; n <= 3; ++n) write(a, n);
  for (int16_t n = 1; n <= 3; ++n) EXPECT_EQ(read(b), block(n));
  EXPECT_EQ(read(b), block(0));

  for (int16_t n = 4; n <= 7; ++n) write(a, n);
  for (int16_t n = 5; n <= 7; ++n) EXPECT_EQ(read(b), block(n));

  // And the other way round.
  write(b, 9);
  EXPECT_EQ(read(a), block(9));
}

TEST_F(LinkChannelTest, TheHeldSignalReplacesWhatTheEndReadsUntilHoldEnds) {
  ASSERT_TRUE(a.Link(b));
  b.SetHoldSound(true);
  ASSERT_TRUE(b.IsHoldActive());
  write(a, 3);
  const auto held = read(b);
  EXPECT_NE(held, block(3));
  EXPECT_NE(held, block(0));
  // The peer's audio waited in the ring meanwhile.
  b.SetHoldSound(false);
  write(a, 4);
  EXPECT_EQ(read(b), block(3));
  EXPECT_EQ(read(b), block(4));
}

}  // namespace
