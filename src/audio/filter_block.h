// audio/filter_block.h - Which blocks the device and enhancement filters work on.
#pragma once

#include "audio/filter_info.h"
#include "foundation/globals.h"

#include <cstdint>
#include <vector>

namespace audio {

/// Blocks of one to four audio blocks; an empty or longer block passes a filter unchanged and changes no state.
inline bool IsFilterBlock(const FilterInfo& info) {
  return info.blockBytes() > 0 && info.bufferLength <= 4 * foundation::g_PcmPacketBytes.load();
}

/// Bytes of the rings that the device filters keep: four audio blocks.
inline int FilterRingBytes() { return 4 * foundation::g_PcmPacketBytes.load(); }

/// A filter's working block of `bytes` bytes in `scratch`, which keeps its storage between calls so that the
/// audio paths allocate only when a block grows past the largest seen. The contents are unspecified.
inline int16_t* ScratchBlock(std::vector<int16_t>& scratch, int bytes) {
  scratch.resize(static_cast<size_t>(bytes + 1) / 2);
  return scratch.data();
}

}  // namespace audio
