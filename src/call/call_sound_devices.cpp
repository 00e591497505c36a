#include "call/call_sound_devices.h"

#include "usb/usb_device_monitor.h"
#include "usb/usb_play_requests.h"

namespace call {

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
  return usb::Usb_PlaySine(volume, device, documentingDevice, m_monitor, tonePeriodMs, frequency1, frequency2,
                           frequency3, silencePeriodMs, pulses);
}

}  // namespace call
