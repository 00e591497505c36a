#include "audio/pcm_sample.h"

#include <algorithm>
#include <cmath>

namespace audio {

int ToPcmSample(double x) {
  if (std::isnan(x))
    return 0;
  return static_cast<int>(std::round(std::clamp(x * 32767.0, -32767.0, 32767.0)));
}

}  // namespace audio
