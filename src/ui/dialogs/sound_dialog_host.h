// ui/dialogs/sound_dialog_host.h - What the level, push-to-talk and sound signal dialogs use of the USB
// devices, the endpoint's play devices and the link thread. The main window serves it from its workers;
// before they run (or without a USB side) there are no devices and every gain is refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ui {

class SoundDialogHost {
public:
  virtual ~SoundDialogHost() = default;

  /// The attached sound devices: kind 0 all of them, kind 1 those that play; in the monitor's order.
  virtual std::vector<std::string> GetSoundDeviceList(int kind) = 0;
  /// The attached devices that report push-to-talk.
  virtual std::vector<std::string> GetPttDeviceNames() = 0;
  /// False when no sound thread serves the device.
  virtual bool SetOutputGain(const std::string& device, double gain) = 0;
  virtual bool SetInputGain(const std::string& device, double gain) = 0;
  /// A station's receive level to the control thread of its radio-control device; false when unreachable.
  virtual bool SendRadiostationVolume(std::uint32_t channel, const std::string& device, double gain) = 0;

  /// Plays a WAV file, or a tone of up to two frequencies, on `device` (and its documenting device).
  virtual void PlaySoundFile(int volume, const std::string& device, const std::string& file) = 0;
  virtual void PlaySine(int volume, const std::string& device, int durationMs, int frequency1, int frequency2) = 0;
  /// The endpoint's default play device; empty before the endpoint runs.
  virtual std::string GetDefaultSoundPlayDevice() = 0;
  /// Stops whatever plays on the device.
  virtual void StopPlaying(const std::string& device) = 0;
  /// Whether the link thread plays the signal of `kind` (1..11) from now on.
  virtual void SetSignalEnabled(std::uint32_t kind, bool enabled) = 0;

  /// The volume click mode's command in the main window's column shows released.
  virtual void ReleaseVolumeCommand() = 0;
};

}  // namespace ui
