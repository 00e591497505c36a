// Test stand-in for the USB sound side of calls: named devices whose play and record buffers the test reads
// and fills, a listening mixer that only hands out buffers, and players that only note what they were asked.
#pragma once

#include "call/call_sound_devices.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace calltest {

// Keeps one buffer per device name and direction, shared by the channels attached there and by the
// test. Whichever comes first, an attaching channel or a call to Speaker or Microphone, creates
// the buffer, and the other then gets the same one. Detaching takes the buffer from the channel
// but leaves it in the map, so a test can still read it after a call ends, and a later channel on
// that device gets it again. FakeSoundDevices hands this host to calls and keeps its own counts
// under a separate mutex.
class FakeChannelHost final : public usb::SoundChannelHost {
public:
  bool AttachChannel(usb::AttachedSoundChannel& channel, const std::string& device, bool player) override {
    std::lock_guard guard(m_mutex);
    // An unlisted name fails before the channel or the maps are touched.
    if (!devices.contains(device)) return false;
    auto& buffer = (player ? m_play : m_record)[device];
    if (!buffer) buffer = std::make_shared<audio::AudioBuffer>(64000);
    if (player)
      channel.SetPlayBuffer(buffer);
    else
      channel.SetRecordBuffer(buffer);
    // One entry per channel: attaching the same channel again replaces its text, so play followed
    // by record on "headset #1" leaves only "headset #1 record".
    m_attached[&channel] = device + (player ? " play" : " record");
    return true;
  }
  // The direction is not passed in, so both buffers are cleared. A channel that was never attached
  // also gets true.
  bool DetachChannel(usb::AttachedSoundChannel& channel) override {
    channel.SetPlayBuffer(nullptr);
    channel.SetRecordBuffer(nullptr);
    std::lock_guard guard(m_mutex);
    m_attached.erase(&channel);
    return true;
  }
  bool AddChannelToListeningMixer(usb::AttachedSoundChannel&) override { return true; }
  bool RemoveChannelFromListeningMixer(usb::AttachedSoundChannel&) override { return true; }
  std::string GetRadioDocumentizeDevice() const override { return {}; }
  std::string GetTelefoneDocumentizeDevice() const override { return {}; }

  /// What calls played to `device` (its speaker), and where the test speaks into it (its microphone).
  std::shared_ptr<audio::AudioBuffer> Speaker(const std::string& device) { return find(m_play, device); }
  std::shared_ptr<audio::AudioBuffer> Microphone(const std::string& device) { return find(m_record, device); }

  /// "device play" or "device record" for each channel attached now, sorted.
  std::multiset<std::string> Attached() {
    std::lock_guard guard(m_mutex);
    // A multiset, so two channels playing to one device show as two equal entries.
    std::multiset<std::string> attached;
    for (const auto& [channel, name] : m_attached) attached.insert(name);
    return attached;
  }

  std::set<std::string> devices;  // set up before calls start

private:
  using Buffers = std::map<std::string, std::shared_ptr<audio::AudioBuffer>>;
  // Does not consult devices: an unlisted name yields a buffer that AttachChannel will not hand to
  // a channel.
  std::shared_ptr<audio::AudioBuffer> find(Buffers& buffers, const std::string& device) {
    std::lock_guard guard(m_mutex);
    auto& buffer = buffers[device];
    if (!buffer) buffer = std::make_shared<audio::AudioBuffer>(64000);
    return buffer;
  }
  std::mutex m_mutex;
  Buffers m_play, m_record;
  std::map<const usb::AttachedSoundChannel*, std::string> m_attached;
};

class FakeSoundDevices final : public call::CallSoundDevices {
public:
  // With an empty set every AttachChannel fails.
  explicit FakeSoundDevices(std::set<std::string> names = {"headset #1"}) { host.devices = std::move(names); }

  usb::SoundChannelHost& ChannelHost() override { return host; }
  bool AddToListeningMixer(audio::ListeningChannel& channel) override {
    // New buffers on each call, held by no member here, unlike the host's device buffers.
    channel.SetFirstListeningBuffer(std::make_shared<audio::AudioBuffer>());
    channel.SetSecondListeningBuffer(std::make_shared<audio::AudioBuffer>());
    std::lock_guard guard(m_mutex);
    ++m_listeners;
    return true;
  }
  bool RemoveFromListeningMixer(audio::ListeningChannel& channel) override {
    channel.SetFirstListeningBuffer(nullptr);
    channel.SetSecondListeningBuffer(nullptr);
    std::lock_guard guard(m_mutex);
    // Not matched to a particular channel: the count is additions minus removals, so 0 means they
    // balance.
    --m_listeners;
    return true;
  }
  bool PlaySoundFile(int, const std::string& device, const std::string&, const std::filesystem::path&) override {
    std::lock_guard guard(m_mutex);
    m_played.push_back(device);
    return true;
  }
  bool PlaySine(int, const std::string& device, const std::string&, int, int, int, int, int, int) override {
    std::lock_guard guard(m_mutex);
    // Shares one list with PlaySoundFile, in call order, so an entry tells the device but not
    // which kind of sound was asked for.
    m_played.push_back(device);
    return true;
  }
  std::vector<std::string> Played() const {
    std::lock_guard guard(m_mutex);
    return m_played;
  }
  int Listeners() const {
    std::lock_guard guard(m_mutex);
    return m_listeners;
  }

  FakeChannelHost host;

private:
  mutable std::mutex m_mutex;
  int m_listeners = 0;
  std::vector<std::string> m_played;
};

}  // namespace calltest
