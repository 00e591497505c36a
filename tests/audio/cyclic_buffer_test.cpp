/*
 * Exercises the byte ring with writes, reads, peeks and skips on small capacities, so that
 * wrap-around and overflow come after a few bytes. The input is an ascending sequence, so each
 * byte read back tells which input position it came from. Each test builds its own ring, and no
 * state passes between tests.
 */
#include "audio/cyclic_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace {

// Exposes the positions that the frame decoder prints in its traces.
class TracedRing : public audio::CyclicBuffer {
public:
  using CyclicBuffer::CyclicBuffer;
  int lastWrite() const { return bufferWrite; }
  int lastRead() const { return bufferRead; }
};

std::vector<uint8_t> sequence(int count, uint8_t first = 1) {
  std::vector<uint8_t> data(count);
  std::iota(data.begin(), data.end(), first);
  return data;
}

TEST(CyclicBuffer, ReadReportsWhetherAnythingWasThere) {
  audio::CyclicBuffer ring(256);
  // The 0xAA fill shows whether the ring touched the buffer: a read from an empty ring must fail
  // and write nothing.
  std::vector<uint8_t> dst(128, 0xAA);
  EXPECT_FALSE(ring.Read(dst.data(), 128));
  EXPECT_EQ(dst, std::vector<uint8_t>(128, 0xAA));

  const auto data = sequence(100);
  EXPECT_TRUE(ring.Write(data.data(), 100));
  EXPECT_TRUE(ring.Read(dst.data(), 128));
  auto expected = data;
  // A short read succeeds: the 100 stored bytes come first and the remaining 28 are zeroed.
  expected.resize(128, 0);
  EXPECT_EQ(dst, expected);
  EXPECT_FALSE(ring.Write(data.data(), 0));
  EXPECT_FALSE(ring.Read(dst.data(), 0));
}

TEST(CyclicBuffer, PeekAndSkipAcrossTheWrap) {
  TracedRing ring(8);
  const auto data = sequence(8);
  ring.Write(data.data(), 6);
  EXPECT_TRUE(ring.Skip(5));
  EXPECT_EQ(ring.lastRead(), 5);
  ring.Write(data.data(), 5);  // 2 bytes to the end of the storage, 3 at its start
  // The expected position is 0, where the last 3 bytes begin, not 3, the place just after them.
  EXPECT_EQ(ring.lastWrite(), 0);

  std::vector<uint8_t> peeked(6, 0);
  EXPECT_TRUE(ring.Peek(peeked.data(), 6));
  EXPECT_EQ(peeked, (std::vector<uint8_t>{6, 1, 2, 3, 4, 5}));
  EXPECT_EQ(ring.GetSize(), 6);

  std::vector<uint8_t> untouched(7, 0xAA);
  // Unlike Read, Peek is all or nothing: 7 bytes asked of 6 stored copies none.
  EXPECT_FALSE(ring.Peek(untouched.data(), 7));
  EXPECT_EQ(untouched, std::vector<uint8_t>(7, 0xAA));
  EXPECT_EQ(ring.GetSize(), 6);

  EXPECT_TRUE(ring.Skip(2));
  std::vector<uint8_t> dst(4, 0);
  EXPECT_TRUE(ring.Read(dst.data(), 4));
  EXPECT_EQ(dst, (std::vector<uint8_t>{2, 3, 4, 5}));
}

TEST(CyclicBuffer, SkipOfMoreThanStoredEmptiesTheRing) {
  audio::CyclicBuffer ring(16);
  EXPECT_FALSE(ring.Skip(4));
  const auto data = sequence(10);
  ring.Write(data.data(), 10);
  EXPECT_TRUE(ring.Skip(40));
  EXPECT_EQ(ring.GetSize(), 0);
  EXPECT_FALSE(ring.Skip(0));
}

TEST(CyclicBuffer, WriteLongerThanTheRingKeepsTheNewestBytes) {
  audio::CyclicBuffer ring(4);
  const auto data = sequence(10);
  EXPECT_TRUE(ring.Write(data.data(), 10));
  std::vector<uint8_t> dst(4, 0);
  EXPECT_TRUE(ring.Read(dst.data(), 4));
  // Of the bytes 1 to 10 only the last four fit.
  EXPECT_EQ(dst, (std::vector<uint8_t>{7, 8, 9, 10}));
}

}  // namespace
