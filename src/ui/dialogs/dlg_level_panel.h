// ui/dialogs/dlg_level_panel.h - CDlgLevelPanel, the common part of the output and input level dialogs:
// one push-like radio button per attached device, a vertical level bar, and a column of four buttons
// (the dialog's own, up, down, close). Choosing a device shows and applies its stored level; up and down
// move the bar a step and apply and store the level of the chosen device at once. Every refresh lays the
// panel out for the devices attached now and applies each device's stored level again.
#pragma once

#include "ui/dialogs/dlg_base.h"
#include "ui/dialogs/level_panel_layout.h"
#include "ui/dialogs/sound_dialog_host.h"

#include <array>
#include <string>
#include <vector>

class QProgressBar;
class QPushButton;

namespace ui {

class CDlgLevelPanel : public CDlgBase {
public:
  void Refresh();
  void OnLevelUp();
  void OnLevelDown();
  /// The device button `index` was pressed.
  void OnDeviceButton(int index);

  int LevelPosition() const;
  const std::string& CurrentDevice() const { return m_CurrentDevice; }
  const std::vector<std::string>& Devices() const { return m_Devices; }
  QProgressBar& LevelBar() { return *m_LevelBar; }
  /// The device button `index` (0..15); its caption is the device's name, wrapped where it is too wide.
  QPushButton& DeviceButton(int index) { return *m_DeviceButtons[static_cast<std::size_t>(index)]; }
  /// The button column top to bottom: the dialog's own, up, down, close.
  QPushButton& ColumnButton(int index) { return *m_ColumnButtons[static_cast<std::size_t>(index)]; }

protected:
  /// `firstColumnButton` is the dialog's own button at the top of the column; the panel takes it over.
  CDlgLevelPanel(QWidget* mainWindow, DialogServices services, SoundDialogHost& host, int idd, const QString& caption,
                 QPushButton* firstColumnButton);

  /// Where a device's level is kept in the settings.
  struct LevelSetting {
    const char* section;
    std::string key;
  };

  /// The devices the panel offers, in the monitor's order.
  virtual std::vector<std::string> ListDevices() = 0;
  virtual LevelSetting LevelSettingOf(const std::string& device) const = 0;
  /// Sends the gain to the device; false when no sound thread serves it.
  virtual bool SendGain(const std::string& device, double gain) = 0;

  void InitControls() override;

  SoundDialogHost& m_host;

private:
  /// Reads the device's stored level, applies it and, when the device takes it (or in set-up mode), shows
  /// it; 0 for no name.
  int ShowLevel(const std::string& device);
  /// Applies the bar to the device and stores it; a refused level rebuilds the dialog and stores nothing,
  /// except in set-up mode, where every device takes it.
  int ApplyLevel(const std::string& device);
  void SetLevelPosition(int position);
  void layOut(int devices);
  /// Marks `index` as the chosen device, shows its level and remembers it.
  void chooseDevice(int index);
  void stepLevel(int position);

  QProgressBar* m_LevelBar;
  std::array<QPushButton*, LevelPanelLayout::kDeviceButtons> m_DeviceButtons{};
  std::array<QPushButton*, LevelPanelLayout::kColumnButtons> m_ColumnButtons{};
  std::array<QString, LevelPanelLayout::kColumnButtons> m_ColumnCaptions;  // as given, before fitting
  std::string m_CurrentDevice;
  std::vector<std::string> m_Devices;
};

}  // namespace ui
