// usb/alsa_mixer_backend.h - The simple mixer of an ALSA card, with a thread that waits on the mixer's poll
// descriptors and runs the watches of the elements that changed.
#pragma once

#include "usb/mixer_backend.h"

#include "platform/unique_fd.h"

#include <map>
#include <memory>
#include <mutex>
#include <thread>

struct _snd_mixer;
struct _snd_mixer_elem;

namespace usb {

class AlsaMixerBackend final : public MixerBackend {
public:
  /// Opens, registers and loads the card's simple mixer; null with the library's error number in `error`.
  static std::unique_ptr<AlsaMixerBackend> Open(const std::string& card, int& error);
  ~AlsaMixerBackend() override;

  bool IsPresent() const override { return true; }
  std::vector<std::string> Elements() const override;
  bool HasVolume(const std::string& element, MixerSide side) const override;
  bool HasSwitch(const std::string& element, MixerSide side) const override;
  bool IsActive(const std::string& element) const override;
  int GetVolumeRange(const std::string& element, MixerSide side, MixerVolumeRange& range) const override;
  int GetVolume(const std::string& element, MixerSide side, long& value) const override;
  int SetVolume(const std::string& element, MixerSide side, long value) override;
  int SetSwitch(const std::string& element, MixerSide side, bool on) override;
  int AddWatch(const std::string& element, std::function<void()> onChange) override;
  void RemoveWatch(int watchId) override;

private:
  struct Watch {
    std::string element;
    std::function<void()> onChange;
  };

  AlsaMixerBackend(_snd_mixer* mixer, platform::UniqueFd stopFd);
  _snd_mixer_elem* Find(const std::string& element) const;
  void RunEvents();
  static int OnElementEvent(_snd_mixer_elem* elem, unsigned int mask);

  _snd_mixer* m_mixer;
  platform::UniqueFd m_stopFd;
  // Every library call and the watch table sit under this lock; the event thread holds it while it handles
  // events, so a watch that calls back into the mixer takes it again.
  mutable std::recursive_mutex m_lock;
  std::map<int, Watch> m_watches;
  int m_nextWatchId = 0;
  std::thread m_events;
};

}  // namespace usb
