// audio/mix_pcm_samples.h - Adds one block of 16-bit samples into another, saturating at both ends.
#pragma once

#include <cstdint>

namespace audio {

/// Adds the samples of `src` that begin within the first `byteCount` bytes into `dst` (an odd count takes its
/// last sample whole); sums above 32767 become 32767 and sums below -32768 become -32768. No lock: callers mix
/// into private data or through AudioBuffer::ReadMix.
void MixPcmSamples(int16_t* dst, const int16_t* src, int byteCount);

/// The same on raw bytes of samples that need not be aligned (ring storage); only whole samples within
/// `byteCount` are mixed, so nothing past the count is read.
void mixPcmBytes(uint8_t* dst, const uint8_t* src, int byteCount);

/// Clamps a wide sample value into the 16-bit range.
constexpr int16_t saturateSample(int32_t value) {
  return static_cast<int16_t>(value > INT16_MAX ? INT16_MAX : (value < INT16_MIN ? INT16_MIN : value));
}

}  // namespace audio
