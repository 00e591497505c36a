// audio/pcm_sample.h - Conversion of a real sample (full scale 1.0) to 16-bit PCM.
#pragma once

#include <cstdint>

namespace audio {

/// x × 32767, limited to ±32767, rounded half away from zero.
int ToPcmSample(double x);

/// sample × factor truncated toward zero and held within the 16-bit range (a NaN product gives 0), so that a
/// gain above 1 clips loud samples instead of wrapping them round to the other sign.
int16_t ScaleSample(int16_t sample, double factor);

}  // namespace audio
