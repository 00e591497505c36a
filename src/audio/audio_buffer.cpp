/*
 * Moves audio bytes through the inherited ring, with each operation taking the lock before it
 * calls a helper of RingStorage whose name ends in Locked. The helpers hand stored bytes over in
 * pieces, so the callbacks here advance their own output pointer. Write signals the condition that
 * WaitForBytes sleeps on.
 */
#include "audio/audio_buffer.h"

#include "audio/mix_pcm_samples.h"
#include "foundation/globals.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace audio {

AudioBuffer::AudioBuffer() : AudioBuffer(foundation::g_PcmBufferBytes.load()) {}

AudioBuffer::AudioBuffer(int size) : RingStorage(size) {}

void AudioBuffer::Read(void* dst, int count) {
  if (count <= 0)
    return;
  auto* out = static_cast<uint8_t*>(dst);
  std::lock_guard guard(lock);
  readZeroFilledLocked(out, count);
}

bool AudioBuffer::ReadMix(int16_t* dst, int count) {
  if (count <= 0)
    return false;
  auto* out = reinterpret_cast<uint8_t*>(dst);
  std::lock_guard guard(lock);
  if (bufferLen == 0)
    return false;
  consumeLocked(std::min(count, bufferLen), [&out](const uint8_t* piece, int length) {
    mixPcmBytes(out, piece, length);
    out += length;
  });
  return true;
}

bool AudioBuffer::DropQuiet(int count, int quietPeak) {
  if (count <= 0 || count % 2 != 0)
    return false;
  std::lock_guard guard(lock);
  if (bufferLen < count)
    return false;
  bool quiet = true;
  // Audio counts are even, so a piece never splits a sample.
  peekLocked(count, [&](const uint8_t* piece, int length) {
    for (int i = 0; quiet && i + 1 < length; i += 2) {
      int16_t sample;
      // Copied out because a byte pointer into the ring need not be aligned for int16_t.
      std::memcpy(&sample, piece + i, sizeof sample);
      // With quietPeak 100, a sample of -99 is quiet and -100 is not; the first loud one ends the
      // scan.
      quiet = std::abs(static_cast<int>(sample)) < quietPeak;
    }
  });
  // Still under the same lock, so the bytes removed are exactly those just checked.
  if (quiet)
    consumeLocked(count, [](const uint8_t*, int) {});
  return quiet;
}

void AudioBuffer::Write(const void* src, int count) {
  if (count <= 0)
    return;
  {
    std::lock_guard guard(lock);
    appendLocked(static_cast<const uint8_t*>(src), count);
  }
  m_written.notify_all();
}

bool AudioBuffer::WaitForBytes(int count, std::chrono::microseconds timeout) {
  std::unique_lock guard(lock);
  return m_written.wait_for(guard, timeout, [&] { return bufferLen >= count; });
}

}  // namespace audio
