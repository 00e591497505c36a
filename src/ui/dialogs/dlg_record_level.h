// ui/dialogs/dlg_record_level.h - CDlgRecordLevel, the input level dialog: the capture level of every
// attached sound device, kept under "<device> :input" in "ChannelParameters" for a line interface and in
// "SpeechDevicesParameters" for any other device. "Просл вкл" keeps only its own pressed state.
#pragma once

#include "ui/dialogs/dlg_level_panel.h"

namespace ui {

class CDlgRecordLevel final : public CDlgLevelPanel {
public:
  static constexpr int kIDD = 197;

  CDlgRecordLevel(QWidget* mainWindow, DialogServices services, SoundDialogHost& host);

  void OnSelfListening();
  bool IsSelfListening() const { return m_bSelfListening; }

protected:
  std::vector<std::string> ListDevices() override;
  LevelSetting LevelSettingOf(const std::string& device) const override;
  bool SendGain(const std::string& device, double gain) override;

private:
  bool m_bSelfListening = false;
};

}  // namespace ui
