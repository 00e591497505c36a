#include "audio/audio_buffer.h"

#include "foundation/globals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

namespace {

constexpr int kBlock = 128;

std::vector<uint8_t> block(uint8_t fill, int size = kBlock) { return std::vector<uint8_t>(size, fill); }

std::vector<uint8_t> readBytes(audio::AudioBuffer& ring, int count) {
  std::vector<uint8_t> out(count, 0xAA);
  ring.Read(out.data(), count);
  return out;
}

TEST(AudioBuffer, ReadZeroFillsWhatIsMissing) {
  audio::AudioBuffer ring(6 * kBlock);
  EXPECT_EQ(readBytes(ring, kBlock), block(0));

  ring.Write(block(7, 100).data(), 100);
  auto expected = block(7, 100);
  expected.resize(kBlock, 0);
  EXPECT_EQ(readBytes(ring, kBlock), expected);
  EXPECT_EQ(ring.GetSize(), 0);
}

// Three blocks into a six-block ring holding five drop the two oldest.
TEST(AudioBuffer, OverwritesTheOldestBlocks) {
  audio::AudioBuffer ring(6 * kBlock);
  for (uint8_t b = 1; b <= 5; ++b)
    ring.Write(block(b).data(), kBlock);
  for (uint8_t b = 6; b <= 8; ++b)
    ring.Write(block(b).data(), kBlock);
  EXPECT_EQ(ring.GetSize(), 6 * kBlock);
  for (uint8_t b = 3; b <= 8; ++b)
    EXPECT_EQ(readBytes(ring, kBlock), block(b)) << "block " << int(b);
  EXPECT_EQ(ring.GetSize(), 0);
}

TEST(AudioBuffer, ReadsInOrderAcrossTheWrap) {
  audio::AudioBuffer ring(10);
  std::vector<uint8_t> data(10);
  std::iota(data.begin(), data.end(), 1);
  ring.Write(data.data(), 7);
  EXPECT_EQ(readBytes(ring, 5), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  ring.Write(data.data(), 6);  // 2 bytes at the end of the storage, 4 at its start
  EXPECT_EQ(readBytes(ring, 8), (std::vector<uint8_t>{6, 7, 1, 2, 3, 4, 5, 6}));
}

// A write of exactly the capacity leaves only the new bytes; a longer one keeps its newest bytes.
TEST(AudioBuffer, WriteOfTheWholeCapacityOrMoreKeepsTheNewestBytes) {
  std::vector<uint8_t> data(14);
  std::iota(data.begin(), data.end(), 1);
  audio::AudioBuffer ring(10);
  ring.Write(data.data(), 3);
  ring.Write(data.data() + 4, 10);
  EXPECT_EQ(readBytes(ring, 10), (std::vector<uint8_t>{5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));

  ring.Write(data.data(), 3);
  ring.Write(data.data(), 14);
  EXPECT_EQ(ring.GetSize(), 10);
  EXPECT_EQ(readBytes(ring, 10), (std::vector<uint8_t>{5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
}

TEST(AudioBuffer, ReadMixAddsOnlyTheStoredSamples) {
  audio::AudioBuffer ring(6 * kBlock);
  std::array<int16_t, 64> dst;
  dst.fill(1000);
  const auto before = dst;
  EXPECT_FALSE(ring.ReadMix(dst.data(), kBlock));
  EXPECT_EQ(dst, before);

  std::array<int16_t, 50> stored;
  stored.fill(32000);
  stored[1] = -500;
  ring.Write(stored.data(), 100);
  EXPECT_TRUE(ring.ReadMix(dst.data(), kBlock));
  EXPECT_EQ(dst[0], 32767);
  EXPECT_EQ(dst[1], 500);
  EXPECT_EQ(dst[49], 32767);
  EXPECT_EQ(dst[50], 1000);
  EXPECT_EQ(dst[63], 1000);
  EXPECT_EQ(ring.GetSize(), 0);
  EXPECT_FALSE(ring.ReadMix(dst.data(), 0));
}

TEST(AudioBuffer, ReadMixAcrossTheWrapSaturatesDownwards) {
  audio::AudioBuffer ring(8);  // four samples
  const std::array<int16_t, 4> first{1, 2, 3, 4};
  ring.Write(first.data(), 8);
  std::array<int16_t, 4> scratch{};
  ring.Read(scratch.data(), 6);
  const std::array<int16_t, 3> next{-30000, -5, -6};
  ring.Write(next.data(), 6);  // the stored samples now run from the end of the storage to its start
  std::array<int16_t, 4> dst{-5000, 0, 0, 7};
  EXPECT_TRUE(ring.ReadMix(dst.data(), 8));
  EXPECT_EQ(dst, (std::array<int16_t, 4>{-4996, -30000, -5, 1}));
  std::array<int16_t, 1> low{-5000};
  ring.Write(next.data(), 2);
  EXPECT_TRUE(ring.ReadMix(low.data(), 2));
  EXPECT_EQ(low[0], -32768);
}

// Quiet samples across the end of the storage are dropped; a loud one anywhere in the count, a count longer than
// what is stored or an odd one leave the ring as it was.
TEST(AudioBuffer, DropQuietRemovesOnlyAWholeQuietStretch) {
  struct Case {
    const char* name;
    std::vector<int16_t> stored;
    int count;
    bool dropped;
  };
  const Case cases[] = {
      {"quiet, both signs", {127, -127, 0, 5, 900}, 8, true},
      {"loud last sample", {3, 3, 3, -128, 3}, 8, false},
      {"more than stored", {1, 1}, 6, false},
      {"odd count", {1, 1}, 3, false},
  };
  for (const Case& c : cases) {
    audio::AudioBuffer ring(12);
    const std::vector<int16_t> lead(3, 0);
    ring.Write(lead.data(), 6);
    ring.Read(std::vector<int16_t>(3).data(), 6);  // the stored samples wrap round the end of the storage
    ring.Write(c.stored.data(), static_cast<int>(std::min<std::size_t>(c.stored.size() * 2, 12)));
    const int before = ring.GetSize();
    EXPECT_EQ(ring.DropQuiet(c.count, 128), c.dropped) << c.name;
    EXPECT_EQ(ring.GetSize(), c.dropped ? before - c.count : before) << c.name;
    std::vector<int16_t> rest(static_cast<std::size_t>(ring.GetSize()) / 2);
    ring.Read(rest.data(), ring.GetSize());
    const auto skipped = static_cast<std::ptrdiff_t>(c.dropped ? c.count / 2 : 0);
    EXPECT_EQ(rest, std::vector<int16_t>(c.stored.begin() + skipped, c.stored.begin() + skipped + static_cast<std::ptrdiff_t>(rest.size()))) << c.name;
  }
}

// A reader that comes before the writer waits for the bytes it needs; a count the ring cannot hold times out.
TEST(AudioBuffer, WaitForBytesReturnsOnceAWriteBringsThem) {
  using namespace std::chrono_literals;
  audio::AudioBuffer ring(4 * kBlock);
  ring.Write(block(1).data(), kBlock);
  EXPECT_TRUE(ring.WaitForBytes(kBlock, 0us));
  EXPECT_FALSE(ring.WaitForBytes(2 * kBlock, 0us));
  std::jthread writer([&] { ring.Write(block(2).data(), kBlock); });
  EXPECT_TRUE(ring.WaitForBytes(2 * kBlock, 60s));
  writer.join();
  EXPECT_FALSE(ring.WaitForBytes(5 * kBlock, 1ms));  // more than the ring holds
  EXPECT_EQ(readBytes(ring, 2 * kBlock), [] {
    std::vector<uint8_t> both = block(1);
    const std::vector<uint8_t> second = block(2);
    both.insert(both.end(), second.begin(), second.end());
    return both;
  }());
}

TEST(AudioBuffer, DefaultCapacityFollowsTheBlockSettings) {
  EXPECT_EQ(audio::AudioBuffer().GetBufferSize(), foundation::g_PcmBufferBytes.load());
}

TEST(AudioBuffer, ResizeEmptiesTheRing) {
  audio::AudioBuffer ring(10);
  ring.Write(block(3, 6).data(), 6);
  EXPECT_EQ(ring.Resize(3 * kBlock), 0);
  EXPECT_EQ(ring.GetSize(), 0);
  EXPECT_EQ(ring.GetBufferSize(), 3 * kBlock);
  ring.Write(block(4).data(), kBlock);
  EXPECT_EQ(readBytes(ring, kBlock), block(4));
}

}  // namespace
