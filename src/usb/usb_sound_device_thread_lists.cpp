// The sound thread's player and record lists, its documenting channels and the two audio steps over them.
#include "usb/usb_sound_device_thread.h"

#include "audio/mix_pcm_samples.h"
#include "foundation/globals.h"
#include "platform/trace.h"

#include <cstring>
#include <vector>

namespace usb {

std::shared_ptr<audio::AudioBuffer> UsbSoundDeviceThread::AddToList(ChannelList& list, std::recursive_mutex& lock,
                                                                     AttachedSoundChannel& channel) {
  std::lock_guard guard(lock);
  // A thread asked to stop (the device went, or the monitor is ending it) serves its lists no more: a channel
  // attached now would play into nothing, so it is refused and its caller takes the unknown-device path.
  if (m_listsClosed || IsStopRequested() || !m_working.load()) {
    CTRACE(2, "Sound thread {}: stopping, channel for {} refused", GetDeviceName(), channel.GetDeviceName());
    return nullptr;
  }
  auto buffer = std::make_shared<audio::AudioBuffer>();
  list[&channel] = buffer;
  return buffer;
}

std::shared_ptr<audio::AudioBuffer> UsbSoundDeviceThread::AddToPlayerList(AttachedSoundChannel& channel) {
  CTRACE(5, "AddToPlayerList [src={}, dsc={}]", GetDeviceName(), channel.GetDeviceName());
  return AddToList(m_playerList, m_playerListLock, channel);
}

bool UsbSoundDeviceThread::DeleteFromPlayerList(AttachedSoundChannel& channel) {
  CTRACE(5, "DeleteFromPlayerList [src={}, dsc={}]", GetDeviceName(), channel.GetDeviceName());
  std::lock_guard lock(m_playerListLock);
  return m_playerList.erase(&channel) == 1;
}

std::shared_ptr<audio::AudioBuffer> UsbSoundDeviceThread::AddToRecordList(AttachedSoundChannel& channel) {
  CTRACE(5, "AddToRecordList [src={}, dsc=VoIP]", GetDeviceName());
  return AddToList(m_recordList, m_recordListLock, channel);
}

bool UsbSoundDeviceThread::DeleteFromRecordList(AttachedSoundChannel& channel) {
  CTRACE(5, "DeleteFromRecordList [src={}, dsc={}]", GetDeviceName(), channel.GetDeviceName());
  std::lock_guard lock(m_recordListLock);
  return m_recordList.erase(&channel) == 1;
}

void UsbSoundDeviceThread::ClearChannelLists() {
  // The channels are detached here, not closed: closing would take each channel's lock under a list lock,
  // while a channel closing by itself takes its own lock first and the list lock after it. A channel cannot
  // be destroyed while it is listed, since its close passes through the list lock to leave the list.
  m_listsClosed = true;
  {
    std::lock_guard lock(m_playerListLock);
    for (const auto& [channel, buffer] : m_playerList) channel->SetPlayBuffer(nullptr);
    m_playerList.clear();
  }
  std::lock_guard lock(m_recordListLock);
  for (const auto& [channel, buffer] : m_recordList) channel->SetRecordBuffer(nullptr);
  m_recordList.clear();
}

bool UsbSoundDeviceThread::ReadPlayersMix(std::int16_t* destination, int bytes) {
  if (bytes <= 0) return false;
  std::lock_guard lock(m_playerListLock);
  // Kept by the calling thread and only grown: a block costs no allocation.
  thread_local std::vector<std::int16_t> mix;
  thread_local std::vector<std::int16_t> block;
  mix.assign(static_cast<std::size_t>(bytes + 1) / 2, 0);
  block.assign(mix.size(), 0);
  bool delivered = false;
  for (const auto& [channel, buffer] : m_playerList) {
    if (!channel->IsOpen() || buffer->GetSize() == 0) continue;
    buffer->Read(block.data(), bytes);
    audio::MixPcmSamples(mix.data(), block.data(), bytes);
    delivered = true;
  }
  std::memcpy(destination, mix.data(), static_cast<std::size_t>(bytes));
  return delivered;
}

bool UsbSoundDeviceThread::HasPlayers() const {
  std::lock_guard lock(m_playerListLock);
  return !m_playerList.empty();
}

bool UsbSoundDeviceThread::HasRecordConsumers() const {
  std::lock_guard lock(m_recordListLock);
  if (!m_recordList.empty()) return true;
  std::lock_guard documentingLock(m_documentingLock);
  return !m_documentingChannels.empty();
}

bool UsbSoundDeviceThread::DistributeRecordedAudio(const std::int16_t* samples, int bytes) {
  if (bytes <= 0) return IsHeadset1();
  std::lock_guard lock(m_recordListLock);
  int radioConsumers = 0;
  for (const auto& [channel, buffer] : m_recordList) {
    if (!channel->IsOpen()) continue;
    buffer->Write(samples, bytes);
    if (channel->IsRadioDocumenting() && !channel->IsMuted()) ++radioConsumers;
  }
  {
    std::lock_guard documentingLock(m_documentingLock);
    for (const auto& [target, channel] : m_documentingChannels) {
      if (!channel->IsOpen()) continue;
      if (!m_recordList.empty()) {
        channel->WriteDocumentingDataNoFeed(samples, bytes);
        continue;
      }
      channel->WriteDocumentingData(samples, bytes);
      if (channel->IsRadioDocumenting() && !channel->IsMuted()) ++radioConsumers;
    }
  }
  if (radioConsumers > 0) {
    m_listenRecordBuffer.Write(samples, bytes);
  } else {
    thread_local std::vector<char> silence;
    silence.assign(static_cast<std::size_t>(bytes), 0);
    m_listenRecordBuffer.Write(silence.data(), bytes);
  }
  return IsHeadset1();
}

int UsbSoundDeviceThread::ReadRtModeBlock(void* buffer, std::size_t bytes) {
  m_listenRecordBuffer.Read(buffer, static_cast<int>(bytes));
  return 1;
}

bool UsbSoundDeviceThread::AddDocumentingChannel(const std::string& target, bool telephone, int mode) {
  if (!m_links.host || HasDocumentingChannel(target)) return false;
  const std::string peer =
      telephone ? m_links.host->GetTelefoneDocumentizeDevice() : m_links.host->GetRadioDocumentizeDevice();
  // Opened outside the documenting lock: opening asks the monitor, which takes this lock under its own.
  auto channel = std::make_unique<CUsbSoundChannel>(*m_links.host, m_links.clocks);
  channel->SetDocumenting(true);
  if (!channel->Open(target, peer, PSoundChannel::Player)) return false;
  channel->SetDocumentingMode(mode);
  {
    std::lock_guard lock(m_documentingLock);
    if (m_documentingChannels.try_emplace(target, std::move(channel)).second) return true;
  }
  channel->Close();  // another caller added the target meanwhile
  return false;
}

bool UsbSoundDeviceThread::RemoveDocumentingChannel(const std::string& target) {
  std::unique_ptr<CUsbSoundChannel> channel;
  {
    std::lock_guard lock(m_documentingLock);
    const auto entry = m_documentingChannels.find(target);
    if (entry == m_documentingChannels.end()) return false;
    channel = std::move(entry->second);
    m_documentingChannels.erase(entry);
  }
  channel->Close();
  return true;
}

bool UsbSoundDeviceThread::HasDocumentingChannel(const std::string& target) const {
  std::lock_guard lock(m_documentingLock);
  return m_documentingChannels.count(target) == 1;
}

void UsbSoundDeviceThread::CloseAllDocumentingChannels() {
  std::map<std::string, std::unique_ptr<CUsbSoundChannel>> channels;
  {
    std::lock_guard lock(m_documentingLock);
    channels.swap(m_documentingChannels);
  }
  for (auto& [target, channel] : channels) {
    channel->Abort();
    channel->Close();
  }
}

}  // namespace usb
