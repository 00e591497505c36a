// usb/sound_gain.h - The gains a sound thread applies to its device's samples, and their form as a sound-card
// mixer level.
#pragma once

#include <cstdint>

namespace usb {

/// sample × gain rounded as the devices' audio path rounds: the whole part of the product, one more when the
/// sample is positive and the fraction above one half, one less when the sample is zero or negative and the
/// fraction below minus one half (exact halves go toward zero). Held within the 16-bit range; a NaN product
/// gives 0.
std::int16_t RoundedGain(std::int16_t sample, double gain);

/// The gain as a mixer level of full scale 0xFFFF: gain × 32768 truncated, at most 0xFFFF, and 0 for a
/// negative or NaN gain. A gain of 2.0 is full scale.
unsigned GainToMixerLevel(double gain);
/// A mixer level read back as a gain: level × 2 / 65535.
double MixerLevelToGain(unsigned level);

}  // namespace usb
