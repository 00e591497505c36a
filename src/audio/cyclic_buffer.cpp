/*
 * A locked byte ring where a caller can look ahead with Peek and then take the bytes with Read or
 * drop them with Skip. Each call locks separately, so peeked bytes are sure to be still in front
 * only if no other thread has read, skipped or overwritten them in between.
 */
#include "audio/cyclic_buffer.h"

#include <algorithm>
#include <cstring>

namespace audio {

CyclicBuffer::CyclicBuffer(int size) : RingStorage(size) {}

bool CyclicBuffer::Read(void* dst, int count) {
  if (count <= 0)
    return false;
  auto* out = static_cast<uint8_t*>(dst);
  std::lock_guard guard(lock);
  if (bufferLen == 0)
    return false;
  readZeroFilledLocked(out, count);
  return true;
}

bool CyclicBuffer::Skip(int count) {
  if (count <= 0)
    return false;
  std::lock_guard guard(lock);
  if (bufferLen == 0)
    return false;
  consumeLocked(std::min(count, bufferLen), [](const uint8_t*, int) {});
  bufferRead = bufferStart;
  return true;
}

bool CyclicBuffer::Peek(void* dst, int count) const {
  if (count <= 0)
    return false;
  auto* out = static_cast<uint8_t*>(dst);
  std::lock_guard guard(lock);
  // All or nothing, unlike Read: with 10 bytes stored and 12 asked, Peek fails while Read gives 10
  // and two zeros.
  if (bufferLen < count)
    return false;
  peekLocked(count, [&out](const uint8_t* piece, int length) {
    std::memcpy(out, piece, static_cast<size_t>(length));
    out += length;
  });
  return true;
}

bool CyclicBuffer::Write(const void* src, int count) {
  if (count <= 0)
    return false;
  std::lock_guard guard(lock);
  appendLocked(static_cast<const uint8_t*>(src), count);
  return true;
}

}  // namespace audio
