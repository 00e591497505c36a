// The mixer of a machine without a sound card, and the choice between it and the ALSA back end.
#include "usb/alsa_mixer_backend.h"

#include "platform/trace.h"

#include <alsa/asoundlib.h>

#include <cerrno>

namespace usb {

namespace {

// Stands in for a card so that callers need no null check: queries answer empty or false, and
// calls with a result code give -ENODEV.
class NullMixerBackend final : public MixerBackend {
public:
  bool IsPresent() const override { return false; }
  std::vector<std::string> Elements() const override { return {}; }
  bool HasVolume(const std::string&, MixerSide) const override { return false; }
  bool HasSwitch(const std::string&, MixerSide) const override { return false; }
  bool IsActive(const std::string&) const override { return false; }
  int GetVolumeRange(const std::string&, MixerSide, MixerVolumeRange&) const override { return -ENODEV; }
  int GetVolume(const std::string&, MixerSide, long&) const override { return -ENODEV; }
  int SetVolume(const std::string&, MixerSide, long) override { return -ENODEV; }
  int SetSwitch(const std::string&, MixerSide, bool) override { return -ENODEV; }
  // The callback is dropped at once and never runs; RemoveWatch accepts the -1 like any other id.
  int AddWatch(const std::string&, std::function<void()>) override { return -1; }
  void RemoveWatch(int) override {}
};

bool MachineHasSoundCard() {
  // Starting from -1 asks ALSA for its first card; the value is still -1 after a successful call
  // when there is none.
  int card = -1;
  return snd_card_next(&card) == 0 && card >= 0;
}

}  // namespace

std::shared_ptr<MixerBackend> MakeNullMixer() {
  return std::make_shared<NullMixerBackend>();
}

std::shared_ptr<MixerBackend> OpenSoundCardMixer(const std::string& card) {
  // Checked before the mixer is opened, so a machine without a card gets no failure trace. Either
  // way the caller receives a usable object, never null.
  if (!MachineHasSoundCard())
    return MakeNullMixer();
  int error = 0;
  if (auto mixer = AlsaMixerBackend::Open(card, error))
    return mixer;
  CTRACE(5, "FAILURE: Could not open Mixer. mmResult={}", error);
  return MakeNullMixer();
}

}  // namespace usb
