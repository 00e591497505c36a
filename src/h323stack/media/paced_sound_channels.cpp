/*
 * Makes each Read and Write last as long as the audio it moves, so callers run at real-time speed
 * without a sound card. The tone and recording channels handle their samples first and then call
 * pace, which sleeps until the running byte total is due. Close cuts that sleep short, and later
 * calls return false.
 */
#include "h323stack/media/paced_sound_channels.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace h323 {

bool PacedSoundChannel::Close() {
  {
    // The flag changes under the mutex pace waits with; otherwise a pace between its test of
    // m_open and its sleep would miss the notify.
    std::lock_guard lock(m_paceMutex);
    m_open = false;
  }
  m_closed.notify_all();
  return true;
}

void PacedSoundChannel::pace(std::size_t bytes) {
  const auto now = std::chrono::steady_clock::now();
  if (!m_started) {
    m_started = true;
    m_start = now;
  }
  m_paced += bytes;
  m_bytesMoved += bytes;
  // 16 bytes a millisecond at 8000 16-bit samples a second.
  std::unique_lock lock(m_paceMutex);
  // Deadlines count from the first call, so a late caller catches up and no drift builds: after
  // ten blocks of 320 bytes, 3200 * 1000 / 16 = 200000 microseconds.
  m_closed.wait_until(lock, m_start + std::chrono::microseconds(m_paced * 1000 / 16), [this] { return !m_open; });
}

ToneSoundChannel::ToneSoundChannel(double frequency, std::int16_t amplitude) : m_frequency(frequency), m_amplitude(amplitude) {}

bool ToneSoundChannel::Read(void* buffer, std::size_t length) {
  if (!IsOpen()) return false;
  auto* samples = static_cast<std::int16_t*>(buffer);
  // m_sampleIndex runs on between calls, which keeps the sine in phase across buffers.
  for (std::size_t i = 0; i < length / 2; ++i, ++m_sampleIndex)
    samples[i] = static_cast<std::int16_t>(m_amplitude * std::sin(2 * std::numbers::pi * m_frequency * static_cast<double>(m_sampleIndex) / 8000.0));
  m_lastReadCount = length / 2 * 2;
  pace(m_lastReadCount);
  return true;
}

bool ToneSoundChannel::Write(const void*, std::size_t length) {
  if (!IsOpen()) return false;
  m_lastWriteCount = length;
  pace(length);
  return true;
}

bool RecordingSoundChannel::Read(void* buffer, std::size_t length) {
  if (!IsOpen()) return false;
  std::memset(buffer, 0, length);
  m_lastReadCount = length;
  pace(length);
  return true;
}

bool RecordingSoundChannel::Write(const void* buffer, std::size_t length) {
  if (!IsOpen()) return false;
  {
    std::lock_guard lock(m_mutex);
    const auto* samples = static_cast<const std::int16_t*>(buffer);
    m_samples.insert(m_samples.end(), samples, samples + length / 2);
  }
  m_lastWriteCount = length;
  pace(length);
  return true;
}

std::vector<std::int16_t> RecordingSoundChannel::Samples() const {
  std::lock_guard lock(m_mutex);
  return m_samples;
}

}  // namespace h323
