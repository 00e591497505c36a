// usb/sound_channel_host.h - What USB sound channels and sound threads need of the device monitor: attaching
// a channel to the sound thread of a device name, the listening mixer, the configured device names, and the
// state of the other devices that a sound thread's push-to-talk and RT mode depend on.
#pragma once

#include "usb/attached_sound_channel.h"

#include <cstdint>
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

  // A host without a device monitor has no second operator, no pressed key and no RT source.
  /// The second operator's (instructor's) device; empty when there is none.
  virtual std::string GetSecondOperatorDevice() const { return {}; }
  virtual bool IsHeadset1PttPressed() const { return false; }
  virtual bool IsSecondOperatorPttPressed() const { return false; }
  /// Adds the recorded audio of every RT source device into `samples`.
  virtual void MixRtModeSources(std::int16_t* /*samples*/, int /*bytes*/) {}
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
  std::string GetSecondOperatorDevice() const override;
  bool IsHeadset1PttPressed() const override;
  bool IsSecondOperatorPttPressed() const override;
  void MixRtModeSources(std::int16_t* samples, int bytes) override;

private:
  CUsbDeviceMonitor& m_monitor;
};

}  // namespace usb
