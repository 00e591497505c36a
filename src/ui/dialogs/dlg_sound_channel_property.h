// ui/dialogs/dlg_sound_channel_property.h - CDlgSoundChannelProperty, "Звуковые каналы": the service window
// that tests the terminal's sound paths without peers. It switches a device's digital loop-back (with the
// device's documenting channel to itself), plays a sine tone on a device, starts and stops three call
// generators and the carrier generator, and keeps one USB protocol statistics window per device, to which
// it routes the statistics records.
//
// Generators, tones and statistics windows live whether the dialog is shown or not; destroying the dialog
// stops every generator it started. User-interface thread only.
#pragma once

#include "foundation/device_records.h"
#include "ui/dialogs/dlg_base.h"
#include "ui/dialogs/dlg_usb_proto_statistic.h"
#include "ui/dialogs/sound_channel_generators.h"
#include "ui/dialogs/sound_device_control.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace ui {

/// What the sound channels dialog reaches of the terminal.
struct SoundChannelLinks {
  /// The USB device monitor; null while there is none.
  std::function<usb::CUsbDeviceMonitor*()> monitor;
  /// The endpoint's telephone documenting device, to which tones are copied; empty without an endpoint.
  std::function<std::string()> documentingDevice;
  GeneratorServices generators;
};

class CDlgSoundChannelProperty final : public CDlgBase {
public:
  static constexpr int kIDD = 204;

  CDlgSoundChannelProperty(QWidget* mainWindow, DialogServices services, std::unique_ptr<SoundDeviceControl> devices,
                           GeneratorServices generators);
  ~CDlgSoundChannelProperty() override;

  /// Fills the device lists anew; from the first refresh on the dialog never hides by itself.
  void Refresh();
  /// Hands the record to the statistics window of its device, when one is open.
  void UpdateUsbStatistic(const foundation::USB_STATISTIC_MSG& record);

  // The operator's clicks.
  void OnLoopback();
  void OnLoopbackDevice();
  void OnConversion();
  void OnTone();
  void OnToneDevice();
  /// Call generator `index` (0 to 2) after its check box changed.
  void OnCallGenerator(int index);
  void OnCarrierGenerator();
  void OnStatistics();

  /// "SavedAddress" of the default section.
  std::vector<std::string> LoadSavedAddresses() const;
  void StoreSavedAddresses(const std::vector<std::string>& addresses);

  // The controls, for the window's test control and the tests.
  QComboBox& LoopbackDevice() { return *m_LoopbackDevice; }
  QComboBox& ToneDevice() { return *m_ToneDevice; }
  QCheckBox& LoopbackCheck() { return *m_loopbackCheck; }
  QCheckBox& ToneCheck() { return *m_toneCheck; }
  QCheckBox& GeneratorCheck(int index) { return *m_genChecks.at(static_cast<std::size_t>(index)); }
  QComboBox& GeneratorAddress(int index) { return *m_genAddresses.at(static_cast<std::size_t>(index)); }
  QCheckBox& CarrierCheck() { return *m_carrierCheck; }
  QComboBox& CarrierAddress() { return *m_CarrierAddress; }
  QPushButton& StatisticsKey() { return *m_statisticsKey; }
  /// The edit of a numeric value by its control id (1004, 1005, 1161, 1212-1218).
  QSpinBox& Value(int controlId);
  QSpinBox& GeneratorDuration(int index);
  QSpinBox& GeneratorPause(int index);
  /// What the last reading of the controls found out of range; empty when all were valid.
  QString ValidationText() const;
  const SoundChannelGenerators& Generators() const { return m_generators; }
  CDlgUsbProtoStatistic* StatisticWindow(const std::string& device) const;
  const std::vector<std::string>& ToneDevices() const { return m_ToneDevices; }

protected:
  void InitControls() override;

private:
  /// Writes the values to the controls (false) or reads them back and checks their ranges (true).
  void UpdateData(bool save);
  void rememberAddress(QComboBox& own, const std::string& text);
  void buildLayout();
  void clickAndRestart();

  std::unique_ptr<SoundDeviceControl> m_devices;

  // The values exchanged with the controls.
  int m_nConversion = -1;
  int m_bLoopback = 0;
  int m_bTone = 0;
  int m_nToneFreq1 = 1000;
  int m_nToneFreq2 = 0;
  int m_nToneDuration = 0;
  std::array<int, SoundChannelGenerators::kCallGenerators> m_nGenDuration{1, 3, 60};
  std::array<int, SoundChannelGenerators::kCallGenerators> m_nGenPause{1, 9, 120};
  std::array<int, SoundChannelGenerators::kCallGenerators> m_bGen{0, 0, 0};
  int m_bCarrier = 0;
  int m_nCarrierDuration = 50;

  QComboBox* m_LoopbackDevice;
  QCheckBox* m_loopbackCheck;
  QRadioButton* m_withoutConversion;
  QRadioButton* m_withConversion;
  QComboBox* m_ToneDevice;
  QCheckBox* m_toneCheck;
  QPushButton* m_statisticsKey;
  std::array<QComboBox*, SoundChannelGenerators::kCallGenerators> m_genAddresses{};
  std::array<QCheckBox*, SoundChannelGenerators::kCallGenerators> m_genChecks{};
  QComboBox* m_CarrierAddress;
  QCheckBox* m_carrierCheck;
  QLabel* m_validation;
  std::map<int, QSpinBox*> m_edits;

  std::vector<std::string> m_ToneDevices;  // devices on which this dialog started a tone still playing
  std::map<std::string, std::unique_ptr<CDlgUsbProtoStatistic>> m_pStatisticWindows;
  SoundChannelGenerators m_generators;  // last: stopped first, while the rest still stands
};

}  // namespace ui
