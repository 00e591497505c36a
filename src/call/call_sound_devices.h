// call/call_sound_devices.h - What a call's audio channels need of the USB sound side: binding a device
// channel to the sound thread of a device name, the listening mixer and the players of the null channels.
// MonitorCallSoundDevices serves them from the running device monitor; tests give the endpoint a stand-in.
#pragma once

#include "audio/null_sound_channel.h"
#include "usb/sound_channel_host.h"
#include "usb/usb_sound_channel.h"

#include <memory>
#include <string>

namespace usb {
class CUsbDeviceMonitor;
}

namespace call {

class CallSoundDevices : public audio::NullChannelHost {
public:
  /// Where a call's USB sound channels attach to their devices' sound threads.
  virtual usb::SoundChannelHost& ChannelHost() = 0;
  /// Where the channels pace and run their timers; the steady clock and the process's timers by default.
  virtual audio::ChannelClocks Clocks() const { return {}; }
};

/// A channel on `device` for `direction` (1 channel, 8000 Hz, 16 bits) bound through `devices`; none without
/// devices or when the device does not open.
std::unique_ptr<usb::CUsbSoundChannel> OpenUsbSoundChannel(CallSoundDevices* devices, const std::string& device,
                                                           const std::string& documenting,
                                                           PSoundChannel::Directions direction);

class MonitorCallSoundDevices final : public CallSoundDevices {
public:
  explicit MonitorCallSoundDevices(usb::CUsbDeviceMonitor& monitor) : m_monitor(monitor), m_channelHost(monitor) {}

  usb::SoundChannelHost& ChannelHost() override { return m_channelHost; }
  bool AddToListeningMixer(audio::ListeningChannel& channel) override;
  bool RemoveFromListeningMixer(audio::ListeningChannel& channel) override;
  bool PlaySoundFile(int volume, const std::string& device, const std::string& documentingDevice,
                     const std::filesystem::path& file) override;
  bool PlaySine(int volume, const std::string& device, const std::string& documentingDevice, int tonePeriodMs,
                int frequency1, int frequency2, int frequency3, int silencePeriodMs, int pulses) override;

private:
  usb::CUsbDeviceMonitor& m_monitor;
  usb::MonitorSoundChannelHost m_channelHost;
};

}  // namespace call
