// audio/voice_detect_filter.h - Adaptive silence detector on the local (transmitted) audio that mutes the far
// end's (received) audio while the local side speaks; the base of the level and silence-disconnect filters.
//
// Thread contract: on a call the transmit handler runs on the encoding media thread and the received handler on
// the decoding one; only `voiceDetected` crosses between them. The detector state belongs to the transmit side.
#pragma once

#include "audio/filter_info.h"
#include "audio/g711_codec.h"

#include <atomic>
#include <cstdint>

namespace audio {

class CVoiceDetectFilter {
public:
  enum DetectMode : int32_t { NoDetection = 0, FixedThreshold = 1, AdaptiveThreshold = 2 };

  CVoiceDetectFilter();
  virtual ~CVoiceDetectFilter() = default;
  CVoiceDetectFilter(const CVoiceDetectFilter&) = delete;
  CVoiceDetectFilter& operator=(const CVoiceDetectFilter&) = delete;

  virtual const char* GetClass() const { return "CVoiceDetectFilter"; }

  /// Sets the mode and, in samples, the frame time, the signal and silence deadbands and the adaptive period;
  /// the periods are kept in whole frames, rounded up. Adaptive mode starts over learning its threshold in
  /// silence; the other modes take `threshold` (on the detector's logarithmic scale, 0 .. 127). A frame time of
  /// 0 counts the periods in samples. Call before the transmit handler can run.
  void SetSilenceDetectionMode(int32_t mode, uint32_t frameTime, uint32_t threshold, uint32_t signalDeadband,
                               uint32_t silenceDeadband, uint32_t adaptivePeriod);
  /// Writes the detector state and the threshold as a linear level to whichever pointer is not null.
  int32_t GetSilenceDetectionMode(bool* inTalk, unsigned* threshold) const;

  const PacketNotifier* GetReceivedHandler() const { return &receivedHandler; }
  const PacketNotifier* GetTransmitHandler() const { return &transmitHandler; }

  /// Runs the detector on one block; true for silence.
  virtual bool IsSilent(FilterInfo& info);
  /// Mean magnitude of the whole samples in `byteCount` bytes; 0 when there is none.
  virtual unsigned GetSignalLevel(const int16_t* samples, int byteCount) const;
  /// Zeroes each received block while local voice is detected.
  virtual void ReceivedPacket(FilterInfo& info, int);
  /// Detects local voice in each transmitted block; the block is not changed.
  virtual void TransmitPacket(FilterInfo& info, int);

  bool IsVoiceDetected() const { return voiceDetected.load(std::memory_order_relaxed); }

protected:
  /// The base handlers' first-call traces; derived handlers run them first.
  void TraceFirstReceived();
  void TraceFirstTransmit();
  void SetVoiceDetected(bool detected) { voiceDetected.store(detected, std::memory_order_relaxed); }

private:
  void restartWindow();
  void adaptThreshold();

  CMyMuLawCodec thresholdDecoder{64};
  CMyMuLawCodec levelEncoder{64};
  PacketNotifier receivedHandler;
  PacketNotifier transmitHandler;
  bool firstReceived = true;
  bool firstTransmit = true;
  std::atomic<bool> voiceDetected = false;
  uint32_t frameTime = 0;
  int32_t detectMode = NoDetection;
  uint32_t signalDeadband = 0;
  uint32_t silenceDeadband = 0;
  uint32_t adaptiveFrames = 0;
  bool inTalk = false;
  uint32_t changeFrames = 0;
  uint32_t threshold = 0;
  uint32_t signalMin = 0xFFFFFFFF;
  uint32_t silenceMax = 0;
  uint32_t signalFrames = 0;
  uint32_t silenceFrames = 0;
};

}  // namespace audio
