/*
 * Decides for each transmitted block whether the local side is speaking, and blanks received
 * blocks while it is. TransmitPacket runs IsSilent and publishes the answer in voiceDetected, the
 * one thing ReceivedPacket reads. IsSilent compares the block's level on a logarithmic scale with
 * a threshold and changes state only after enough disagreeing blocks. In adaptive mode it also
 * gathers levels over a window, from which adaptThreshold moves the threshold.
 */
#include "audio/voice_detect_filter.h"

#include "platform/trace.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace audio {

// The handlers call virtual methods through the captured pointer, so a derived class's overrides
// run. They stay tied to this object, so they must not outlive it.
CVoiceDetectFilter::CVoiceDetectFilter()
    : receivedHandler([this](FilterInfo& info, int extra) { ReceivedPacket(info, extra); }),
      transmitHandler([this](FilterInfo& info, int extra) { TransmitPacket(info, extra); }) {}

void CVoiceDetectFilter::SetSilenceDetectionMode(int32_t mode, uint32_t newFrameTime, uint32_t newThreshold,
                                                 uint32_t signalPeriod, uint32_t silencePeriod,
                                                 uint32_t adaptivePeriod) {
  detectMode = mode;
  frameTime = newFrameTime;
  const uint32_t frame = std::max(newFrameTime, 1u);
  // Rounds up: a period of 100 samples with frames of 80 gives (100 + 79) / 80 = 2 frames.
  auto frames = [frame](uint32_t period) { return (period + frame - 1) / frame; };
  signalDeadband = frames(signalPeriod);
  silenceDeadband = frames(silencePeriod);
  adaptiveFrames = frames(adaptivePeriod);
  if (mode == AdaptiveThreshold) {
    // Zero marks a threshold not yet learned; IsSilent seeds it from the first usable level.
    threshold = 0;
    restartWindow();
    inTalk = false;
  } else {
    threshold = newThreshold;
  }
}

int32_t CVoiceDetectFilter::GetSilenceDetectionMode(bool* talk, unsigned* linearThreshold) const {
  if (talk != nullptr)
    *talk = inTalk;
  // The threshold is the complement of a mu-law code, so it is complemented back before decoding.
  if (linearThreshold != nullptr)
    *linearThreshold = static_cast<unsigned>(CMyMuLawCodec::DecodeSample(static_cast<uint8_t>(~threshold & 0xFF)));
  return detectMode;
}

unsigned CVoiceDetectFilter::GetSignalLevel(const int16_t* samples, int byteCount) const {
  const int n = byteCount / 2;
  if (n <= 0)
    return 0;
  uint64_t sum = 0;
  // Widening before abs matters for -32768, whose magnitude does not fit 16 bits. Samples 100 and
  // -300 average to 200.
  for (int i = 0; i < n; ++i)
    sum += static_cast<uint64_t>(std::abs(int32_t{samples[i]}));
  return static_cast<unsigned>(sum / static_cast<uint64_t>(n));
}

void CVoiceDetectFilter::restartWindow() {
  signalMin = 0xFFFFFFFF;
  silenceMax = 0;
  signalFrames = 0;
  silenceFrames = 0;
}

