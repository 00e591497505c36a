// The device monitor's channel attachment: the sound channels of calls, tones and files reach a device's
// sound thread through it, and register with the listening mixer that it owns.
#include "usb/usb_device_monitor.h"

#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"

#include <algorithm>
#include <vector>

namespace usb {

namespace {

constexpr int kHeadStartBlocks = 2;

// Lists the channel with the thread and hands it its buffer; false when the thread refuses it.
bool bindToThread(CUsbSoundThread& thread, AttachedSoundChannel& channel, bool player) {
  auto buffer = player ? thread.AddToPlayerList(channel) : thread.AddToRecordList(channel);
  // A thread that is stopping gives no buffer: the channel is not attached.
  if (!buffer) return false;
  if (!player) {
    channel.SetRecordBuffer(std::move(buffer));
    return true;
  }
  channel.SetPlayBuffer(buffer);
  // A head start of silence, so that the device does not run dry while the first blocks are coming: two
  // blocks, or half the ring in whole blocks when that is less. It stands in front of everything the call
  // plays, so it is no longer than writes that come late need; the rest of the ring takes writes that are early.
  const int block = std::max(foundation::g_PcmPacketBytes.load(), 1);
  const int bytes = std::min(kHeadStartBlocks * block, buffer->GetBufferSize() / 2 / block * block);
  const std::vector<char> silence(static_cast<std::size_t>(bytes), 0);
  buffer->Write(silence.data(), bytes);
  return true;
}

}  // namespace

bool CUsbDeviceMonitor::AttachChannel(AttachedSoundChannel& channel, const std::string& device, bool player) {
  const auto thread = FindSoundThread(device);
  if (!thread) return false;
  std::lock_guard bound(m_boundLock);
  if (!bindToThread(*thread, channel, player)) return false;
  m_boundChannels[&channel] = BoundChannel{device, player};
  return true;
}

bool CUsbDeviceMonitor::DetachChannel(AttachedSoundChannel& channel) {
  const auto thread = FindSoundThread(channel.GetDeviceName());
  std::lock_guard bound(m_boundLock);
  m_boundChannels.erase(&channel);
  if (!thread) return false;
  if (channel.IsPlayer()) {
    if (channel.GetPlayBuffer() && thread->DeleteFromPlayerList(channel)) channel.SetPlayBuffer(nullptr);
  } else {
    if (channel.GetRecordBuffer() && thread->DeleteFromRecordList(channel)) channel.SetRecordBuffer(nullptr);
  }
  return true;
}

std::size_t CUsbDeviceMonitor::CountBoundChannels(const std::string& device) const {
  std::lock_guard bound(m_boundLock);
  return static_cast<std::size_t>(std::count_if(m_boundChannels.begin(), m_boundChannels.end(),
                                                [&](const auto& entry) { return entry.second.device == device; }));
}

void CUsbDeviceMonitor::OnSoundDeviceGone(const std::string& device) {
  const std::size_t channels = CountBoundChannels(device);
  if (channels == 0) return;
  CTRACE(2, "Device monitor - {} channel(s) of \"{}\" wait for the device to come back", channels, device);
  PostInfoText(fmt::format("{}\nРазговорный прибор отключён во время разговора:\n{}\nЗвук вернётся к нему, когда он "
                           "будет подключён снова\n\n",
                           foundation::GetCurrentTimeString(), device));
}

void CUsbDeviceMonitor::OnSoundDeviceBack(const std::string& device) {
  const auto thread = FindSoundThread(device);
  if (!thread) return;
  std::size_t moved = 0;
  {
    std::lock_guard bound(m_boundLock);
    for (const auto& [channel, binding] : m_boundChannels) {
      if (binding.device != device) continue;
      // A channel that still has its buffer never left (a thread started again without an unplug).
      if (binding.player ? channel->GetPlayBuffer() : channel->GetRecordBuffer()) continue;
      if (bindToThread(*thread, *channel, binding.player)) ++moved;
    }
  }
  if (moved == 0) return;
  CTRACE(2, "Device monitor - {} channel(s) back on \"{}\"", moved, device);
  PostInfoText(fmt::format("{}\nРазговорный прибор подключён снова, разговор продолжен на нём:\n{}\n\n",
                           foundation::GetCurrentTimeString(), device));
}

void CUsbDeviceMonitor::PostInfoText(const std::string& text) const {
  if (m_links.infoQueue)
    m_links.infoQueue->Post(foundation::INFO_MESSAGE, static_cast<std::uint32_t>(text.size() + 1), text.c_str());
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
