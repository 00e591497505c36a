// usb/sound_thread_factory.h - The device thread factory of the running terminal: besides the control threads
// it makes a sound thread for every sound device, bound to the device monitor for its channels.
#pragma once

#include "usb/device_thread_factory.h"
#include "usb/pcm_device.h"
#include "usb/sound_channel_host.h"

#include <memory>

namespace usb {

class SoundThreadFactory final : public DeviceThreadFactory {
public:
  /// The sound cards come from `pcm`, which outlives the factory's threads.
  explicit SoundThreadFactory(PcmDeviceProvider& pcm) : m_pcm(pcm) {}

  /// Binds the threads made from now on to `monitor`; called before the monitor's first tick.
  void Bind(CUsbDeviceMonitor& monitor) { m_host = std::make_unique<MonitorSoundChannelHost>(monitor); }

  bool MakesSoundThreads() const override { return true; }
  std::shared_ptr<CUsbSoundThread> CreateSoundThread(std::shared_ptr<CUsbDevice> device, const std::string& name,
                                                     foundation::Queue* monitorQueue,
                                                     foundation::Queue* linkQueue) override;

private:
  PcmDeviceProvider& m_pcm;
  std::unique_ptr<MonitorSoundChannelHost> m_host;
};

}  // namespace usb
