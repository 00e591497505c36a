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
#include "ui/dialogs/dlg_sound_channel_property.h"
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
              const SoundChannelLinks& soundChannels, WindowDialogLinks links = {});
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

private:
  std::unique_ptr<CDlgNotebook> m_pNotebookDlg;
  std::unique_ptr<CDlgIncomingQueue> m_pIncomingQueueDlg;
  std::unique_ptr<CDlgDialer> m_pDialerDlg;
  std::unique_ptr<platform::SpawnProgramStarter> m_ownPrograms;
  std::unique_ptr<CDlgAdvancedOptions> m_pAdvancedOptionsDlg;
  std::unique_ptr<CDlgButtonProperty> m_pButtonPropertyDlg;
  std::unique_ptr<CDlgSoundChannelProperty> m_pSoundChannelsDlg;
};

}  // namespace ui
