// The main window's web service: the set-up that builds every page, the timer that opens the listener five
// seconds after it, and the refresh that rebuilds the pages following the devices two seconds after the
// last sound-thread change.
#include "ui/window/main_window.h"

#include "call/my_endpoint.h"
#include "engine/journal.h"
#include "engine/sounds_parameters.h"
#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "foundation/reg_flush_thread.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"
#include "ui/dialogs/dlg_dialer.h"
#include "ui/dialogs/dlg_status_window.h"
#include "ui/dialogs/page_dialogs.h"
#include "ui/window/terminal_rights.h"
#include "usb/usb_device_monitor.h"
#include "web/authority.h"
#include "web/page_field_adapter.h"
#include "web/radiostation_page.h"
#include "web/sound_device_page_set.h"
#include "web/status_pages.h"
#include "web/trace_pages.h"
#include "web/usb_device_page_monitor.h"

#include <fmt/printf.h>

#include <algorithm>

namespace ui {

namespace {

constexpr auto kHttpStartDelay = std::chrono::seconds(5);
constexpr auto kHttpUpdateDelay = std::chrono::seconds(2);

}  // namespace

void CCorvaneDlg::createWebService() {
  m_webProcess = std::make_unique<web::PWLibHttpServiceProcess>(m_env.store);
  m_HttpStartTimer = std::make_unique<platform::Timer>(m_timers, [this](platform::Timer&) { OnInitHttpDelayTimer(); });
  m_HttpUpdateTimer = std::make_unique<platform::Timer>(m_timers, [this](platform::Timer&) { OnUpdateHttpTimeout(); });
}

void CCorvaneDlg::stopWebService() {
  // Destroying a timer waits for its notifier, so no listener opens after the stop below.
  m_HttpStartTimer.reset();
  m_HttpUpdateTimer.reset();
  // The status pages reach the endpoint from the listener's threads: they end before the endpoint does.
  if (m_webProcess) m_webProcess->listener().Stop();
}

web::WebPageSet CCorvaneDlg::configurationPages(bool fullSetUp, web::GeneralParameters& general) {
  platform::ConfigStore& store = m_env.store;
  web::WebPageSet pages;
  pages.Add({"Parameters", "Общие параметры", false, [this, &store, &general](web::CMyConfigPage& page) {
               buildParametersPage(platform::Config(store, "Parameters"), page, general);
             }});
  pages.Add({"EndPointParameters", "Параметры терминала", true, [this, &store, fullSetUp](web::CMyConfigPage& page) {
               const platform::Config config(store, "EndPointParameters");
               if (fullSetUp)
                 BuildEndPointParametersPage(config, page);
               else if (call::CMyEndPoint* endPoint = m_endPoint.load()) {
                 web::PageFieldAdapter fields(page);
                 endPoint->LoadConfiguration(config, fields);
               }
             }});
  pages.Add({"RadiostationsControl", "Параметры радиостанций", true, [this, &store](web::CMyConfigPage& page) {
               platform::Config config(store, "RadiostationsControl");
               web::BuildRadiostationsControlPage(config, page, soundDeviceLister(), m_LinkQueue);
             }});
  pages.Add({"GgsGatewayRoute", "Маршруты для каналов ГГС", false, [&store](web::CMyConfigPage& page) {
               platform::Config config(store, "GgsGatewayRoute");
               web::BuildGgsGatewayRoutePage(config, page);
             }});
  pages.Add(web::SoundsPageSpec(store, m_pLinkThread.get()));
  web::AddDevicePageSpecs(pages, store, std::make_shared<web::UsbDevicePageMonitor>(m_pUsbDeviceMonitor));
  pages.Add({"TraceParameters", "Параметры трассировки", false, [this, &store](web::CMyConfigPage& page) {
               platform::Config config(store, "TraceParameters");
               const web::TraceSettingsActions actions{[this] { DeleteExpiredLogFiles(); },
                                                       [this](platform::Config& c) { return InitTrace(c); }};
               web::BuildTraceParametersPage(config, page, actions);
             }});
  return pages;
}

web::SoundDeviceLister CCorvaneDlg::soundDeviceLister() const {
  usb::CUsbDeviceMonitor* monitor = m_pUsbDeviceMonitor;
  return [monitor](int kind) { return monitor ? monitor->GetSoundDeviceList(kind) : std::vector<std::string>{}; };
}

void CCorvaneDlg::buildParametersPage(const platform::Config& parameters, web::CMyConfigPage& page,
                                      web::GeneralParameters& general) {
  general = web::AddGeneralParametersFields(page, parameters);
  foundation::g_ButtonControlEnable = general.buttonControlEnable ? 1 : 0;
  m_env.store.setBoolean("RunTime", "TerminalInitialize", false);
  if (m_pLinkThread) {
    web::WebFormAdapter fields(page);
    m_pLinkThread->Initialise(parameters, &fields);
  }
  // The panels append the talk devices of their buttons; the set-up holds WebServiceMutex, so a reader of
  // the list waits until it is complete.
  std::vector<std::string> talkDevices;
  LoadPagePanels(talkDevices);
  m_TalkDeviceNames = std::move(talkDevices);
  const auto [exitEnable, configEnable] = web::AddRightsFields(page, parameters);
  const bool setup = foundation::g_SetupMode != 0;
  g_bTerminalExitEnable = (setup || exitEnable) ? 1 : 0;
  g_bTerminalConfigEnable = (setup || configEnable) ? 1 : 0;
  applyFrameRights();
  setTopMost(g_bTerminalConfigEnable == 0);
  web::AddProgramPathFields(page);
}

void CCorvaneDlg::setTopMost(bool topMost) {
  if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == topMost) return;
  const bool visible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, topMost);
  if (visible) show();
}

