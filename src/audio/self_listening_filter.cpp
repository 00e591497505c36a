/*
 * Stores microphone blocks in a ring on the reading path and, on the playing path, mixes a scaled
 * copy into the block about to be played.
 */
#include "audio/self_listening_filter.h"

#include "audio/device_filter_host.h"
#include "audio/filter_block.h"
#include "audio/mix_pcm_samples.h"
#include "audio/pcm_sample.h"

namespace audio {

CSelfListeningFilter::CSelfListeningFilter() : PacketFilter("Self-Listening Filter"), microphoneRing(FilterRingBytes()) {}

void CSelfListeningFilter::ReceivedPacket(FilterInfo& info, int) {
  TraceFirstReceived();
  if (IsFilterBlock(info))
    microphoneRing.Write(info.buffer, info.blockBytes());
}

void CSelfListeningFilter::TransmitPacket(FilterInfo& info, int) {
  TraceFirstTransmit();
  if (!IsFilterBlock(info))
    return;
  const DeviceFilterHost* host = DeviceHostOf(info);
  double level = 0.0;
  // With self-listening off, the played block stays as it is and the ring is not read.
  if (host == nullptr || !host->GetSelfListening(level))
    return;
  const int bytes = info.blockBytes();
  int16_t* microphone = ScratchBlock(transmitScratch, bytes);
  microphoneRing.Read(microphone, bytes);
  // Scaling happens in the working block, before the mix, so the level affects the microphone
  // audio alone: at 0.5 a sample of 1000 adds 500.
  for (auto& sample : transmitScratch)
    sample = ScaleSample(sample, level);
  MixPcmSamples(info.buffer, microphone, bytes);
}

}  // namespace audio
