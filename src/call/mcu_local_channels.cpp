/*
 * Opens and closes the terminal's own play and record channels as a pair: after Create either both
 * are open or neither is held.
 */
#include "call/mcu_local_channels.h"

#include "platform/trace.h"

namespace call {

bool McuLocalChannels::Create(const std::string& playDevice, const std::string& recordDevice) {
  std::lock_guard guard(m_mutex);
  if (!playDevice.empty()) {
    // The old channel is released before the new one opens; assignment alone would destroy it only
    // afterwards, with both alive at once.
    m_play.reset();
    m_play = OpenUsbSoundChannel(m_devices, playDevice, {}, PSoundChannel::Player);
  }
  if (!recordDevice.empty()) {
    m_record.reset();
    m_record = OpenUsbSoundChannel(m_devices, recordDevice, {}, PSoundChannel::Recorder);
  }
  // A kept channel is tested too, so naming one device succeeds only if the other direction is
  // already open.
  if (m_play && m_play->IsOpen() && m_record && m_record->IsOpen()) return true;
  CTRACE(2, "McuCreateLocalChannels: play \"{}\" and record \"{}\" do not both open: both closed", playDevice,
         recordDevice);
  m_play.reset();
  m_record.reset();
  return false;
}

void McuLocalChannels::Close() {
  std::lock_guard guard(m_mutex);
  m_play.reset();
  m_record.reset();
}

}  // namespace call
