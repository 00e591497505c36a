// ui/dialogs/dlg_device_settings.h - CDlgDeviceSettings, what the radio stations dialog and the intercom
// dialog share: a box per talk device (typed or chosen from the attached sound devices), a mode button
// beside each that marks the device in use, and "Ввести", enabled by every edit. The edits go into a
// working record at once; the derived dialog says which record that is and how it is saved.
// User-interface thread only.
#pragma once

#include "foundation/radiostation_cfg.h"
#include "ui/dialogs/dlg_base.h"
#include "ui/dialogs/mode_buttons.h"
#include "ui/dialogs/talk_device_queries.h"

#include <string>
#include <vector>

class QAbstractButton;
class QGridLayout;
class QPushButton;
class QVBoxLayout;

namespace ui {

class DeviceComboBox;

class CDlgDeviceSettings : public CDlgBase {
public:
  /// One device box: its control, its label, the record's field it edits, its mode group and index, and
  /// the control of its mode button.
  struct DeviceBox {
    int control;
    const char* label;
    std::string foundation::CCommonCfg::*field;
    bool receive;  // filled from the playing sound devices; else from all sound devices
    int modeControl;
    DeviceComboBox* box = nullptr;
    QAbstractButton* modeButton = nullptr;
  };

  /// The box or mode button of a control id; nullptr for others.
  QComboBox* Box(int control) const;
  QAbstractButton* ModeButton(int control) const;
  QPushButton& ApplyButton() { return *m_ApplyButton; }
  int ReceiveMode() const { return m_modes.receiveMode; }
  int TransmitMode() const { return m_modes.transmitMode; }

  // Handlers, one per box or mode button, as the operator's actions call them.
  void OnEditchangeDevice(int control);
  void OnSelchangeDevice(int control);
  void OnDropdownDevice(int control);
  void OnModeButton(int modeControl);
  virtual void OnApply() = 0;

protected:
  /// Builds the boxes of `boxes` with their labels and mode buttons in "Прием" and "Передача" group boxes,
  /// laid out under `top`; "Ввести" carries `applyText`.
  CDlgDeviceSettings(QWidget* mainWindow, DialogServices services, TalkDeviceQueries& devices, int idd,
                     const QString& caption, std::vector<DeviceBox> boxes, const QString& applyText);

  /// The working record the boxes edit; nullptr when there is none.
  virtual foundation::CCommonCfg* record() = 0;

  /// Fills every box from its device list and the value of `source` (empty values without one).
  void fillBoxes(const foundation::CCommonCfg* source);
  /// Selects the value of `source` in every box, adding it when missing.
  void showValues(const foundation::CCommonCfg& source);
  void enableDeviceControls(bool enable);
  /// A layout above the device groups for the derived dialog's own controls.
  QGridLayout& topLayout() { return *m_top; }
  /// The column of buttons right of the groups, "Ввести" and "Закрыть" already at its bottom.
  QVBoxLayout& buttonColumn() { return *m_buttons; }
  /// Disables "Ввести" when the dialog is refilled; every edit enables it again.
  void setApplyEnabled(bool enable);

  TalkDeviceQueries& m_devices;
  QPushButton* m_ApplyButton;
  /// The mode buttons beside the boxes and the modes they show.
  ModeButtons m_modes;

  /// Esc is the apply command of these dialogs.
  void reject() override { OnApply(); }

private:
  const DeviceBox* find(int control) const;
  const DeviceBox* findMode(int modeControl) const;

  std::vector<DeviceBox> m_boxes;
  QGridLayout* m_top;
  QVBoxLayout* m_buttons;
};

/// The receive and transmit boxes of a radio station: headsets 1 and 2 and speaker; headset microphones
/// 1 and 2, desk and hand microphones 1 and 2.
std::vector<CDlgDeviceSettings::DeviceBox> StationDeviceBoxes();

}  // namespace ui
