// The device monitor's channel attachment: the sound channels of calls, tones and files reach a device's
// sound thread through it, and register with the listening mixer that it owns.
#include "usb/usb_device_monitor.h"

#include "foundation/globals.h"
#include "platform/trace.h"

#include <vector>

namespace usb {

bool CUsbDeviceMonitor::AttachChannel(AttachedSoundChannel& channel, const std::string& device, bool player) {
  const auto thread = FindSoundThread(device);
  if (!thread) return false;
  auto buffer = player ? thread->AddToPlayerList(channel) : thread->AddToRecordList(channel);
  // A thread that is stopping gives no buffer: the channel is not attached.
  if (!buffer) return false;
  if (!player) {
    channel.SetRecordBuffer(std::move(buffer));
  } else {
    channel.SetPlayBuffer(buffer);
    // A head start of silence, so that the device does not run dry while the first blocks are coming.
    const int bytes = 2 * foundation::g_PcmBufferBytes.load();
    const std::vector<char> silence(static_cast<std::size_t>(bytes), 0);
    buffer->Write(silence.data(), bytes);
  }
  return true;
}

bool CUsbDeviceMonitor::DetachChannel(AttachedSoundChannel& channel) {
  const auto thread = FindSoundThread(channel.GetDeviceName());
  if (!thread) return false;
  if (channel.IsPlayer()) {
    if (channel.GetPlayBuffer() && thread->DeleteFromPlayerList(channel)) channel.SetPlayBuffer(nullptr);
  } else {
    if (channel.GetRecordBuffer() && thread->DeleteFromRecordList(channel)) channel.SetRecordBuffer(nullptr);
  }
  return true;
}

bool CUsbDeviceMonitor::AddChannelToListeningMixer(AttachedSoundChannel& channel) {
  return m_mixer->AddListener(channel, audio::ListenerKind::Usb);
}

bool CUsbDeviceMonitor::RemoveChannelFromListeningMixer(AttachedSoundChannel& channel) {
  return m_mixer->RemoveListener(channel, audio::ListenerKind::Usb);
}

bool CUsbDeviceMonitor::AddToListeningMixer(audio::ListeningChannel& channel) {
  return m_mixer->AddListener(channel, audio::ListenerKind::Null);
}

bool CUsbDeviceMonitor::RemoveFromListeningMixer(audio::ListeningChannel& channel) {
  return m_mixer->RemoveListener(channel, audio::ListenerKind::Null);
}

void CUsbDeviceMonitor::StartListeningMixer() {
  m_mixer->SetThreadPriority(15);
  m_mixer->Resume();
}

void CUsbDeviceMonitor::StopListeningMixer() { m_mixer->Stop(); }

void CUsbDeviceMonitor::OnMixerRecordKey(bool down, std::uint32_t value) {
  if (down)
    m_mixer->StartRecordFile(value);
  else
    m_mixer->CloseRecordFile();
}

}  // namespace usb
