// audio/device_filters.h - The filters a USB sound thread runs on its device's audio, chosen by the device's
// product id, with their handlers in the order the thread runs them.
#pragma once

#include "audio/enhancement_volume_filter.h"
#include "audio/filter_info.h"
#include "audio/mix_filter.h"
#include "audio/self_listening_filter.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace audio {

class DeviceFilterSet {
public:
  /// Headsets, handsets and microphones (0x8004, 0x8008, 0x8009, 0x800E, 0x800F) get the enhancement and the
  /// mix filter; those that play and record a speaker's voice (0x8008, 0x8009, 0x800F) also the side tone.
  /// A documenting device, and any other product, gets none.
  DeviceFilterSet(uint16_t productId, bool documentingDevice);

  /// Handlers for each microphone block read from the device, in running order.
  const std::vector<const PacketNotifier*>& RecordHandlers() const { return recordHandlers; }
  /// Handlers for each block about to be played to the device, in running order.
  const std::vector<const PacketNotifier*>& PlayHandlers() const { return playHandlers; }

  /// Null when the device has no such filter.
  CMixFilter* GetMixFilter() const { return mixFilter.get(); }
  CSelfListeningFilter* GetSelfListeningFilter() const { return selfListeningFilter.get(); }
  CVoiceDetectAndEnhancementVolumeFilter* GetEnhancementFilter() const { return enhancementFilter.get(); }

private:
  std::unique_ptr<CVoiceDetectAndEnhancementVolumeFilter> enhancementFilter;
  std::unique_ptr<CMixFilter> mixFilter;
  std::unique_ptr<CSelfListeningFilter> selfListeningFilter;
  std::vector<const PacketNotifier*> recordHandlers;
  std::vector<const PacketNotifier*> playHandlers;
};

}  // namespace audio
