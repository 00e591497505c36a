#include "audio/second_operator_filter.h"

#include "audio/filter_block.h"
#include "audio/mix_pcm_samples.h"

#include <algorithm>
#include <vector>

namespace audio {

CSecondOperatorFilter::CSecondOperatorFilter(DeviceChannelOpener& monitor)
    : PacketFilter("Second Operator Filter"), microphoneRing(FilterRingBytes()), playbackRing(FilterRingBytes()) {
  const std::string device = monitor.GetSecondOperatorDevice();
  playerChannel = monitor.OpenDeviceChannel(device, true);
  recorderChannel = monitor.OpenDeviceChannel(device, false);
}

void CSecondOperatorFilter::ReceivedPacket(FilterInfo& info, int) {
  TraceFirstReceived();
  if (!IsFilterBlock(info))
    return;
  const int bytes = info.blockBytes();
  const int joinMode = GetMode();
  const DeviceFilterHost* host = DeviceHostOf(info);
  const bool pttPressed = host != nullptr && host->IsPttPressed();
  std::vector<int16_t> scratch(static_cast<size_t>(bytes / 2));
  if (joinMode == 0) {
    playbackRing.Read(scratch.data(), bytes);
    if (pttPressed)
      MixPcmSamples(scratch.data(), info.buffer, bytes);
    if (playerChannel)
      playerChannel->WritePlayData(scratch.data(), bytes);
  }
  microphoneRing.Write(info.buffer, bytes);
  // Silence unless the second operator's device delivers: what was played to it must not come back.
  std::fill(scratch.begin(), scratch.end(), int16_t{0});
  if (recorderChannel)
    recorderChannel->ReadRecordData(scratch.data(), bytes);
  if (joinMode != 0)
    std::copy(scratch.begin(), scratch.end(), info.buffer);
  else if (!pttPressed)
    MixPcmSamples(info.buffer, scratch.data(), bytes);
  microphoneRing.Write(scratch.data(), bytes);
}

void CSecondOperatorFilter::TransmitPacket(FilterInfo& info, int) {
  TraceFirstTransmit();
  if (!IsFilterBlock(info))
    return;
  const int bytes = info.blockBytes();
  playbackRing.Write(info.buffer, bytes);
  if (GetMode() == 0)
    return;
  // The ring holds the first operator's block, then the second operator's: the first is taken out and the
  // second takes the played block's place, so that the first operator hears the second.
  std::vector<int16_t> firstOperator(static_cast<size_t>(bytes / 2));
  microphoneRing.Read(firstOperator.data(), bytes);
  microphoneRing.Read(info.buffer, bytes);
}

}  // namespace audio
