/*
 * Connects a codec's reads and writes to the conference through McuAudioConnection, one frame at a
 * time. Each transfer checks that the channel is open, waits out the frame's pace without the
 * lock, then locks and hands the frame over. The direction a channel does not serve returns false.
 */
#include "call/mcu_audio_channels.h"

#include <cstring>

namespace call {

McuAudioChannel::McuAudioChannel(McuAudioConnection& connection, audio::AudioDelay::TimeSource* time)
    : m_connection(connection), m_delay(time ? audio::AudioDelay(*time) : audio::AudioDelay()) {}

bool McuAudioChannel::Close() {
  std::lock_guard guard(m_mutex);
  if (!m_open) return false;
  m_open = false;
  return true;
}

bool McuAudioChannel::IsOpen() const {
  std::lock_guard guard(m_mutex);
  return m_open;
}

bool McuAudioChannel::paceIsLate(std::size_t length) {
  return m_delay.Delay(audio::PcmDuration(length));
}

// The pace is kept before the lock is taken: Close must not wait behind a media thread's paced sleep.
bool CMcuIncomingAudio::Write(const void* buffer, std::size_t length) {
  if (!IsOpen()) return false;
  const bool late = paceIsLate(length);
  std::lock_guard guard(m_mutex);
  // Close may have run during the paced wait, so the state is checked again; from here the lock
  // keeps Close out until the connection has returned.
  if (!m_open) return false;
  if (!late) m_connection.OnMcuIncomingAudio(buffer, static_cast<int>(length));
  // A late frame also counts as written in full, so the codec carries on as if it had been taken.
  m_lastWriteCount = length;
  return true;
}

bool CMcuIncomingAudio::Read(void*, std::size_t) { return false; }

bool CMcuOutgoingAudio::Read(void* buffer, std::size_t length) {
  if (!IsOpen()) return false;
  const bool late = paceIsLate(length);
  std::lock_guard guard(m_mutex);
  if (!m_open) return false;
  if (!late && !m_connection.OnMcuOutgoingAudio(buffer, static_cast<int>(length))) std::memset(buffer, 0, length);
  m_lastReadCount = length;
  return true;
}

bool CMcuOutgoingAudio::Write(const void*, std::size_t) { return false; }

}  // namespace call