bool CCorvaneDlg::BuildEndPointParametersPage(const platform::Config& config, web::CMyConfigPage& page) {
  call::CMyEndPoint* endPoint = m_endPoint.load();
  if (endPoint == nullptr) {
    CTRACE(2, "The endpoint parameters page has no fields: the terminal has no endpoint");
    return true;
  }
  web::PageFieldAdapter fields(page);
  if (!endPoint->LoadConfiguration(config, fields)) return false;
  web::EndPointDeviceState state;
  state.defaultPlayDevice = endPoint->GetDefaultSoundPlayDevice();
  state.defaultPlayDeviceValid = endPoint->IsDefaultSoundPlayDeviceValid();
  state.defaultRecordDevice = endPoint->GetDefaultSoundRecordDevice();
  state.defaultRecordDeviceValid = endPoint->IsDefaultSoundRecordDeviceValid();
  if (usb::CUsbDeviceMonitor* monitor = m_pUsbDeviceMonitor) {
    state.telefoneDocumentizeDevice = monitor->GetTelefoneDocumentizeDevice();
    state.telefoneDocumentizeDeviceAttached = monitor->IsTelefoneDocumentizeDeviceAttached();
    state.radioDocumentizeDevice = monitor->GetRadioDocumentizeDevice();
    state.radioDocumentizeDeviceAttached = monitor->IsRadioDocumentizeDeviceAttached();
  }
  for (const std::string& notice : web::EndPointDeviceNotices(state, foundation::GetCurrentTimeString()))
    engine::PostInfoText(m_DialogQueue, notice);
  return true;
}

