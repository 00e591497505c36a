/*
 * Keeps the newest bytes in a fixed ring described by a start index and a stored length. Appending
 * first makes room by advancing the start, then copies at the end of the stored bytes; reading
 * takes from the start. The public methods take the lock themselves, so code already holding it
 * must not call them.
 */
#include "audio/ring_storage.h"

#include <algorithm>
#include <cstring>

namespace audio {

RingStorage::RingStorage(int size) : buffer(static_cast<size_t>(std::max(size, 0))), bufferSize(std::max(size, 0)) {}

int RingStorage::GetSize() const {
  std::lock_guard guard(lock);
  return bufferLen;
}

int RingStorage::GetBufferSize() const {
  std::lock_guard guard(lock);
  return bufferSize;
}

int RingStorage::Resize(int newSize) {
  std::lock_guard guard(lock);
  bufferSize = std::max(newSize, 0);
  buffer.assign(static_cast<size_t>(bufferSize), 0);
  bufferLen = 0;
  bufferStart = 0;
  return bufferLen;
}

void RingStorage::appendLocked(const uint8_t* src, int count) {
  if (count > bufferSize) {
    // Only the newest bytes can survive a write longer than the ring.
    src += count - bufferSize;
    count = bufferSize;
  }
  // Also returns for a ring of capacity 0, which would otherwise divide by zero in the modulo
  // below.
  if (count <= 0)
    return;
  if (bufferLen + count > bufferSize) {
    // With capacity 8, 6 bytes stored and 4 to add, the 2 oldest go.
    const int drop = bufferLen + count - bufferSize;
    bufferStart = (bufferStart + drop) % bufferSize;
    bufferLen -= drop;
  }
  int position = (bufferStart + bufferLen) % bufferSize;
  // Capacity 8, position 6 and count 4: two bytes fill indexes 6 and 7, the other two go to index
  // 0.
  if (position + count > bufferSize) {
    const int first = bufferSize - position;
    std::memcpy(buffer.data() + position, src, static_cast<size_t>(first));
    bufferLen += first;
    position = 0;
    src += first;
    count -= first;
  }
  std::memcpy(buffer.data() + position, src, static_cast<size_t>(count));
  bufferLen += count;
  bufferWrite = position;
}

void RingStorage::readZeroFilledLocked(uint8_t* out, int count) {
  const int n = std::min(count, static_cast<int>(bufferLen));
  // Must precede the copy, because the lambda advances out.
  std::memset(out + n, 0, static_cast<size_t>(count - n));
  consumeLocked(n, [&out](const uint8_t* piece, int length) {
    std::memcpy(out, piece, static_cast<size_t>(length));
    out += length;
  });
  bufferRead = bufferStart;
}

}  // namespace audio
