// audio/ring_storage.h - The byte ring shared by AudioBuffer and CyclicBuffer: storage, positions and lock.
//
// The write position is (bufferStart + bufferLen) mod bufferSize. A write that does not fit drops the oldest
// bytes; a write longer than the whole ring keeps only its newest bufferSize bytes. Reads and writes copy in
// at most two pieces and never allocate; only construction and Resize do.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace audio {

class RingStorage {
public:
  RingStorage(const RingStorage&) = delete;
  RingStorage& operator=(const RingStorage&) = delete;

  /// Stored bytes.
  int GetSize() const;
  /// Capacity in bytes.
  int GetBufferSize() const;
  /// Replaces the storage by `newSize` zeroed bytes and empties the ring; returns the stored count, 0.
  int Resize(int newSize);

protected:
  /// A negative size gives an empty ring of capacity 0, which stores nothing.
  explicit RingStorage(int size);
  ~RingStorage() = default;

  // The helpers below expect `lock` to be held.

  /// Calls piece(pointer, length) for the up to two stored pieces of the first `count` bytes (count <= bufferLen)
  /// and removes them from the ring.
  template <class Piece>
  void consumeLocked(int count, Piece piece);
  /// Calls piece(pointer, length) for the up to two stored pieces of the first `count` bytes without removing them.
  template <class Piece>
  void peekLocked(int count, Piece piece) const;
  void appendLocked(const uint8_t* src, int count);
  /// Moves up to `count` stored bytes to `out` and zero-fills the rest of the `count` bytes.
  void readZeroFilledLocked(uint8_t* out, int count);

  mutable std::mutex lock;
  std::vector<uint8_t> buffer;
  int32_t bufferLen = 0;    // stored bytes
  int32_t bufferStart = 0;  // index of the oldest stored byte
  int32_t bufferSize = 0;   // capacity
  int32_t bufferRead = 0;   // bufferStart after the last read (traces)
  int32_t bufferWrite = 0;  // where the last piece of the last write began (traces)
};

template <class Piece>
void RingStorage::consumeLocked(int count, Piece piece) {
  if (bufferStart + count > bufferSize) {
    const int first = bufferSize - bufferStart;
    piece(buffer.data() + bufferStart, first);
    bufferLen -= first;
    count -= first;
    bufferStart = 0;
  }
  if (count > 0) {
    piece(buffer.data() + bufferStart, count);
    bufferLen -= count;
    bufferStart = (bufferStart + count) % bufferSize;
  }
}

template <class Piece>
void RingStorage::peekLocked(int count, Piece piece) const {
  int start = bufferStart;
  if (start + count > bufferSize) {
    const int first = bufferSize - start;
    piece(buffer.data() + start, first);
    count -= first;
    start = 0;
  }
  if (count > 0)
    piece(buffer.data() + start, count);
}

}  // namespace audio
