// usb/sound_channel_host.h - What USB sound channels and sound threads need of the device monitor: attaching
// a channel to the sound thread of a device name, the listening mixer, and the configured device names.
#pragma once

#include "usb/attached_sound_channel.h"

#include <string>

namespace usb {

class CUsbDeviceMonitor;

class SoundChannelHost {
public:
  virtual ~SoundChannelHost() = default;
  /// Hands the channel its play (`player`) or record buffer from the sound thread of `device`; false when no
  /// sound thread has that name.
  virtual bool AttachChannel(AttachedSoundChannel& channel, const std::string& device, bool player) = 0;
  /// Takes the channel's buffer back from the sound thread of its device.
  virtual bool DetachChannel(AttachedSoundChannel& channel) = 0;
  virtual bool AddChannelToListeningMixer(AttachedSoundChannel& channel) = 0;
  virtual bool RemoveChannelFromListeningMixer(AttachedSoundChannel& channel) = 0;
  virtual std::string GetRadioDocumentizeDevice() const = 0;
  virtual std::string GetTelefoneDocumentizeDevice() const = 0;
};

/// The host over the running device monitor.
class MonitorSoundChannelHost final : public SoundChannelHost {
public:
  explicit MonitorSoundChannelHost(CUsbDeviceMonitor& monitor) : m_monitor(monitor) {}

  bool AttachChannel(AttachedSoundChannel& channel, const std::string& device, bool player) override;
  bool DetachChannel(AttachedSoundChannel& channel) override;
  bool AddChannelToListeningMixer(AttachedSoundChannel& channel) override;
  bool RemoveChannelFromListeningMixer(AttachedSoundChannel& channel) override;
  std::string GetRadioDocumentizeDevice() const override;
  std::string GetTelefoneDocumentizeDevice() const override;

private:
  CUsbDeviceMonitor& m_monitor;
};

}  // namespace usb
