// audio/pcm_sample.h - Conversion of a real sample (full scale 1.0) to 16-bit PCM.
#pragma once

namespace audio {

/// x × 32767, limited to ±32767, rounded half away from zero.
int ToPcmSample(double x);

}  // namespace audio
