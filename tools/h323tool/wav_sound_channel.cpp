/*
 * Records each written block to the WAV file and answers reads with silence, pacing both.
 */
#include "wav_sound_channel.h"

#include <cstring>
#include <vector>

bool WavSoundChannel::Read(void* buffer, std::size_t length) {
  if (!IsOpen()) return false;
  std::memset(buffer, 0, length);
  m_lastReadCount = length;
  pace(length);
  return true;
}

bool WavSoundChannel::Write(const void* buffer, std::size_t length) {
  if (!IsOpen()) return false;
  // Whole 16-bit samples only: a length of 321 gives 160 samples, and the odd last byte is not
  // recorded.
  std::vector<int16_t> block(length / 2);
  std::memcpy(block.data(), buffer, block.size() * 2);
  audio::FilterInfo info{*this, block.data(), static_cast<int32_t>(block.size() * 2), static_cast<int32_t>(block.size() * 2)};
  m_file.ReceivedPacket(info, 0);
  m_lastWriteCount = length;
  pace(length);
  return true;
}
