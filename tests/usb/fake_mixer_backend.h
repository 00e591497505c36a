// A simple mixer held in memory: elements with volumes and switches on either side, writes logged, and change
// events fired by the test.
#pragma once

#include "usb/mixer_backend.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

namespace usb::testing {

// Keeps mixer elements in a vector, looks them up by name and works on the side asked for.
// SetVolume and SetSwitch just store the value; watches run only from Change, with which a test
// plays the card. The queries and setters answer an unknown name with false or -ENOENT, while At
// and Change need a name that was added. A recursive mutex guards elements and watches, so a watch
// called from Change may read the mixer again on the same thread.
class FakeMixerBackend final : public MixerBackend {
public:
  struct Side {
    bool hasVolume = false;
    bool hasSwitch = false;
    long min = 0;
    long max = 65535;
    long volume = 0;
    bool switchOn = true;
  };
  struct Element {
    std::string name;
    Side playback;
    Side capture;
    bool active = true;
  };

  void Add(Element element) {
    std::lock_guard lock(m_lock);
    m_elements.push_back(std::move(element));
  }
  // The reference points into the element vector, so it holds until the next Add, and the caller
  // uses it outside the lock.
  Side& At(const std::string& name, MixerSide side) {
    std::lock_guard lock(m_lock);
    return SideOf(*FindLocked(name), side);
  }
  /// What the card reports when the element changes: every watch of that element runs.
  void Change(const std::string& name, MixerSide side, long volume) {
    std::lock_guard lock(m_lock);
    // The value is stored before the watches run, so a callback that reads the volume gets the new
    // one. volumeWrites is left alone and counts successful SetVolume calls only.
    SideOf(*FindLocked(name), side).volume = volume;
    for (const auto& [id, watch] : m_watches) {
      if (watch.first == name)
        watch.second();
    }
  }
  int volumeWrites = 0;

  bool IsPresent() const override { return true; }
  std::vector<std::string> Elements() const override {
    std::lock_guard lock(m_lock);
    std::vector<std::string> names;
    for (const auto& e : m_elements)
      names.push_back(e.name);
    return names;
  }
  bool HasVolume(const std::string& name, MixerSide side) const override {
    std::lock_guard lock(m_lock);
    const auto* e = FindLocked(name);
    return e && SideOf(*e, side).hasVolume;
  }
  bool HasSwitch(const std::string& name, MixerSide side) const override {
    std::lock_guard lock(m_lock);
    const auto* e = FindLocked(name);
    return e && SideOf(*e, side).hasSwitch;
  }
  bool IsActive(const std::string& name) const override {
    std::lock_guard lock(m_lock);
    const auto* e = FindLocked(name);
    return e && e->active;
  }
  int GetVolumeRange(const std::string& name, MixerSide side, MixerVolumeRange& range) const override {
    std::lock_guard lock(m_lock);
    const auto* e = FindLocked(name);
    if (!e)
      return -ENOENT;
    // hasVolume is not consulted: a side without a volume still answers 0 and gives its default
    // range of 0 to 65535.
    range = {SideOf(*e, side).min, SideOf(*e, side).max};
    return 0;
  }
  int GetVolume(const std::string& name, MixerSide side, long& value) const override {
    std::lock_guard lock(m_lock);
    const auto* e = FindLocked(name);
    if (!e)
      return -ENOENT;
    value = SideOf(*e, side).volume;
    return 0;
  }
  int SetVolume(const std::string& name, MixerSide side, long value) override {
    std::lock_guard lock(m_lock);
    auto* e = FindLocked(name);
    if (!e)
      return -ENOENT;
    ++volumeWrites;
    // Stored as given, without clamping to min and max, so a test sees the exact value written.
    SideOf(*e, side).volume = value;
    return 0;
  }
  int SetSwitch(const std::string& name, MixerSide side, bool on) override {
    std::lock_guard lock(m_lock);
    auto* e = FindLocked(name);
    if (!e)
      return -ENOENT;
    SideOf(*e, side).switchOn = on;
    return 0;
  }
  int AddWatch(const std::string& name, std::function<void()> onChange) override {
    std::lock_guard lock(m_lock);
    // Ids start at 0 and are not handed out again after RemoveWatch, so 0 is a valid id and cannot
    // stand for "no watch".
    m_watches.emplace(m_nextId, std::make_pair(name, std::move(onChange)));
    return m_nextId++;
  }
  void RemoveWatch(int id) override {
    std::lock_guard lock(m_lock);
    m_watches.erase(id);
  }
  std::size_t WatchCount() const {
    std::lock_guard lock(m_lock);
    return m_watches.size();
  }

private:
  static Side& SideOf(Element& e, MixerSide side) { return side == MixerSide::Playback ? e.playback : e.capture; }
  static const Side& SideOf(const Element& e, MixerSide side) {
    return side == MixerSide::Playback ? e.playback : e.capture;
  }
  Element* FindLocked(const std::string& name) {
    // The first match wins, so a second element added under the same name is not reached by name.
    for (auto& e : m_elements)
      if (e.name == name)
        return &e;
    return nullptr;
  }
  const Element* FindLocked(const std::string& name) const {
    return const_cast<FakeMixerBackend*>(this)->FindLocked(name);
  }

  mutable std::recursive_mutex m_lock;
  std::vector<Element> m_elements;
  std::map<int, std::pair<std::string, std::function<void()>>> m_watches;
  int m_nextId = 0;
};

/// A card with a master and PCM output, a monitored microphone and a line input that can both be recorded.
inline std::shared_ptr<FakeMixerBackend> MakeTypicalCard() {
  auto mixer = std::make_shared<FakeMixerBackend>();
  // The values follow the field order of Side: volume and switch present, range 0 to 65535, volume
  // 30000, switched on. The capture side below starts at 20000 and switched off.
  FakeMixerBackend::Side playback{true, true, 0, 65535, 30000, true};
  FakeMixerBackend::Side capture{true, true, 0, 65535, 20000, false};
  // The empty braces leave the capture side on its defaults, so HasVolume and HasSwitch answer
  // false for capture on Master and PCM.
  mixer->Add({"Master", playback, {}, true});
  mixer->Add({"PCM", playback, {}, true});
  mixer->Add({"Line", playback, capture, true});
  mixer->Add({"Mic", playback, capture, true});
  return mixer;
}

}  // namespace usb::testing
