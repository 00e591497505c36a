// audio/filter_info.h - The packet-filter convention: a filter offers a received and a transmit handler, each a
// notifier that takes one block of 16-bit samples in a FilterInfo and changes it in place.
//
// Two producers call the handlers: a call's codec adapter (received handler with the far end's decoded audio,
// transmit handler with the local audio about to be encoded) and a USB sound thread (received handler with the
// microphone block it read, transmit handler with the block it is about to play). What a handler leaves in the
// buffer goes on.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>

namespace audio {

/// Whoever calls a filter: the codec adapter of a call or a USB sound thread. Filters that only run on devices
/// reach their sound thread through it.
class FilterProducer {
public:
  virtual ~FilterProducer() = default;
};

struct FilterInfo {
  FilterProducer& codec;  // the caller
  int16_t* buffer;        // the block, changed in place
  int32_t bufferSize;     // bytes available at buffer
  int32_t bufferLength;   // bytes in the block (even)

  /// Bytes a handler may touch: the block length, bounded by the space that is really there.
  int32_t blockBytes() const { return std::clamp(bufferLength, 0, std::max(bufferSize, 0)); }
};

/// A filter handler; the integer is the producer's and none of the filters uses it.
using PacketNotifier = std::function<void(FilterInfo&, int)>;

}  // namespace audio
