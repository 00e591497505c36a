// audio/rt_mode_filter.h - The filter a sound thread carries while its device is in RT mode; the RT mixing
// itself is the thread's, so the filter leaves the audio unchanged.
#pragma once

#include "audio/filter_info.h"

namespace audio {

class CRTModeFilter {
public:
  CRTModeFilter();
  CRTModeFilter(const CRTModeFilter&) = delete;
  CRTModeFilter& operator=(const CRTModeFilter&) = delete;

  const PacketNotifier* GetReceivedHandler() const { return &receivedHandler; }
  const PacketNotifier* GetTransmitHandler() const { return &transmitHandler; }

private:
  PacketNotifier receivedHandler;
  PacketNotifier transmitHandler;
};

}  // namespace audio
