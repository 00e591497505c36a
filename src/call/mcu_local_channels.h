// call/mcu_local_channels.h - A pair of sound channels of the endpoint's own on this terminal's USB devices,
// one playing and one recording, which are opened and closed together.
//
// Threads: any; the pair sits under its own lock.
#pragma once

#include "call/call_sound_devices.h"
#include "usb/usb_sound_channel.h"

#include <memory>
#include <mutex>
#include <string>

namespace call {

class McuLocalChannels {
public:
  /// `devices` may be null: no channel can then be opened.
  explicit McuLocalChannels(CallSoundDevices* devices) : m_devices(devices) {}

  /// Opens a new channel on each named device in place of the one held for that direction (an empty name
  /// keeps it). True when both directions then have an open channel; otherwise both are closed and false.
  bool Create(const std::string& playDevice, const std::string& recordDevice);
  /// Closes both channels.
  void Close();

private:
  CallSoundDevices* const m_devices;
  std::mutex m_mutex;
  std::unique_ptr<usb::CUsbSoundChannel> m_play;
  std::unique_ptr<usb::CUsbSoundChannel> m_record;
};

}  // namespace call
