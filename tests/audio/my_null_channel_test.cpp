// The plain null channel: silence in, audio discarded, each direction paced to real time on its own.
#include "audio/my_null_channel.h"

#include "audio/counting_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kBlock = 128;  // 8 ms

using audiotest::CountingTime;

TEST(MyNullChannel, ReadsSilenceAndDiscardsWritesEachDirectionPacedOnItsOwn) {
  CountingTime time;
  audio::CMyNullChannel channel(&time);
  for (int i = 0; i < 3; ++i) {
    std::vector<int16_t> got(kBlock / 2, 99);
    EXPECT_TRUE(channel.Read(got.data(), kBlock));
    EXPECT_EQ(got, std::vector<int16_t>(kBlock / 2, 0));
  }
  // Each read waits for its block, the first one too: two reads never follow each other at once.
  EXPECT_EQ(time.sleeps(), (std::vector<std::chrono::microseconds>{8ms, 8ms, 8ms}));
  EXPECT_EQ(channel.GetLastReadCount(), kBlock);

  // The writer's pace starts with its own first block, whatever the reader did before.
  const std::vector<int16_t> speech(320, 1000);
  EXPECT_TRUE(channel.Write(speech.data(), 640));
  EXPECT_EQ(time.sleeps(), (std::vector<std::chrono::microseconds>{8ms, 8ms, 8ms, 40ms}));
  EXPECT_TRUE(channel.Write(speech.data(), 640));
  EXPECT_EQ(time.sleeps(), (std::vector<std::chrono::microseconds>{8ms, 8ms, 8ms, 40ms, 40ms}));
  EXPECT_EQ(channel.GetLastWriteCount(), 640u);
}

// Closing only clears the open flag: the channel still reads silence and takes writes.
TEST(MyNullChannel, ClosedChannelStillReadsSilence) {
  CountingTime time;
  audio::CMyNullChannel channel(&time);
  EXPECT_TRUE(channel.IsOpen());
  EXPECT_TRUE(channel.Close());
  EXPECT_FALSE(channel.IsOpen());
  std::vector<int16_t> got(kBlock / 2, 99);
  EXPECT_TRUE(channel.Read(got.data(), kBlock));
  EXPECT_EQ(got, std::vector<int16_t>(kBlock / 2, 0));
  EXPECT_TRUE(channel.Write(got.data(), kBlock));
}

}  // namespace
