// The sound dialogs' workers in a test: devices the test lists, gains taken or refused per device, and
// every play, stop and enable flag written down.
#pragma once

#include "ui/dialogs/sound_dialog_host.h"

#include <fmt/format.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace ui::testing {

// Lets the sound dialogs run without sound devices: it answers from values the test sets and
// writes down what the dialogs ask for. A test fills the lists and the refused set, acts on the
// dialog, then reads the maps and the log. The maps keep the last value per key, while the log
// keeps calls in order and grows until the test clears it.
class FakeSoundHost final : public SoundDialogHost {
public:
  std::vector<std::string> GetSoundDeviceList(int kind) override { return kind == 1 ? players : all; }
  std::vector<std::string> GetPttDeviceNames() override { return pttDevices; }
  // A refused device leaves the map untouched, so a gain found there was accepted.
  bool SetOutputGain(const std::string& device, double gain) override {
    if (refused.count(device) != 0) return false;
    outputGains[device] = gain;
    return true;
  }
  bool SetInputGain(const std::string& device, double gain) override {
    if (refused.count(device) != 0) return false;
    inputGains[device] = gain;
    return true;
  }
  // The call is logged before the refusal is looked up, so unlike a refused gain a refused send
  // still leaves its entry.
  bool SendRadiostationVolume(std::uint32_t channel, const std::string& device, double gain) override {
    log.push_back(fmt::format("volume {} {} {}", channel, device, gain));
    return refused.count(device) == 0;
  }
  void PlaySoundFile(int volume, const std::string& device, const std::string& file) override {
    log.push_back(fmt::format("file {} {} {}", volume, device, file));
  }
  void PlaySine(int volume, const std::string& device, int durationMs, int frequency1, int frequency2) override {
    log.push_back(fmt::format("sine {} {} {} {} {}", volume, device, durationMs, frequency1, frequency2));
  }
  std::string GetDefaultSoundPlayDevice() override { return "speaker #1"; }
  void StopPlaying(const std::string& device) override { log.push_back("stop " + device); }
  void SetSignalEnabled(std::uint32_t kind, bool enabled) override { enabledSignals[kind] = enabled; }
  void ReleaseVolumeCommand() override { log.push_back("release volume command"); }

  std::vector<std::string> players;
  std::vector<std::string> all;
  std::vector<std::string> pttDevices;
  // One set serves output gains, input gains and station volumes alike.
  std::set<std::string> refused;
  std::map<std::string, double> outputGains;
  std::map<std::string, double> inputGains;
  std::map<std::uint32_t, bool> enabledSignals;
  std::vector<std::string> log;
};

}  // namespace ui::testing
