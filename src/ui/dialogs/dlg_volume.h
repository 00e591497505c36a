// ui/dialogs/dlg_volume.h - CDlgVolume, the output level dialog: the playback level of every attached
// device that plays sound, kept in "SpeechDevicesParameters" under "<device> :output"; "Тест" plays the
// ring-back signal's file on the chosen device.
#pragma once

#include "ui/dialogs/dlg_level_panel.h"

namespace ui {

class CDlgVolume final : public CDlgLevelPanel {
public:
  static constexpr int kIDD = 174;

  CDlgVolume(QWidget* mainWindow, DialogServices services, SoundDialogHost& host);

  void OnTest();

protected:
  std::vector<std::string> ListDevices() override;
  LevelSetting LevelSettingOf(const std::string& device) const override;
  bool SendGain(const std::string& device, double gain) override;
};

}  // namespace ui
