// ui/dialogs/dlg_radiostations.h - CDlgRadiostations, the radio channels of every configured radio station:
// its control channel (a radio control device and one of its station control channels), its receive and
// transmit devices and the devices in use. Each station is edited in a working copy that survives
// switching between stations; "Ввести" writes the selected station only, and a refresh drops what was not
// written. User-interface thread only.
#pragma once

#include "foundation/radiostation_cfg.h"
#include "ui/dialogs/dlg_device_settings.h"

#include <memory>
#include <string>
#include <vector>

class QButtonGroup;

namespace ui {

class CDlgRadioMode;
class CDlgRadiostationSet;
class DeviceComboBox;

class CDlgRadiostations final : public CDlgDeviceSettings {
public:
  static constexpr int kIDD = 205;
  /// Control channel buttons: 8 stand for a channel, the last two for none.
  static constexpr int kControlChannelCount = 10;
  static constexpr int kUsableControlChannels = 8;

  /// `radioMode` is the radio mode dialog that follows a saved station; it may be null.
  CDlgRadiostations(QWidget* mainWindow, DialogServices services, TalkDeviceQueries& devices, CDlgRadioMode* radioMode);
  ~CDlgRadiostations() override;

  /// Rebuilds everything from the settings and the attached devices; unsaved edits are dropped.
  void Refresh();
  /// Shows the working copy of station `index`.
  void ShowStation(int index);
  void EnableControlChannels(bool enable);
  void SetStationControl(int index, const std::string& control);

  void OnSelchangeStation();
  void OnControlChannel();
  void OnEditchangeControlDevice();
  void OnSelchangeControlDevice();
  void OnApply() override;
  void OnReset();
  void OnReservation();

  QComboBox& StationBox() { return *m_StationBox; }
  QComboBox& ControlDeviceBox();
  /// Control channel button `index` (0..9).
  QAbstractButton* ControlChannelButton(int index) const;
  QAbstractButton& ReservationButton() { return *m_reservation; }
  int ControlChannel() const { return m_nControlChannel; }
  /// The working copy of station `index`.
  const foundation::CCommonCfg& Station(int index) const { return m_Stations.at(static_cast<std::size_t>(index)); }

protected:
  void InitControls() override {}
  foundation::CCommonCfg* record() override;

private:
  int selectedStation() const;
  void showControlChannel();

  QComboBox* m_StationBox;
  DeviceComboBox* m_ControlDeviceBox;
  QButtonGroup* m_controlChannels;
  QAbstractButton* m_reservation;
  int m_nControlChannel = -1;
  std::vector<foundation::CCommonCfg> m_Stations;
  std::vector<std::string> m_StationIds;
  CDlgRadioMode* m_radioMode;
  /// The main and reserve station set, built on the first "Резервирование" and refilled on each.
  std::unique_ptr<CDlgRadiostationSet> m_stationSet;
};

/// The channel number a control channel button stands for; 0 for none.
int ControlChannelOfIndex(int index);
/// The button that stands for a channel number; -1 for none.
int IndexOfControlChannel(int channel);

}  // namespace ui
