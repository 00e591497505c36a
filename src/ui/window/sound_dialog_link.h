// ui/window/sound_dialog_link.h - The sound dialogs' view of the main window's workers: the USB device
// monitor for devices, gains and players, the endpoint for the default play device, the link thread for
// the stations' levels and the signals' enable flags, and the volume command of the column. Each call
// looks the worker up afresh, so the dialogs can be built before the workers start; without a worker
// there are no devices, every gain is refused and nothing plays. User-interface thread.
#pragma once

#include "ui/dialogs/sound_dialog_host.h"

namespace ui {

class CCorvaneDlg;

class SoundDialogLink final : public SoundDialogHost {
public:
  explicit SoundDialogLink(CCorvaneDlg& window) : m_window(window) {}

  std::vector<std::string> GetSoundDeviceList(int kind) override;
  std::vector<std::string> GetPttDeviceNames() override;
  bool SetOutputGain(const std::string& device, double gain) override;
  bool SetInputGain(const std::string& device, double gain) override;
  bool SendRadiostationVolume(std::uint32_t channel, const std::string& device, double gain) override;
  void PlaySoundFile(int volume, const std::string& device, const std::string& file) override;
  void PlaySine(int volume, const std::string& device, int durationMs, int frequency1, int frequency2) override;
  std::string GetDefaultSoundPlayDevice() override;
  void StopPlaying(const std::string& device) override;
  void SetSignalEnabled(std::uint32_t kind, bool enabled) override;
  void ReleaseVolumeCommand() override;

private:
  std::string documentingDevice() const;

  CCorvaneDlg& m_window;
};

}  // namespace ui
