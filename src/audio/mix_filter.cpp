#include "audio/mix_filter.h"

#include "audio/device_filter_host.h"
#include "audio/filter_block.h"

namespace audio {

CMixFilter::CMixFilter() : PacketFilter("Mixing Filter"), localRing(FilterRingBytes()), mixRing(FilterRingBytes()) {}

int CMixFilter::ReadMixed(int16_t* dst, int count) {
  // The ring's lock is taken per call; only the listening mixer takes from the mix, so the size seen here
  // cannot shrink before the read.
  if (count <= 0 || mixRing.GetSize() < count)
    return 0;
  mixRing.Read(dst, count);
  return count;
}

void CMixFilter::ReceivedPacket(FilterInfo& info, int) {
  TraceFirstReceived();
  if (!IsFilterBlock(info))
    return;
  const int bytes = info.blockBytes();
  receivedScratch.assign(info.buffer, info.buffer + bytes / 2);
  localRing.ReadMix(receivedScratch.data(), bytes);
  mixRing.Write(receivedScratch.data(), bytes);
}

void CMixFilter::TransmitPacket(FilterInfo& info, int) {
  TraceFirstTransmit();
  if (!IsFilterBlock(info))
    return;
  const int bytes = info.blockBytes();
  localRing.Write(info.buffer, bytes);
  const DeviceFilterHost* host = DeviceHostOf(info);
  if (host == nullptr || !host->CheckUsbDeviceKind(0))
    mixRing.Write(info.buffer, bytes);
}

}  // namespace audio
