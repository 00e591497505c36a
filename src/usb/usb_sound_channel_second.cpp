// The USB sound channel's pair of channels on the second operator's device: its play channel takes what the
// channel writes and records, its record channel gives the second operator's voice that Read and Write mix in.
#include "usb/usb_sound_channel.h"

#include "platform/trace.h"

namespace usb {

void CUsbSoundChannel::OpenSecondDeviceChannels() {
  std::lock_guard write(m_writeLock);
  CloseSecondDeviceChannels();
  const std::string second = m_host.GetSecondOperatorDevice();
  if (second.empty()) return;
  std::string device;
  std::string documenting;
  {
    std::lock_guard names(m_nameLock);
    device = m_deviceName;
    documenting = m_documentingDevice;
  }
  if (second == device || documenting.empty() || documenting == device || m_documenting.load()) return;
  m_secondPlay = OpenSecondDeviceChannel(second, Player);
  m_secondRecord = OpenSecondDeviceChannel(second, Recorder);
}

std::unique_ptr<CUsbSoundChannel> CUsbSoundChannel::OpenSecondDeviceChannel(const std::string& secondDevice,
                                                                            Directions direction) {
  auto channel = std::make_unique<CUsbSoundChannel>(secondDevice, std::string(), direction, m_host, m_clocks);
  if (!channel->IsOpen()) return nullptr;
  channel->MarkSecondary();
  CTRACE(5, "Open {} second device {} for device: {}", direction == Player ? "Play" : "Record", secondDevice,
         GetDeviceName());
  return channel;
}

void CUsbSoundChannel::CloseSecondDeviceChannels() {
  for (auto* channel : {&m_secondPlay, &m_secondRecord}) {
    if (!*channel) continue;
    (*channel)->Abort();
    (*channel)->Close();
    channel->reset();
  }
}

}  // namespace usb
