// ui/dialogs/dlg_volume_level.h - CDlgVolumeLevel, the listening level of one target that the operator
// picks with a call button in volume mode: the intercom's receive device, a station's receive device, or,
// while volumes are kept per station, the station's receive volume sent to its radio-control device.
// CDlgRadioVolumeLevel is the same window under its own member.
#pragma once

#include "ui/dialogs/dlg_base.h"
#include "ui/dialogs/sound_dialog_host.h"

#include <string>

class QProgressBar;
class QPushButton;

namespace ui {

class CDlgVolumeLevel : public CDlgBase {
public:
  static constexpr int kIDD = 261;

  CDlgVolumeLevel(QWidget* mainWindow, DialogServices services, SoundDialogHost& host);

  /// The target: an empty station is the intercom; shows the target's stored level and applies it.
  void SetDevice(const std::string& station);
  void ShowLevel(const std::string& device);
  int ApplyLevel(const std::string& device);
  void OnLevelUp();
  void OnLevelDown();
  void OnTest();

  int LevelPosition() const;
  const std::string& Device() const { return m_Device; }
  const std::string& Station() const { return m_Station; }
  int Channel() const { return m_nChannel; }

protected:
  /// The arrows and the bar's range; the target is left as it is.
  void InitControls() override;

private:
  /// Whether the level is the station's own receive volume rather than a device's output gain.
  bool perStation() const;
  void stepLevel(int position);

  SoundDialogHost& m_host;
  QPushButton* m_TestButton;
  QProgressBar* m_LevelBar;
  QPushButton* m_UpButton;
  QPushButton* m_DownButton;
  std::string m_Device;
  std::string m_Station;
  int m_nChannel = 0;
};

class CDlgRadioVolumeLevel final : public CDlgVolumeLevel {
public:
  using CDlgVolumeLevel::CDlgVolumeLevel;
};

}  // namespace ui
