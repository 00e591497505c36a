// tools/guigallery/gallery_sound_host.h - Sound devices for the gallery's level dialogs: a fixed list of
// attached devices that take every level; nothing is played.
#pragma once

#include "ui/dialogs/sound_dialog_host.h"

namespace gallery {

class GallerySoundHost final : public ui::SoundDialogHost {
public:
  explicit GallerySoundHost(std::vector<std::string> devices) : m_devices(std::move(devices)) {}

  std::vector<std::string> GetSoundDeviceList(int) override { return m_devices; }
  std::vector<std::string> GetPttDeviceNames() override { return m_devices; }
  bool SetOutputGain(const std::string&, double) override { return true; }
  bool SetInputGain(const std::string&, double) override { return true; }
  bool SendRadiostationVolume(std::uint32_t, const std::string&, double) override { return true; }
  void PlaySoundFile(int, const std::string&, const std::string&) override {}
  void PlaySine(int, const std::string&, int, int, int) override {}
  std::string GetDefaultSoundPlayDevice() override { return m_devices.empty() ? std::string() : m_devices.front(); }
  void StopPlaying(const std::string&) override {}
  void SetSignalEnabled(std::uint32_t, bool) override {}
  void ReleaseVolumeCommand() override {}

private:
  std::vector<std::string> m_devices;
};

}  // namespace gallery
