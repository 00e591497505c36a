/*
 * Converts and scales samples, testing for NaN before the clamp, which would let it through to the
 * integer cast.
 */
#include "audio/pcm_sample.h"

#include <algorithm>
#include <cmath>

namespace audio {

int ToPcmSample(double x) {
  if (std::isnan(x))
    return 0;
  return static_cast<int>(std::round(std::clamp(x * 32767.0, -32767.0, 32767.0)));
}

int16_t ScaleSample(int16_t sample, double factor) {
  const double product = std::trunc(sample * factor);
  if (std::isnan(product))
    return 0;
  // 20000 × 2.0 gives 40000, held to 32767.
  return static_cast<int16_t>(std::clamp(product, -32768.0, 32767.0));
}

}  // namespace audio
