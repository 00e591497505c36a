// audio/read_sound_once.h - Reads a sound once through, one buffer at a time, as a channel plays a signal.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace audio {

/// Copies the part of `sound` from byte `position` on into `buffer`, at most `length` bytes and whole samples
/// only, and moves `position` past it; the rest of the buffer is left as it is. True once the sound has been
/// read to its end, `position` then back at 0.
inline bool readSoundOnce(const std::vector<int16_t>& sound, std::size_t& position, void* buffer,
                          std::size_t length) {
  const std::size_t soundBytes = sound.size() * 2;
  if (position < soundBytes) {
    const std::size_t count = std::min(length, soundBytes - position) & ~std::size_t{1};
    std::memcpy(buffer, sound.data() + position / 2, count);
    position += count;
  }
  if (position < soundBytes) return false;
  position = 0;
  return true;
}

}  // namespace audio
