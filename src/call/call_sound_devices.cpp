/*
 * Opens USB sound channels for calls and passes mixer and player requests on to the device
 * monitor. OpenUsbSoundChannel takes both the host and the clocks from the CallSoundDevices it is
 * given, so it works the same with any implementation of that interface. The monitor-backed
 * implementation keeps no playing or mixing state of its own: each request goes straight through
 * and the result comes back unchanged.
 */
#include "call/call_sound_devices.h"

#include "usb/usb_device_monitor.h"
#include "usb/usb_play_requests.h"

namespace call {

std::unique_ptr<usb::CUsbSoundChannel> OpenUsbSoundChannel(CallSoundDevices* devices, const std::string& device,
                                                           const std::string& documenting,
                                                           PSoundChannel::Directions direction) {
  if (!devices) return nullptr;
  const audio::ChannelClocks clocks = devices->Clocks();
  auto channel = std::make_unique<usb::CUsbSoundChannel>(devices->ChannelHost(),
                                                         usb::SoundChannelClocks{clocks.time, clocks.timers, {}});
  // A channel that failed to open is destroyed here, so the caller gets either an opened channel
  // or null and needs no second check after this call.
  if (!channel->Open(device, documenting, direction, 1, 8000, 16)) channel.reset();
  return channel;
}

bool MonitorCallSoundDevices::AddToListeningMixer(audio::ListeningChannel& channel) {
  return m_monitor.AddToListeningMixer(channel);
}

bool MonitorCallSoundDevices::RemoveFromListeningMixer(audio::ListeningChannel& channel) {
  return m_monitor.RemoveFromListeningMixer(channel);
}

bool MonitorCallSoundDevices::PlaySoundFile(int volume, const std::string& device,
                                            const std::string& documentingDevice, const std::filesystem::path& file) {
  return usb::Usb_PlaySoundFile(volume, device, documentingDevice, file, m_monitor);
}

bool MonitorCallSoundDevices::PlaySine(int volume, const std::string& device, const std::string& documentingDevice,
                                       int tonePeriodMs, int frequency1, int frequency2, int frequency3,
                                       int silencePeriodMs, int pulses) {
  // The monitor is the fourth argument here, ahead of the tone's parameters, while
  // Usb_PlaySoundFile takes it last.
  return usb::Usb_PlaySine(volume, device, documentingDevice, m_monitor, tonePeriodMs, frequency1, frequency2,
                           frequency3, silencePeriodMs, pulses);
}

}  // namespace call
