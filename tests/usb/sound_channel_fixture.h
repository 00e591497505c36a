// Sound threads and channels without a device monitor: a host that attaches channels to the sound threads it
// was given by name, gives them listening buffers like the mixer, and a pacing clock that only counts.
#pragma once

#include "audio/counting_time.h"
#include "usb/sound_channel_host.h"
#include "usb/usb_sound_device_thread.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace usbtest {

using audiotest::CountingTime;

// Maps device names to shared sound threads and answers the channel host calls from that map.
// Attaching looks the thread up by name, takes a ring from its player or record list and hands it
// to the channel; detaching reverses this. A thread must be added under its name before a channel
// can attach to it. One mutex guards the map and the second operator's name, and calls into the
// threads are made with it released.
class ThreadHost final : public usb::SoundChannelHost {
public:
  // The threads end here, while their documenting channels can still detach through the host.
  ~ThreadHost() override {
    std::map<std::string, std::shared_ptr<usb::UsbSoundDeviceThread>> threads;
    {
      std::lock_guard lock(m_mutex);
      // Swapped out under the lock but destroyed outside it: a channel detaching while its thread
      // ends calls Find, which locks the same non-recursive mutex. It then finds an empty map and
      // gets false instead of blocking.
      threads.swap(m_threads);
    }
    threads.clear();
  }

  void Add(const std::shared_ptr<usb::UsbSoundDeviceThread>& thread, const std::string& name) {
    std::lock_guard lock(m_mutex);
    m_threads[name] = thread;
  }
  std::shared_ptr<usb::UsbSoundDeviceThread> Find(const std::string& name) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_threads.find(name);
    return it == m_threads.end() ? nullptr : it->second;
  }

  // Returns false, with the channel untouched, when the name is unknown or the thread gives no
  // buffer. The shared pointer from Find keeps the thread alive through the call, even if Add
  // replaces its entry.
  bool AttachChannel(usb::AttachedSoundChannel& channel, const std::string& device, bool player) override {
    const auto thread = Find(device);
    if (!thread) return false;
    auto buffer = player ? thread->AddToPlayerList(channel) : thread->AddToRecordList(channel);
    if (!buffer) return false;
    if (player)
      channel.SetPlayBuffer(std::move(buffer));
    else
      channel.SetRecordBuffer(std::move(buffer));
    return true;
  }
  // True means only that the thread was found. The channel's buffer is dropped only after the
  // thread has taken the channel off its list; a channel without a buffer is left as it is.
  bool DetachChannel(usb::AttachedSoundChannel& channel) override {
    const auto thread = Find(channel.GetDeviceName());
    if (!thread) return false;
    if (channel.IsPlayer() && channel.GetPlayBuffer() && thread->DeleteFromPlayerList(channel))
      channel.SetPlayBuffer(nullptr);
    if (!channel.IsPlayer() && channel.GetRecordBuffer() && thread->DeleteFromRecordList(channel))
      channel.SetRecordBuffer(nullptr);
    return true;
  }
  bool AddChannelToListeningMixer(usb::AttachedSoundChannel& channel) override {
    channel.SetFirstListeningBuffer(std::make_shared<audio::AudioBuffer>());
    channel.SetSecondListeningBuffer(std::make_shared<audio::AudioBuffer>());
    return true;
  }
  bool RemoveChannelFromListeningMixer(usb::AttachedSoundChannel& channel) override {
    channel.SetFirstListeningBuffer(nullptr);
    channel.SetSecondListeningBuffer(nullptr);
    return true;
  }
  std::string GetRadioDocumentizeDevice() const override { return radioDocumenting; }
  std::string GetTelefoneDocumentizeDevice() const override { return telephoneDocumenting; }
  std::string GetSecondOperatorDevice() const override {
    std::lock_guard lock(m_mutex);
    return m_secondOperator;
  }
  bool IsHeadset1PttPressed() const override { return IsPttPressed("headset #1"); }
  bool IsSecondOperatorPttPressed() const override {
    // Works on a copy, since IsPttPressed locks the mutex again through Find.
    const std::string device = GetSecondOperatorDevice();
    return !device.empty() && IsPttPressed(device);
  }
  void MixRtModeSources(std::int16_t* samples, int bytes) override {
    std::lock_guard lock(m_mutex);
    // Stops at the shorter of block and source: with 128 bytes and two source values, only the
    // first two of 64 samples change.
    for (int i = 0; i < bytes / 2 && i < static_cast<int>(rtSource.size()); ++i) samples[i] += rtSource[i];
  }

  void SetSecondOperatorDevice(const std::string& name) {
    {
      std::lock_guard lock(m_mutex);
      m_secondOperator = name;
    }
    // The threads are called from a copied list, so one that asks the host for a device meanwhile
    // does not deadlock on the mutex.
    std::vector<std::shared_ptr<usb::UsbSoundDeviceThread>> threads;
    {
      std::lock_guard lock(m_mutex);
      for (const auto& [device, thread] : m_threads) threads.push_back(thread);
    }
    for (const auto& thread : threads) thread->SetSecondOperatorDevice(name);
  }

  std::string radioDocumenting = "radio archive";
  std::string telephoneDocumenting = "phone archive";
  /// What the RT sources add to a received block.
  std::vector<std::int16_t> rtSource;

private:
  bool IsPttPressed(const std::string& name) const {
    const auto thread = Find(name);
    return thread && thread->IsPttPressed();
  }

  mutable std::mutex m_mutex;
  std::map<std::string, std::shared_ptr<usb::UsbSoundDeviceThread>> m_threads;
  std::string m_secondOperator;
};

}  // namespace usbtest
