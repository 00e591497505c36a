#include "ui/dialogs/page_dialogs.h"

#include "platform/trace.h"

#include <chrono>

namespace ui {

namespace {

/// Runs one creation step, tracing its name and duration.
template <class Step>
void timed(const char* name, Step step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  CTRACE(5, "{} time: {}", name,
         std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace

PageDialogs::PageDialogs(QWidget* mainWindow, const DialogServices& services, const DialerCalls& calls,
                         const SoundChannelLinks& soundChannels, WindowDialogLinks links)
    : m_pNotebookDlg(std::make_unique<CDlgNotebook>(mainWindow, services, calls.dialNumber)),
      m_pIncomingQueueDlg(std::make_unique<CDlgIncomingQueue>(mainWindow, services)),
      m_pDialerDlg(std::make_unique<CDlgDialer>(mainWindow, services, calls)),
      m_ownPrograms(links.programs == nullptr ? std::make_unique<platform::SpawnProgramStarter>() : nullptr),
      m_pAdvancedOptionsDlg(std::make_unique<CDlgAdvancedOptions>(
          mainWindow, services, links.programs != nullptr ? *links.programs : *m_ownPrograms)),
      m_pButtonPropertyDlg(std::make_unique<CDlgButtonProperty>(mainWindow, std::move(links.buttonProperty))),
      m_pSoundChannelsDlg(std::make_unique<CDlgSoundChannelProperty>(
          mainWindow, services, MakeMonitorSoundDeviceControl(soundChannels.monitor, soundChannels.documentingDevice),
          soundChannels.generators)) {}

PageDialogs::~PageDialogs() = default;

void PageDialogs::Create() {
  timed("InitNotebookDlg", [this] { m_pNotebookDlg->Create(); });
  timed("InitIncomingQueueDlg", [this] { m_pIncomingQueueDlg->Create(); });
  timed("InitAdvancedOptionsDlg", [this] { m_pAdvancedOptionsDlg->Create(); });
  // The button property dialog is a plain dialog: built complete by its constructor.
  timed("InitButtonPropertyDlg", [] {});
  timed("InitDialerDlg", [this] { m_pDialerDlg->Create(); });
  timed("InitSoundChannelsDlg", [this] { m_pSoundChannelsDlg->Create(); });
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

void PageDialogs::PropertyDialog_EndEditing(std::uint32_t) {
  m_pButtonPropertyDlg->DisableEditing();
  m_pButtonPropertyDlg->ShowProperties();
}

void PageDialogs::RefreshDeviceDialogs() {
  timed("m_pSoundChannelsDlg->InitView() TIME:", [this] { m_pSoundChannelsDlg->Refresh(); });
}

void PageDialogs::UpdateUsbStatistic(const foundation::LINK_MSG& msg) {
  if (const auto* record = msg.as<foundation::USB_STATISTIC_MSG>())
    m_pSoundChannelsDlg->UpdateUsbStatistic(*record);
  else
    CTRACE(2, "A USB statistics record of {} bytes dropped", msg.size);
}

}  // namespace ui
