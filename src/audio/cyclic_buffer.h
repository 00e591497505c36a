// audio/cyclic_buffer.h - Locked raw byte ring whose reads report whether anything was there; it can peek
// and skip, as a frame decoder that looks ahead needs.
#pragma once

#include "audio/ring_storage.h"

namespace audio {

class CyclicBuffer : protected RingStorage {
public:
  explicit CyclicBuffer(int size);

  using RingStorage::GetBufferSize;
  using RingStorage::GetSize;
  using RingStorage::Resize;

  /// False, `dst` untouched, when `count` is 0 or the ring is empty; otherwise removes up to `count` bytes into
  /// `dst`, zero-fills the part it could not fill, and returns true.
  bool Read(void* dst, int count);
  /// Drops up to `count` bytes from the read side; false when `count` is 0 or the ring is empty.
  bool Skip(int count);
  /// Copies exactly `count` bytes from the read position without removing them; false, `dst` untouched, when
  /// fewer are stored.
  bool Peek(void* dst, int count) const;
  /// Appends `count` bytes, dropping the oldest stored bytes when they do not fit; false only for `count` 0.
  bool Write(const void* src, int count);
};

}  // namespace audio
