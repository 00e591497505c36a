/*
 * Forwards the calls of sound channels and sound threads to the device monitor held by reference
 * and returns its answers unchanged. The host keeps no state and adds no locking, so the monitor
 * must outlive it. The RT mix is the one call that is filtered before it goes on.
 */
#include "usb/sound_channel_host.h"

#include "usb/usb_device_monitor.h"

namespace usb {

bool MonitorSoundChannelHost::AttachChannel(AttachedSoundChannel& channel, const std::string& device, bool player) {
  return m_monitor.AttachChannel(channel, device, player);
}

bool MonitorSoundChannelHost::DetachChannel(AttachedSoundChannel& channel) { return m_monitor.DetachChannel(channel); }

bool MonitorSoundChannelHost::AddChannelToListeningMixer(AttachedSoundChannel& channel) {
  return m_monitor.AddChannelToListeningMixer(channel);
}

bool MonitorSoundChannelHost::RemoveChannelFromListeningMixer(AttachedSoundChannel& channel) {
  return m_monitor.RemoveChannelFromListeningMixer(channel);
}

std::string MonitorSoundChannelHost::GetRadioDocumentizeDevice() const { return m_monitor.GetRadioDocumentizeDevice(); }

std::string MonitorSoundChannelHost::GetTelefoneDocumentizeDevice() const {
  return m_monitor.GetTelefoneDocumentizeDevice();
}

std::string MonitorSoundChannelHost::GetSecondOperatorDevice() const { return m_monitor.GetSecondOperatorDevice(); }

bool MonitorSoundChannelHost::IsHeadset1PttPressed() const { return m_monitor.IsHeadset1PttPressed(); }

bool MonitorSoundChannelHost::IsSecondOperatorPttPressed() const { return m_monitor.IsSecondOperatorPttPressed(); }

void MonitorSoundChannelHost::MixRtModeSources(std::int16_t* samples, int bytes) {
  // A zero or negative count stops here, because the cast to an unsigned size would turn -1 into a
  // huge length. The length passed on is in bytes, not samples.
  if (bytes > 0) m_monitor.MixRtModeSources(samples, static_cast<std::size_t>(bytes));
}

}  // namespace usb
