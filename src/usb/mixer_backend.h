// usb/mixer_backend.h - The sound card's simple mixer as the volume controls see it: named elements with a
// playback and a capture side, each with an optional volume and an optional switch, and change watches.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace usb {

enum class MixerSide { Playback, Capture };

struct MixerVolumeRange {
  long min = 0;
  long max = 0;
};

/// All calls are thread-safe. Watches run on the back end's own event thread; a watch may call back into the
/// back end. Results are 0 or a negative error number, as the card's library gives them.
class MixerBackend {
public:
  virtual ~MixerBackend() = default;

  /// False for the null back end: there is no card, and nothing is traced about it.
  virtual bool IsPresent() const = 0;
  /// Element names in the card's order.
  virtual std::vector<std::string> Elements() const = 0;
  virtual bool HasVolume(const std::string& element, MixerSide side) const = 0;
  virtual bool HasSwitch(const std::string& element, MixerSide side) const = 0;
  /// False for an element the card has switched off for now.
  virtual bool IsActive(const std::string& element) const = 0;
  virtual int GetVolumeRange(const std::string& element, MixerSide side, MixerVolumeRange& range) const = 0;
  /// The first channel's volume.
  virtual int GetVolume(const std::string& element, MixerSide side, long& value) const = 0;
  /// Sets every channel.
  virtual int SetVolume(const std::string& element, MixerSide side, long value) = 0;
  /// Sets every channel's switch; a playback switch that is off mutes, a capture switch that is on records.
  virtual int SetSwitch(const std::string& element, MixerSide side, bool on) = 0;

  /// Calls `onChange` whenever the element changes; the id removes it. Removal waits for a running call.
  virtual int AddWatch(const std::string& element, std::function<void()> onChange) = 0;
  virtual void RemoveWatch(int watchId) = 0;
};

/// The back end of a machine without a sound card: nothing present, every call refused.
std::shared_ptr<MixerBackend> MakeNullMixer();

/// The mixer of the sound card `card` ("default" for the system's first): the ALSA back end, or the null back
/// end where the machine has no card or the mixer does not open.
std::shared_ptr<MixerBackend> OpenSoundCardMixer(const std::string& card = "default");

}  // namespace usb
