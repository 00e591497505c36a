#include "audio/second_operator_filter.h"

#include "audio/filter_block.h"
#include "audio/mix_pcm_samples.h"

#include <algorithm>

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
  int16_t* scratch = ScratchBlock(receivedScratch, bytes);
  if (joinMode == 0) {
    playbackRing.Read(scratch, bytes);
    if (pttPressed)
      MixPcmSamples(scratch, info.buffer, bytes);
    if (playerChannel)
      playerChannel->WritePlayData(scratch, bytes);
  }
  microphoneRing.Write(info.buffer, bytes);
  // Silence unless the second operator's device delivers: what was played to it must not come back.
  std::fill_n(scratch, bytes / 2, int16_t{0});
  if (recorderChannel)
    recorderChannel->ReadRecordData(scratch, bytes);
  if (joinMode != 0)
    std::copy_n(scratch, bytes / 2, info.buffer);
  else if (!pttPressed)
    MixPcmSamples(info.buffer, scratch, bytes);
  microphoneRing.Write(scratch, bytes);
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
  microphoneRing.Read(ScratchBlock(transmitScratch, bytes), bytes);
  microphoneRing.Read(info.buffer, bytes);
}

}  // namespace audio
