// audio/filter_block.h - Which blocks the device and enhancement filters work on.
#pragma once

#include "audio/filter_info.h"
#include "foundation/globals.h"

namespace audio {

/// Blocks of one to four audio blocks; an empty or longer block passes a filter unchanged and changes no state.
inline bool IsFilterBlock(const FilterInfo& info) {
  return info.blockBytes() > 0 && info.bufferLength <= 4 * foundation::g_PcmPacketBytes.load();
}

/// Bytes of the rings that the device filters keep: four audio blocks.
inline int FilterRingBytes() { return 4 * foundation::g_PcmPacketBytes.load(); }

}  // namespace audio
