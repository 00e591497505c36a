/*
 * Checks the float ring, whose samples are addressed by their distance from the newest one, and
 * the conversion of a floating-point sample to 16-bit PCM.
 */
#include "audio/float_ring.h"
#include "audio/pcm_sample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(FloatRing, AddressesSamplesRelativeToTheNewest) {
  audio::FloatRing ring;
  EXPECT_EQ(ring.Index(), -1);
  EXPECT_EQ(ring.Push(1.0f), -1);  // nothing allocated: nothing stored
  EXPECT_EQ(ring.At(0), 0.0f);

  ring.Allocate(4);
  EXPECT_EQ(ring.Index(), 0);
  for (float x : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f})
    ring.Push(x);
  // Five pushes from index 0 in four slots end at 5 mod 4 = 1, and 1.0 has been overwritten.
  EXPECT_EQ(ring.Index(), 1);
  EXPECT_EQ(ring.Current(), 5.0f);
  EXPECT_EQ(ring.At(-1), 4.0f);
  EXPECT_EQ(ring.At(-3), 2.0f);
  EXPECT_EQ(ring.At(1), 2.0f);  // forward wraps to the oldest
  EXPECT_EQ(*ring.PushRef(6.0f), 6.0f);
  EXPECT_EQ(ring.At(-3), 3.0f);

  ring.Reset();
  EXPECT_EQ(ring.Index(), -1);
  EXPECT_EQ(ring.Size(), 0);
}

TEST(ToPcmSample, ScalesLimitsAndRoundsAwayFromZero) {
  struct Case { double x; int expected; };
  // The scale is 32767 both ways, so -32768 is not produced. 0.5 gives 16383.5, which rounds to
  // 16384; 1e-5 gives about 0.33, which rounds to 0. NaN becomes silence.
  const Case kCases[] = {{0.0, 0},      {1.0, 32767},         {-1.0, -32767},   {2.5, 32767}, {-7.0, -32767},
                         {0.5, 16384},  {-0.5, -16384},       {1e-5, 0},        {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const auto& c : kCases)
    EXPECT_EQ(audio::ToPcmSample(c.x), c.expected) << c.x;
}

}  // namespace
