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
#include "ui/dialogs/dlg_record_level.h"
#include "ui/dialogs/dlg_sounds_options.h"
#include "ui/dialogs/dlg_volume.h"
#include "ui/dialogs/dlg_volume_level.h"
#include "ui/dialogs/sound_dialog_host.h"
#include "ui/window/main_window_handlers.h"

#include <memory>

namespace ui {

/// What the button property and extra-functions dialogs use of the main window.
struct WindowDialogLinks {
  ButtonPropertyLinks buttonProperty;
  platform::ProgramStarter* programs = nullptr;  // null: the programs are spawned
};

class PageDialogs final : public MainWindowHandlers {
public:
  /// The notebook calls through `calls.dialNumber`, the dialer through all three.
  PageDialogs(QWidget* mainWindow, const DialogServices& services, const DialerCalls& calls,
              WindowDialogLinks links = {});
  ~PageDialogs() override;

  /// Creates the dialogs' controls and places them, in the main window's order of creation.
  void Create();

  CDlgNotebook& Notebook() { return *m_pNotebookDlg; }
  CDlgIncomingQueue& IncomingQueue() { return *m_pIncomingQueueDlg; }
  CDlgDialer& Dialer() { return *m_pDialerDlg; }
  CDlgAdvancedOptions& AdvancedOptions() { return *m_pAdvancedOptionsDlg; }
  CDlgButtonProperty& ButtonProperty() { return *m_pButtonPropertyDlg; }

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
  void TogglePedalConfigDlg();
  void TogglePttAssignDlg();
  void ToggleRecordLevelDlg();
  void ToggleSoundsDlg();
  void ToggleVolumeDlg();

  void IncomingQueue_AddCall(const foundation::INCOMING_CALL_PROPERTY_MSG& call) override;
  void IncomingQueue_RemoveCall(const std::string& token) override;
  /// The dialer as the keypad of a new frequency for `station`.
  void ShowFrequencyDialog(const std::string& station) override;
  /// The button property dialog unlocked for the reloaded button, respectively back to its view.
  void PropertyDialog_BeginEditing(std::uint32_t buttonId) override;
  void PropertyDialog_EndEditing(std::uint32_t buttonId) override;
  /// A call button in volume mode: the level of its station (or of the intercom) in the volume dialog.
  void Button_SelectVolume(const foundation::LINK_MSG& request) override;
  void RefreshDeviceDialogs() override;

private:
  template <class Dialog>
  void createSoundDialog(std::unique_ptr<Dialog>& dialog);

  std::unique_ptr<CDlgNotebook> m_pNotebookDlg;
  std::unique_ptr<CDlgIncomingQueue> m_pIncomingQueueDlg;
  std::unique_ptr<CDlgDialer> m_pDialerDlg;
  std::unique_ptr<platform::SpawnProgramStarter> m_ownPrograms;
  std::unique_ptr<CDlgAdvancedOptions> m_pAdvancedOptionsDlg;
  std::unique_ptr<CDlgButtonProperty> m_pButtonPropertyDlg;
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
