/*
 * Owns the operator's page dialogs and carries the main window's requests to them. The constructor
 * builds most dialog objects; Create then builds their controls and adds the pedal dialog and the
 * dialogs that need the sound host, so SetSoundHost has to come before Create. Without a host
 * those pointers stay null, and the code that uses them tests for that. The talk-device handlers
 * update the mode dialogs and then report back through the callbacks in m_talkDeviceWindow, which
 * are tested at each use and so may be set late or left empty.
 */
#include "ui/dialogs/page_dialogs.h"

#include "foundation/button_records.h"
#include "foundation/message_codes.h"
#include "foundation/record_text.h"
#include "platform/trace.h"
#include "ui/dialogs/dlg_internal.h"
#include "ui/dialogs/dlg_radiostations.h"
#include "ui/panel/panel_context.h"

#include <chrono>

namespace ui {

namespace {

/// Runs one creation step, tracing its name and duration.
template <class Step>
void timed(const char* name, Step step) {
  // The steady clock keeps a change of the system time during a step from distorting its duration.
  const auto start = std::chrono::steady_clock::now();
  step();
  // The cast to milliseconds truncates: a step of 0.9 ms is traced as 0.
  CTRACE(5, "{} time: {}", name,
         std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

/// Builds a page dialog and its controls.
template <class Dialog, class... Args>
void createDialog(std::unique_ptr<Dialog>& dialog, Args&&... args) {
  // The pointer is set before Create runs, so it is already non-null while the controls are being
  // built. A second call would destroy the earlier dialog and replace it.
  dialog = std::make_unique<Dialog>(std::forward<Args>(args)...);
  dialog->Create();
}

}  // namespace

// Members are initialised in the order the class declares them, whatever the order of this list,
// and two dependencies rest on that. m_ownPrograms must precede the advanced options dialog, which
// is given a reference to it when the caller supplied no starter. The two mode dialogs must
// precede the radio stations and intercom dialogs, which are given raw pointers to them.
// Destruction runs in reverse, so the borrowed objects outlive their users.
PageDialogs::PageDialogs(QWidget* mainWindow, const DialogServices& services, const DialerCalls& calls,
                         const SoundChannelLinks& soundChannels, TalkDeviceQueries& talkDevices,
                         WindowDialogLinks links)
    : m_linkQueue(services.linkQueue),
      m_pNotebookDlg(std::make_unique<CDlgNotebook>(mainWindow, services, calls.dialNumber)),
      m_pIncomingQueueDlg(std::make_unique<CDlgIncomingQueue>(mainWindow, services)),
      m_pDialerDlg(std::make_unique<CDlgDialer>(mainWindow, services, calls)),
      m_ownPrograms(links.programs == nullptr ? std::make_unique<platform::SpawnProgramStarter>() : nullptr),
      m_pAdvancedOptionsDlg(std::make_unique<CDlgAdvancedOptions>(
          mainWindow, services, links.programs != nullptr ? *links.programs : *m_ownPrograms)),
      m_pButtonPropertyDlg(std::make_unique<CDlgButtonProperty>(mainWindow, std::move(links.buttonProperty))),
      m_pSoundChannelsDlg(std::make_unique<CDlgSoundChannelProperty>(
          mainWindow, services, MakeMonitorSoundDeviceControl(soundChannels.monitor, soundChannels.documentingDevice),
          soundChannels.generators)),
      m_pRadioModeDlg(std::make_unique<CDlgRadioMode>(mainWindow, services, talkDevices)),
      m_pInternalModeDlg(std::make_unique<CDlgInternalMode>(mainWindow, services, talkDevices)),
      m_pRadiostationsDlg(
          std::make_unique<CDlgRadiostations>(mainWindow, services, talkDevices, m_pRadioModeDlg.get())),
      m_pInternalDlg(std::make_unique<CDlgInternal>(mainWindow, services, talkDevices, m_pInternalModeDlg.get())),
      m_mainWindow(mainWindow),
      m_services(services) {
  // The intercom's devices the operator saved are the devices its calls open from now on.
  m_pInternalDlg->SetSaved([this] {
    // Tested when the dialog saves, not here, because SetTalkDeviceWindow can only be called after
    // construction.
    if (m_talkDeviceWindow.intercomDevicesSet) m_talkDeviceWindow.intercomDevicesSet();
  });
}

// Defined here because the header only forward-declares CDlgInternal and CDlgRadiostations, and
// unique_ptr needs the complete types to delete them.
PageDialogs::~PageDialogs() = default;

void PageDialogs::Create() {
  // The radio stations and intercom dialogs are created before the mode dialogs they point to, so
  // their Create runs while those objects exist but have not had their own Create called.
  timed("InitRadiostationsDlg", [this] { m_pRadiostationsDlg->Create(); });
  timed("InitInternalDlg", [this] { m_pInternalDlg->Create(); });
  // The pedal dialog takes no sound host, so it is created even when the sound dialogs are
  // skipped.
  timed("InitPedalConfigDlg", [this] { createDialog(m_pPedalConfigDlg, m_mainWindow, m_services); });
  timed("InitPttAssignDlg", [this] { createSoundDialog(m_pPttAssignDlg); });
  timed("InitRadioVolumeDlg", [this] { createSoundDialog(m_pRadioVolumeDlg); });
  timed("InitInternalVolumeDlg", [this] { createSoundDialog(m_pInternalVolumeDlg); });
  timed("InitInternalModeDlg", [this] { m_pInternalModeDlg->Create(); });
  timed("InitRadioModeDlg", [this] { m_pRadioModeDlg->Create(); });
  timed("InitNotebookDlg", [this] { m_pNotebookDlg->Create(); });
  timed("InitIncomingQueueDlg", [this] { m_pIncomingQueueDlg->Create(); });
  timed("InitAdvancedOptionsDlg", [this] { m_pAdvancedOptionsDlg->Create(); });
  // The button property dialog is a plain dialog: built complete by its constructor.
  timed("InitButtonPropertyDlg", [] {});
  timed("InitDialerDlg", [this] { m_pDialerDlg->Create(); });
  timed("InitSoundsDlg", [this] { createSoundDialog(m_pSoundsDlg); });
  timed("InitVolumeDlg", [this] { createSoundDialog(m_pVolumeDlg); });
  timed("InitRecordLevelDlg", [this] { createSoundDialog(m_pRecordLevelDlg); });
  timed("InitSoundChannelsDlg", [this] { m_pSoundChannelsDlg->Create(); });
}

template <class Dialog>
void PageDialogs::createSoundDialog(std::unique_ptr<Dialog>& dialog) {
  // Returning here leaves the pointer null, which is how the toggles, the volume handler and the
  // refresh recognise a dialog that was not created.
  if (m_soundHost == nullptr) {
    CTRACE(2, "Dialog {} not created: the terminal has no sound devices' link", Dialog::kIDD);
    return;
  }
  createDialog(dialog, m_mainWindow, m_services, *m_soundHost);
}

void PageDialogs::TogglePttAssignDlg() {
  if (m_pPttAssignDlg) m_pPttAssignDlg->ToggleVisible();
}

void PageDialogs::ToggleSoundsDlg() {
  if (m_pSoundsDlg) m_pSoundsDlg->ToggleVisible();
}

// Opens the volume dialog for the button's station, or for the intercom, which is passed as an
// empty device name. A request with isStation 0 therefore passes "" even if its stationId field
// holds text. Since empty means intercom, a station button without an id must get the error sound
// instead of falling through.
void PageDialogs::Button_SelectVolume(const foundation::LINK_MSG& request) {
  const auto* record = request.as<foundation::USER_REQUEST_MSG>();
  if (record == nullptr) {
    CTRACE(2, "Button_SelectVolume: a request of {} bytes is no button request", request.size);
    return;
  }
  const bool isStation = record->property.isStation != 0;
  const std::string station(foundation::fieldText(record->property.stationId));
  if (isStation && station.empty()) {
    m_services.linkQueue.Post(foundation::PLAY_ERROR_SOUND);
  } else if (m_pInternalVolumeDlg) {
    m_pInternalVolumeDlg->SetDevice(isStation ? station : std::string());
    m_pInternalVolumeDlg->Show(true);
  }
  // Reached after the error sound as well as after the dialog is shown.
  if (m_soundHost != nullptr) m_soundHost->ReleaseVolumeCommand();
}

// The record level and volume dialogs may be missing without a sound host; the sound channels
// dialog exists from the constructor on and needs no test.
void PageDialogs::RefreshDeviceDialogs() {
  if (m_pRecordLevelDlg) timed("m_pRecordLevelDlg->InitView() TIME:", [this] { m_pRecordLevelDlg->Refresh(); });
  if (m_pVolumeDlg) timed("m_pVolumeDlg->InitView() TIME:", [this] { m_pVolumeDlg->Refresh(); });
  timed("m_pSoundChannelsDlg->InitView() TIME:", [this] { m_pSoundChannelsDlg->Refresh(); });
}

void PageDialogs::IncomingQueue_AddCall(const foundation::INCOMING_CALL_PROPERTY_MSG& call) {
  m_pIncomingQueueDlg->AddCall(call);
}

void PageDialogs::IncomingQueue_RemoveCall(const std::string& token) { m_pIncomingQueueDlg->RemoveCall(token); }

void PageDialogs::ShowFrequencyDialog(const std::string& station) { m_pDialerDlg->ToggleFrequencyMode(station); }

void PageDialogs::PropertyDialog_BeginEditing(std::uint32_t) {
  m_pButtonPropertyDlg->ShowProperties();
  m_pButtonPropertyDlg->EnableEditing();
}

// Mirrors PropertyDialog_BeginEditing in reverse: editing is switched off first, so ShowProperties
// runs on a locked dialog.
void PageDialogs::PropertyDialog_EndEditing(std::uint32_t) {
  m_pButtonPropertyDlg->DisableEditing();
  m_pButtonPropertyDlg->ShowProperties();
}

void PageDialogs::UpdateUsbStatistic(const foundation::LINK_MSG& msg) {
  if (const auto* record = msg.as<foundation::USB_STATISTIC_MSG>())
    m_pSoundChannelsDlg->UpdateUsbStatistic(*record);
  else
    CTRACE(2, "A USB statistics record of {} bytes dropped", msg.size);
}

// The refresh comes before the toggle, so a dialog about to appear is already up to date; it also
// runs when the toggle hides the dialog.
void PageDialogs::ShowRadiostationsDlg() {
  m_pRadiostationsDlg->Refresh();
  m_pRadiostationsDlg->ToggleVisible();
}

void PageDialogs::ShowInternalDlg() {
  m_pInternalDlg->Refresh();
  m_pInternalDlg->ToggleVisible();
}

void PageDialogs::Button_SelectTalkDevice(const foundation::LINK_MSG& msg) {
  // The pending selection ends and the buttons are released before the request is examined, so a
  // malformed or stationless request cannot leave the panel waiting for a choice.
  g_bSelectTalkDevicePending = 0;
  if (m_talkDeviceWindow.releaseTalkDeviceButtons) m_talkDeviceWindow.releaseTalkDeviceButtons();
  const auto* request = msg.as<foundation::USER_REQUEST_MSG>();
  if (request == nullptr) {
    CTRACE(2, "Talk device request of {} bytes dropped: a button request has {}", msg.size,
           sizeof(foundation::USER_REQUEST_MSG));
  } else if (request->property.isStation != 0) {
    const std::string station(foundation::fieldText(request->property.stationId));
    if (station.empty()) {
      // A station button without its station: the link thread sounds the error signal.
      m_linkQueue.Post(foundation::PLAY_ERROR_SOUND);
    } else {
      // The station is set first, so the dialog does not appear with the previous one.
      m_pRadioModeDlg->SetRadiostation(station);
      m_pRadioModeDlg->Show(true);
    }
  } else {
    m_pInternalModeDlg->UpdateDeviceButtons();
    m_pInternalModeDlg->Show(true);
  }
  // Every branch above arrives here, including the dropped request, so the command does not stay
  // checked.
  if (m_talkDeviceWindow.uncheckTalkDeviceCommand) m_talkDeviceWindow.uncheckTalkDeviceCommand();
}

void PageDialogs::RefreshRadiostationsDialog() { m_pRadiostationsDlg->Refresh(); }

// The message's content is not read; its arrival alone triggers the update.
void PageDialogs::InternalMode_DeviceSet(const foundation::LINK_MSG&) {
  m_pInternalModeDlg->UpdateDeviceButtons();
  if (m_talkDeviceWindow.intercomDevicesSet) m_talkDeviceWindow.intercomDevicesSet();
}

void PageDialogs::RadioMode_ReceiveDeviceSet(const std::string& station) {
  m_pRadioModeDlg->UpdateDeviceButtons(station);
  // True stands for the receive device; the transmit handler below passes false.
  if (m_talkDeviceWindow.stationDeviceSet) m_talkDeviceWindow.stationDeviceSet(station, true);
}

void PageDialogs::RadioMode_TransmitDeviceSet(const std::string& station) {
  m_pRadioModeDlg->UpdateDeviceButtons(station);
  if (m_talkDeviceWindow.stationDeviceSet) m_talkDeviceWindow.stationDeviceSet(station, false);
}

void PageDialogs::TalkDevice_ShowMissing() { showTalkDeviceState(true); }

void PageDialogs::TalkDevice_ShowPresent() { showTalkDeviceState(false); }

// Both notices concern no particular station, so the radio mode dialog gets an empty name.
void PageDialogs::showTalkDeviceState(bool missing) {
  m_pInternalModeDlg->UpdateDeviceButtons();
  m_pRadioModeDlg->UpdateDeviceButtons("");
  if (m_talkDeviceWindow.showTalkDeviceMissing) m_talkDeviceWindow.showTalkDeviceMissing(missing);
}

void PageDialogs::ToggleInternalModeDialog() { m_pInternalModeDlg->ToggleVisible(); }

}  // namespace ui