bool CCorvaneDlg::InitialiseWebService() {
  std::unique_lock webLock(foundation::WebServiceMutex);
  m_TalkDeviceNames.clear();
  m_NotifyQueue.Post(foundation::NOTIFY_CLEAR_PEERS);
  m_LinkQueue.Post(foundation::NOTIFY_CLEAR_PEERS);

  web::PWLibHttpServiceProcess& process = *m_webProcess;
  const auto administrator = web::AdministratorAuthority(process);
  web::GeneralParameters general;
  configurationPages(true, general).Publish(process, administrator);
  // The gateway keys' names may have changed with the settings just read.
  m_dialogs->Dialer().UpdateGatewayNames();
  m_dialogs->AdvancedOptions().EnableButtons(g_bTerminalConfigEnable != 0);

  if (!foundation::g_SetupMode)
    if (usb::CUsbDeviceMonitor* monitor = m_pUsbDeviceMonitor) monitor->RebuildAttachList();

  const auto producer = [this]() -> call::StatusProducer* { return m_endPoint.load(); };
  process.AddResource(std::make_shared<web::CHttpStatusPage>(process, web::Authority::Open(), producer));
  process.AddResource(std::make_shared<web::CHttpRtpStatisticsPage>(process, web::Authority::Open(), producer));
  process.AddResource(web::MakeWelcomePage(process));
  // The configuration right read above decides the information window's frame at once.
  m_StatusWindow->UpdateLayout();

  // The talk devices the link thread checks for presence: those of the panels' buttons, then the
  // intercom's and the radio stations' devices, each once.
  for (const auto& devices : {GetInternalDevices(), GetStationDevices()})
    for (const std::string& device : devices)
      if (std::find(m_TalkDeviceNames.begin(), m_TalkDeviceNames.end(), device) == m_TalkDeviceNames.end())
        m_TalkDeviceNames.push_back(device);
  webLock.unlock();
  // The column's states ask the USB side, which must not wait for the pages' lock.
  InitCommonPanel();
  // Whoever asked for the set-up (the start, the link thread, the advanced options' key), the device
  // dialogs show the devices that are there now.
  m_handlers->RefreshDeviceDialogs();

  foundation::RequestRegistryFlush();
  if (!m_bStartingUp) m_LinkQueue.Post(foundation::CHECK_AUDIO_MODES);
  m_httpPort = general.httpPort;
  if (m_HttpStartTimer) m_HttpStartTimer->startOnce(kHttpStartDelay);
  if (m_HttpUpdateTimer) m_HttpUpdateTimer->startOnce(kHttpUpdateDelay);
  return true;
}

void CCorvaneDlg::OnInitHttpDelayTimer() {
  const auto start = m_env.clock.now();
  const int port = m_httpPort.load() & 0xFFFF;
  std::string error;
  if (m_env.httpAddress.empty()) {
    CTRACE(3, "The HTTP listener is not opened: the terminal was given no address for it");
  } else if (m_webProcess->ListenForHTTP(m_env.httpAddress, port, error)) {
    engine::PostInfoText(m_DialogQueue, fmt::sprintf("Opened master socket for HTTP (port:%u)\n", port));
    CTRACE(0, "Opened master socket for HTTP (port:{})", port);
  } else {
    engine::PostInfoText(m_DialogQueue, fmt::sprintf("Error opened master socket for HTTP (port:%u)\n", port));
    CTRACE(0, "Error opened master socket for HTTP (port:{}): {}", port, error);
  }
  CTRACE(5, "Init HTTP Time:{}",
         std::chrono::duration_cast<std::chrono::milliseconds>(m_env.clock.now() - start).count());
}

void CCorvaneDlg::OnUpdateHttpTimeout() { m_DialogQueue.Post(foundation::WEB_PAGE_UPDATE); }

void CCorvaneDlg::RestartWebPageTimer() {
  if (m_HttpUpdateTimer) m_HttpUpdateTimer->startOnce(kHttpUpdateDelay);
}

bool CCorvaneDlg::IsWebPageTimerRunning() const { return m_HttpUpdateTimer && m_HttpUpdateTimer->isRunning(); }

void CCorvaneDlg::UpdateHttp() {
  web::GeneralParameters unused;
  configurationPages(false, unused).Publish(*m_webProcess, web::AdministratorAuthority(*m_webProcess), true);
}

}  // namespace ui
