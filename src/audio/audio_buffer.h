// audio/audio_buffer.h - Locked byte ring for audio blocks: an empty ring reads as silence.
//
// Shared by one producer and one consumer thread; every operation holds the ring's lock for its whole run.
#pragma once

#include "audio/ring_storage.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>

namespace audio {

class AudioBuffer : private RingStorage {
public:
  /// Capacity of one audio buffer as the block settings give it now (g_PcmBufferBytes).
  AudioBuffer();
  explicit AudioBuffer(int size);

  using RingStorage::GetBufferSize;
  using RingStorage::GetSize;
  using RingStorage::Resize;

  /// Removes up to `count` bytes into `dst` and zero-fills the rest of the `count` bytes.
  void Read(void* dst, int count);
  /// Removes up to `count` bytes and adds them as 16-bit samples into `dst`, saturating; bytes of `dst` past
  /// the stored count keep their values. False, `dst` untouched, when `count` is 0 or the ring is empty.
  /// Audio counts are even, so a sample never straddles the end of the storage.
  bool ReadMix(int16_t* dst, int count);
  /// Removes the first `count` bytes when that many are stored and none of their 16-bit samples reaches
  /// `quietPeak` in size; false, the ring untouched, otherwise.
  bool DropQuiet(int count, int quietPeak);
  /// Appends `count` bytes, dropping the oldest stored bytes when they do not fit.
  void Write(const void* src, int count);
  /// Waits until at least `count` bytes are stored, at most `timeout`; whether they are.
  bool WaitForBytes(int count, std::chrono::microseconds timeout);

private:
  std::condition_variable m_written;
};

}  // namespace audio
