// audio/enhancement_volume_filter.h - Voice detector with an automatic gain on the audio played to a USB sound
// device: a slow average and a peak of the block levels give a gain that brings the level towards a target,
// applied while the sound thread holds its output scale.
//
// Runs on the sound thread's playing path alone (only its transmit handler is attached); the received handler
// mutes a block while voice is detected, as the detector's own does.
#pragma once

#include "audio/voice_detect_filter.h"

#include <vector>

namespace audio {

class CVoiceDetectAndEnhancementVolumeFilter : public CVoiceDetectFilter {
public:
  CVoiceDetectAndEnhancementVolumeFilter();

  const char* GetClass() const override { return "CVoiceDetectAndEnhancementVolumeFilter"; }

  /// The gain for a running average and peak of the block levels and the device's output gain: towards 8192
  /// from the peak, falling back to 16384 and then 32767 while the result is below 1, divided by the output
  /// gain. Levels below 1 count as 1 and an output gain that is not positive as 1, so the gain stays finite.
  static double EnhancementGain(double averageLevel, double peakLevel, double outputGain);

  /// Multiplies every sample of the block by the gain, truncating toward zero and saturating.
  void ApplyGain(FilterInfo& info) const;

  double GetGain() const { return gain; }

  void ReceivedPacket(FilterInfo& info, int) override;
  void TransmitPacket(FilterInfo& info, int) override;

private:
  double gain = 1.0;
  double averageLevel = 1.0;
  double peakLevel = 0.0;
  std::vector<int16_t> amplifiedScratch;  // the amplified copy the detector runs on a second time
};

}  // namespace audio
