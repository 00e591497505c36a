// ui/dialogs/page_dialogs.h - The operator's page dialogs that the main window creates once and shows on
// its commands, and the main window's handlers that feed them.
#pragma once

#include "platform/program_starter.h"
#include "ui/dialogs/dlg_advanced_options.h"
#include "ui/dialogs/dlg_base.h"
#include "ui/dialogs/dlg_button_property.h"
#include "ui/dialogs/dlg_dialer.h"
#include "ui/dialogs/dlg_incoming_queue.h"
#include "ui/dialogs/dlg_notebook.h"
#include "ui/dialogs/dlg_pedal_config.h"
#include "ui/dialogs/dlg_ptt_assign.h"
#include "ui/dialogs/dlg_radio_mode.h"
#include "ui/dialogs/dlg_record_level.h"
#include "ui/dialogs/dlg_sound_channel_property.h"
#include "ui/dialogs/dlg_sounds_options.h"
#include "ui/dialogs/dlg_volume.h"
#include "ui/dialogs/dlg_volume_level.h"
#include "ui/dialogs/sound_dialog_host.h"
#include "ui/dialogs/talk_device_queries.h"
#include "ui/window/main_window_handlers.h"

#include <functional>
#include <memory>

namespace ui {

/// What the button property and extra-functions dialogs use of the main window.
struct WindowDialogLinks {
  ButtonPropertyLinks buttonProperty;
  platform::ProgramStarter* programs = nullptr;  // null: the programs are spawned
};

class CDlgInternal;
class CDlgRadiostations;

/// What the talk-device handlers change on the main window itself; each may be empty.
struct TalkDeviceWindow {
  /// The talk-device function buttons released and repainted.
  std::function<void()> releaseTalkDeviceButtons;
  /// Command 1001 unchecked, its pushed look cleared.
  std::function<void()> uncheckTalkDeviceCommand;
  /// Command 1001 shows that a talk device is missing (true) or that all are present (false).
  std::function<void(bool missing)> showTalkDeviceMissing;
  /// The intercom's devices or modes changed: the buttons that show them are repainted.
  std::function<void()> intercomDevicesSet;
  /// A station's receive (true) or transmit (false) device changed: its channel's buttons are repainted.
  std::function<void(const std::string& station, bool receive)> stationDeviceSet;
};

class PageDialogs final : public MainWindowHandlers {
public:
  /// The notebook calls through `calls.dialNumber`, the dialer through all three.
  /// The talk-device dialogs ask `talkDevices` about the attached devices.
  PageDialogs(QWidget* mainWindow, const DialogServices& services, const DialerCalls& calls,
              const SoundChannelLinks& soundChannels, TalkDeviceQueries& talkDevices, WindowDialogLinks links = {});
  ~PageDialogs() override;

  /// Creates the dialogs' controls and places them, in the main window's order of creation.
  void Create();

  CDlgNotebook& Notebook() { return *m_pNotebookDlg; }
  CDlgIncomingQueue& IncomingQueue() { return *m_pIncomingQueueDlg; }
  CDlgDialer& Dialer() { return *m_pDialerDlg; }
  CDlgAdvancedOptions& AdvancedOptions() { return *m_pAdvancedOptionsDlg; }
  CDlgButtonProperty& ButtonProperty() { return *m_pButtonPropertyDlg; }
  CDlgSoundChannelProperty& SoundChannels() { return *m_pSoundChannelsDlg; }
  /// The advanced options dialog's "Звуковые каналы".
  void ToggleSoundChannelsDlg() { m_pSoundChannelsDlg->ToggleVisible(); }
  CDlgRadioMode& RadioMode() { return *m_pRadioModeDlg; }
  CDlgInternalMode& InternalMode() { return *m_pInternalModeDlg; }
  CDlgRadiostations& Radiostations() { return *m_pRadiostationsDlg; }
  CDlgInternal& Internal() { return *m_pInternalDlg; }
  void SetTalkDeviceWindow(TalkDeviceWindow window) { m_talkDeviceWindow = std::move(window); }

  /// The radio stations dialog, refreshed, and the intercom dialog, refreshed, shown or hidden.
  void ShowRadiostationsDlg();
  void ShowInternalDlg();

