// audio/rt_mode_filter.h - The filter a sound thread carries while its device is in RT mode; the RT mixing
// itself is the thread's, so the filter leaves the audio unchanged and writes no trace lines.
#pragma once

#include "audio/packet_filter.h"

namespace audio {

class CRTModeFilter final : public PacketFilter {
public:
  CRTModeFilter() : PacketFilter(nullptr) {}

  void ReceivedPacket(FilterInfo&, int) override {}
  void TransmitPacket(FilterInfo&, int) override {}
};

}  // namespace audio
