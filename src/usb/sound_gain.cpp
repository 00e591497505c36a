/*
 * Scales 16-bit samples by a floating-point gain and converts gains to and from mixer levels,
 * without shared state.
 */
#include "usb/sound_gain.h"

#include <algorithm>
#include <cmath>

namespace usb {

std::int16_t RoundedGain(std::int16_t sample, double gain) {
  const double product = sample * gain;
  if (std::isnan(product)) return 0;
  double whole = std::trunc(product);
  const double fraction = product - whole;
  // 3 at gain 0.5 gives 1.5 and stays 1; at 0.6 it gives about 1.8 and becomes 2.
  if (sample > 0 && fraction > 0.5)
    whole += 1;
  else if (sample <= 0 && fraction < -0.5)
    whole -= 1;
  return static_cast<std::int16_t>(std::clamp(whole, -32768.0, 32767.0));
}

unsigned GainToMixerLevel(double gain) {
  const double level = std::trunc(gain * 32768.0);
  if (!(level > 0)) return 0;  // negative or NaN
  return level >= 65535.0 ? 0xFFFFu : static_cast<unsigned>(level);
}

// Not an exact inverse of GainToMixerLevel: 1.0 becomes 32768 and reads back as about 1.000015.
double MixerLevelToGain(unsigned level) { return level * 2.0 / 65535.0; }

}  // namespace usb
