/*
 * Mixes 16-bit PCM by adding in 32 bits and clamping afterwards, so 30000 + 10000 is stored as
 * 32767 instead of wrapping.
 */
#include "audio/mix_pcm_samples.h"

#include <cstring>

namespace audio {

void MixPcmSamples(int16_t* dst, const int16_t* src, int byteCount) {
  // A count of 5 gives i = 0, 1 and 2: three samples.
  for (int i = 0; 2 * i < byteCount; ++i)
    dst[i] = saturateSample(int32_t{dst[i]} + int32_t{src[i]});
}

void mixPcmBytes(uint8_t* dst, const uint8_t* src, int byteCount) {
  for (int offset = 0; offset + 1 < byteCount; offset += 2) {
    int16_t a;
    int16_t b;
    std::memcpy(&a, dst + offset, 2);
    std::memcpy(&b, src + offset, 2);
    const int16_t sum = saturateSample(int32_t{a} + int32_t{b});
    std::memcpy(dst + offset, &sum, 2);
  }
}

}  // namespace audio
