#include "audio/mix_pcm_samples.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

// Sums saturate at both ends instead of wrapping around.
TEST(MixPcmSamples, SaturatesAtBothEnds) {
  struct Case { int16_t dst, src, expected; };
  constexpr Case kCases[] = {
      {30000, 5000, 32767}, {100, -300, -200}, {-30000, -5000, -32768}, {32767, 32767, 32767},
      {-32768, -32768, -32768}, {-32768, 32767, -1}, {0, 0, 0}};
  for (const auto& c : kCases) {
    int16_t dst = c.dst;
    audio::MixPcmSamples(&dst, &c.src, 2);
    EXPECT_EQ(dst, c.expected) << c.dst << " + " << c.src;
  }
}

// The count is in bytes: every sample that begins below it is mixed, the rest is left alone.
TEST(MixPcmSamples, MixesTheSamplesThatBeginWithinTheByteCount) {
  std::array<int16_t, 3> dst{1, 1, 1};
  const std::array<int16_t, 3> src{10, 10, 10};
  audio::MixPcmSamples(dst.data(), src.data(), 3);
  EXPECT_EQ(dst, (std::array<int16_t, 3>{11, 11, 1}));
  audio::mixPcmBytes(reinterpret_cast<uint8_t*>(dst.data()), reinterpret_cast<const uint8_t*>(src.data()), 3);
  EXPECT_EQ(dst, (std::array<int16_t, 3>{21, 11, 1}));
}

}  // namespace
