#include "audio/self_listening_filter.h"

#include "audio/device_filter_host.h"
#include "audio/filter_block.h"
#include "audio/mix_pcm_samples.h"
#include "audio/pcm_sample.h"

#include <vector>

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
  if (host == nullptr || !host->GetSelfListening(level))
    return;
  const int bytes = info.blockBytes();
  std::vector<int16_t> scratch(static_cast<size_t>(bytes / 2));
  microphoneRing.Read(scratch.data(), bytes);
  for (auto& sample : scratch)
    sample = ScaleSample(sample, level);
  MixPcmSamples(info.buffer, scratch.data(), bytes);
}

}  // namespace audio