  /// The workers behind the sound, level and push-to-talk dialogs; before Create. Without it those
  /// dialogs are not created and their operations do nothing.
  void SetSoundHost(SoundDialogHost* host) { m_soundHost = host; }
  // Each is null until Create built it.
  CDlgPedalConfig* PedalConfig() { return m_pPedalConfigDlg.get(); }
  CDlgPttAssign* PttAssign() { return m_pPttAssignDlg.get(); }
  CDlgRadioVolumeLevel* RadioVolume() { return m_pRadioVolumeDlg.get(); }
  CDlgVolumeLevel* InternalVolume() { return m_pInternalVolumeDlg.get(); }
  CSoundsOptionsDlg* Sounds() { return m_pSoundsDlg.get(); }
  CDlgVolume* Volume() { return m_pVolumeDlg.get(); }
  CDlgRecordLevel* RecordLevel() { return m_pRecordLevelDlg.get(); }
  void TogglePttAssignDlg();
  void ToggleSoundsDlg();

  void IncomingQueue_AddCall(const foundation::INCOMING_CALL_PROPERTY_MSG& call) override;
  void IncomingQueue_RemoveCall(const std::string& token) override;
  /// The dialer as the keypad of a new frequency for `station`.
  void ShowFrequencyDialog(const std::string& station) override;
  /// The button property dialog unlocked for the reloaded button, respectively back to its view.
  void PropertyDialog_BeginEditing(std::uint32_t buttonId) override;
  void PropertyDialog_EndEditing(std::uint32_t buttonId) override;
  void RefreshDeviceDialogs() override;
  /// Records of another size than the statistics record's are dropped.
  void UpdateUsbStatistic(const foundation::LINK_MSG& msg) override;
  /// A call button's talk device: the station's radio mode dialog, or the intercom mode dialog.
  void Button_SelectTalkDevice(const foundation::LINK_MSG& msg) override;
  void RefreshRadiostationsDialog() override;
  void InternalMode_DeviceSet(const foundation::LINK_MSG& msg) override;
  void RadioMode_ReceiveDeviceSet(const std::string& station) override;
  void RadioMode_TransmitDeviceSet(const std::string& station) override;
  void TalkDevice_ShowMissing() override;
  void TalkDevice_ShowPresent() override;
  void ToggleInternalModeDialog() override;
  /// A call button in volume mode: the level of its station (or of the intercom) in the volume dialog.
  void Button_SelectVolume(const foundation::LINK_MSG& request) override;

private:
  template <class Dialog>
  void createSoundDialog(std::unique_ptr<Dialog>& dialog);
  /// The talk device dialogs' buttons drawn anew and the window's talk device key showing whether one is missing.
  void showTalkDeviceState(bool missing);

  foundation::Queue& m_linkQueue;
  std::unique_ptr<CDlgNotebook> m_pNotebookDlg;
  std::unique_ptr<CDlgIncomingQueue> m_pIncomingQueueDlg;
  std::unique_ptr<CDlgDialer> m_pDialerDlg;
  std::unique_ptr<platform::SpawnProgramStarter> m_ownPrograms;
  std::unique_ptr<CDlgAdvancedOptions> m_pAdvancedOptionsDlg;
  std::unique_ptr<CDlgButtonProperty> m_pButtonPropertyDlg;
  std::unique_ptr<CDlgSoundChannelProperty> m_pSoundChannelsDlg;
  std::unique_ptr<CDlgRadioMode> m_pRadioModeDlg;
  std::unique_ptr<CDlgInternalMode> m_pInternalModeDlg;
  std::unique_ptr<CDlgRadiostations> m_pRadiostationsDlg;
  std::unique_ptr<CDlgInternal> m_pInternalDlg;
  TalkDeviceWindow m_talkDeviceWindow;
  QWidget* m_mainWindow;
  DialogServices m_services;
  SoundDialogHost* m_soundHost = nullptr;
  std::unique_ptr<CDlgPedalConfig> m_pPedalConfigDlg;
  std::unique_ptr<CDlgPttAssign> m_pPttAssignDlg;
  std::unique_ptr<CDlgRadioVolumeLevel> m_pRadioVolumeDlg;
  std::unique_ptr<CDlgVolumeLevel> m_pInternalVolumeDlg;
  std::unique_ptr<CSoundsOptionsDlg> m_pSoundsDlg;
  std::unique_ptr<CDlgVolume> m_pVolumeDlg;
  std::unique_ptr<CDlgRecordLevel> m_pRecordLevelDlg;
};

}  // namespace ui