bool CVoiceDetectFilter::IsSilent(FilterInfo& info) {
  if (detectMode == NoDetection)
    return false;
  unsigned level = GetSignalLevel(info.buffer, info.blockBytes());
  // The mean computed here cannot exceed 32768, so only an override can return this value; the
  // block then counts as voice and the detector state stays untouched.
  if (level == 0xFFFFFFFF)
    return false;
  // Mu-law codes fall as positive samples grow, so the complement gives a scale that rises with
  // loudness.
  level = static_cast<uint8_t>(~levelEncoder.EncodeSample(static_cast<int16_t>(level & 0xFFFF)));

  const bool loud = level > threshold;
  // A block that agrees with the current state clears the count. Counting from 0 with a silence
  // deadband of 3, the third quiet block in a row ends the talk.
  if (loud == inTalk) {
    changeFrames = 0;
  } else if (++changeFrames >= (inTalk ? silenceDeadband : signalDeadband)) {
    inTalk = !inTalk;
    CTRACE(5, "Codec\tSilence detection transition: {} level={} threshold={}", inTalk ? "Talk" : "Silent", level,
           threshold);
    restartWindow();
  }

  if (detectMode == FixedThreshold)
    return !inTalk;

  // Seeding takes half the level, so 40 gives 20. Levels 0 and 1 would halve to 0 and are passed
  // over. Blocks are reported silent until the threshold exists, including the one that sets it.
  if (threshold == 0) {
    if (level > 1) {
      threshold = level / 2;
      CTRACE(5, "Codec\tSilence detection threshold initialised to: {}", threshold);
    }
    return true;
  }

  if (loud) {
    signalMin = std::min(signalMin, level);
    ++signalFrames;
  } else {
    silenceMax = std::max(silenceMax, level);
    ++silenceFrames;
  }
  // The window closes once it holds one block more than adaptiveFrames.
  if (signalFrames + silenceFrames <= adaptiveFrames)
    return !inTalk;
  adaptThreshold();
  restartWindow();
  return !inTalk;
}

void CVoiceDetectFilter::adaptThreshold() {
  // A window of no loud frames has no quietest loud level to move towards (signalMin is still all ones),
  // which an adaptive period of 0 would otherwise take for a loud window.
  if (signalFrames > 0 && signalFrames >= adaptiveFrames) {
    // Loud levels lie above the threshold, so the subtraction cannot wrap. Moves a quarter of the
    // way: threshold 20 and quietest loud level 60 give 30.
    const uint32_t delta = (signalMin - threshold) / 4;
    if (delta != 0) {
      threshold += delta;
      CTRACE(5, "Codec\tSilence detection threshold increased to: {}", threshold);
    }
  } else if (silenceFrames >= adaptiveFrames) {
    // Threshold 20 and loudest quiet level 10 give 16. The added 1 keeps the result above 0, which
    // would restart the learning.
    const uint32_t lowered = (threshold + silenceMax) / 2 + 1;
    if (lowered != threshold) {
      threshold = lowered;
      CTRACE(5, "Codec\tSilence detection threshold decreased to: {}", threshold);
    }
  } else if (signalFrames > silenceFrames) {
    ++threshold;
    CTRACE(5, "Codec\tSilence detection threshold incremented to: {} signal={} {} silence={} {}", threshold,
           signalFrames, signalMin, silenceFrames, silenceMax);
  }
}

void CVoiceDetectFilter::TraceFirstReceived() {
  if (firstReceived) {
    firstReceived = false;
    CTRACE(5, "Voice Detect\tStarted received process payload type {}", 1);
  }
}

void CVoiceDetectFilter::TraceFirstTransmit() {
  if (firstTransmit) {
    firstTransmit = false;
    CTRACE(5, "Voice Detect\tStarted transmit process payload type {}", 1);
  }
}

void CVoiceDetectFilter::ReceivedPacket(FilterInfo& info, int) {
  TraceFirstReceived();
  const int32_t bytes = info.blockBytes();
  if (bytes > 0 && voiceDetected.load(std::memory_order_relaxed))
    std::memset(info.buffer, 0, static_cast<size_t>(bytes));
}

void CVoiceDetectFilter::TransmitPacket(FilterInfo& info, int) {
  TraceFirstTransmit();
  // An empty block leaves the last decision in force.
  if (info.blockBytes() == 0)
    return;
  const bool wasDetected = voiceDetected.load(std::memory_order_relaxed);
  const bool detected = !IsSilent(info);
  voiceDetected.store(detected, std::memory_order_relaxed);
  if (detected && !wasDetected)
    CTRACE(5, "Voice Detect filter\tDetect voice ON");
  else if (!detected && wasDetected)
    CTRACE(5, "Voice Detect filter\tDetect voice OFF");
}

}  // namespace audio
