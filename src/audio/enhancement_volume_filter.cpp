/*
 * Tracks the level of played blocks, derives a gain from it and decides whether voice is present.
 * TransmitPacket updates the average, the peak and the gain for each block it accepts, but
 * multiplies the samples just while the device host holds its output scale. The voice flag it sets
 * is the one ReceivedPacket reads to mute a block, so the two directions meet in that flag.
 */
#include "audio/enhancement_volume_filter.h"

#include "audio/device_filter_host.h"
#include "audio/filter_block.h"
#include "audio/pcm_sample.h"
#include "foundation/globals.h"
#include "platform/trace.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace audio {

CVoiceDetectAndEnhancementVolumeFilter::CVoiceDetectAndEnhancementVolumeFilter() {
  // Adaptive detection on one-block frames: 100 ms deadbands and a 250 ms adaptive window.
  SetSilenceDetectionMode(AdaptiveThreshold, static_cast<uint32_t>(foundation::g_PcmPacketLen.load()), 0, 800, 800,
                          2000);
}

double CVoiceDetectAndEnhancementVolumeFilter::EnhancementGain(double average, double peak, double outputGain) {
  average = std::max(average, 1.0);
  peak = std::max(peak, 1.0);
  // Average 1000 and peak 2000 give 6192 / 1000 = 6.19. With both at 8000 this is 0.02, so the
  // second step gives 8384 / 8000 = 1.05. The last step may stay below 1 and then attenuates.
  double result = std::fabs((8192.0 - peak) / average);
  if (result < 1.0) {
    result = std::fabs((16384.0 - average) / peak);
    if (result < 1.0)
      result = std::fabs((32767.0 - peak) / peak);
  }
  if (outputGain > 0.0 && std::isfinite(outputGain))
    result /= outputGain;
  return result;
}

void CVoiceDetectAndEnhancementVolumeFilter::ApplyGain(FilterInfo& info) const {
  const int samples = info.blockBytes() / 2;
  for (int i = 0; i < samples; ++i)
    info.buffer[i] = ScaleSample(info.buffer[i], gain);
}

void CVoiceDetectAndEnhancementVolumeFilter::ReceivedPacket(FilterInfo& info, int) {
  TraceFirstReceived();
  if (IsFilterBlock(info) && IsVoiceDetected())
    std::memset(info.buffer, 0, static_cast<size_t>(info.blockBytes()));
}

void CVoiceDetectAndEnhancementVolumeFilter::TransmitPacket(FilterInfo& info, int) {
  TraceFirstTransmit();
  if (!IsFilterBlock(info))
    return;
  const double level = GetSignalLevel(info.buffer, info.blockBytes());
  // Each block halves the weight of the older ones: from 1, a level of 2000 gives 1000.5. The peak
  // follows this average, not the raw level.
  averageLevel = (level + averageLevel) / 2.0;
  peakLevel = std::max(peakLevel, averageLevel);
  const DeviceFilterHost* host = DeviceHostOf(info);
  double outputGain = 1.0;
  if (host != nullptr)
    host->GetOutputGain(outputGain);
  gain = EnhancementGain(averageLevel, peakLevel, outputGain);

  const bool wasDetected = IsVoiceDetected();
  bool detected = !IsSilent(info);
  if (host != nullptr && host->GetOutputScaleHold()) {
    // The detector runs a second time, on the amplified block.
    amplifiedScratch.assign(info.buffer, info.buffer + info.blockBytes() / 2);
    FilterInfo amplified{info.codec, amplifiedScratch.data(), info.blockBytes(), info.blockBytes()};
    ApplyGain(amplified);
    // This verdict replaces the one on the plain block.
    detected = !IsSilent(amplified);
    ApplyGain(info);
  }
  SetVoiceDetected(detected);
  if (detected != wasDetected) {
    CTRACE(5, "Voice Detect And Enhancement Volume filter\tDetect voice {}", detected ? "ON" : "OFF");
    // A change of state restarts the peak at the present average; otherwise it could not fall.
    peakLevel = averageLevel;
  }
}

}  // namespace audio
