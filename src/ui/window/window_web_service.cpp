/*
 * Configuration pages are built from the config store and from the live endpoint, link thread and
 * USB monitor, then published into one HTTP process together with the status pages. ArmTimers
 * stores the port and starts two one-shot timers: one opens the listener on the timer thread, the
 * other posts WEB_PAGE_UPDATE to the dialog queue. Building a page can also change the running
 * program, since the "Parameters" builder sets globals, initialises the link thread and reloads
 * the panels. Stop ends the timers before the listener, and the endpoint must still exist until it
 * returns.
 */
#include "ui/window/window_web_service.h"

#include "call/my_endpoint.h"
#include "engine/journal.h"
#include "engine/link_thread.h"
#include "engine/sounds_parameters.h"
#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"
#include "ui/window/terminal_rights.h"
#include "usb/usb_device_monitor.h"
#include "web/authority.h"
#include "web/page_field_adapter.h"
#include "web/sound_device_page_set.h"
#include "web/status_pages.h"
#include "web/usb_device_page_monitor.h"

#include <fmt/printf.h>

namespace ui {

namespace {

constexpr auto kHttpStartDelay = std::chrono::seconds(5);
constexpr auto kHttpUpdateDelay = std::chrono::seconds(2);

}  // namespace

// Both timer callbacks capture `this`, but neither timer is started here; that waits for
// ArmTimers. The refresh callback only posts a message, so pages are not rebuilt on the timer
// thread.
WindowWebService::WindowWebService(platform::ConfigStore& store, platform::TimerService& timers,
                                   platform::Clock& clock, std::string httpAddress, foundation::Queue& dialogQueue,
                                   foundation::Queue& linkQueue, WebServiceLinks links)
    : m_store(store),
      m_clock(clock),
      m_httpAddress(std::move(httpAddress)),
      m_dialogQueue(dialogQueue),
      m_linkQueue(linkQueue),
      m_links(std::move(links)),
      m_process(store),
      m_httpStartTimer(std::make_unique<platform::Timer>(timers, [this](platform::Timer&) { onInitHttpDelayTimer(); })),
      m_httpUpdateTimer(std::make_unique<platform::Timer>(
          timers, [this](platform::Timer&) { m_dialogQueue.Post(foundation::WEB_PAGE_UPDATE); })) {}

void WindowWebService::Stop() {
  // Destroying a timer waits for its notifier, so no listener opens after the stop below.
  m_httpStartTimer.reset();
  // Both timer pointers stay null from here on, which is why ArmTimers, RestartWebPageTimer and
  // IsWebPageTimerRunning test them: after a stop they do nothing or answer false.
  m_httpUpdateTimer.reset();
  m_process.listener().Stop();
}

web::GeneralParameters WindowWebService::PublishConfigurationPages() {
  const auto administrator = web::AdministratorAuthority(m_process);
  // The "Parameters" builder holds a reference to this local and fills it, so that builder has to
  // run inside Publish, before the value is returned.
  web::GeneralParameters general;
  configurationPages(true, general).Publish(m_process, administrator);
  return general;
}

void WindowWebService::PublishStatusPages() {
  // The pages get a function instead of a pointer, so the endpoint is looked up at the time of
  // each call and may be null then.
  const auto producer = [this]() -> call::StatusProducer* { return m_links.endPoint(); };
  m_process.AddResource(std::make_shared<web::CHttpStatusPage>(m_process, web::Authority::Open(), producer));
  m_process.AddResource(std::make_shared<web::CHttpRtpStatisticsPage>(m_process, web::Authority::Open(), producer));
  m_process.AddResource(web::MakeWelcomePage(m_process));
}

void WindowWebService::ArmTimers(int httpPort) {
  // Stored before the timers start, because the listener's callback reads it on another thread.
  m_httpPort = httpPort;
  if (m_httpStartTimer) m_httpStartTimer->startOnce(kHttpStartDelay);
  if (m_httpUpdateTimer) m_httpUpdateTimer->startOnce(kHttpUpdateDelay);
}

web::WebPageSet WindowWebService::configurationPages(bool fullSetUp, web::GeneralParameters& general) {
  // The builders capture this reference and `general` by reference. That binds them to the store
  // and to the caller's object, not to anything local here, so they stay usable after this
  // function returns as long as those two objects live.
  platform::ConfigStore& store = m_store;
  web::WebPageSet pages;
  pages.Add({"Parameters", "Общие параметры", false, [this, &store, &general](web::CMyConfigPage& page) {
               buildParametersPage(platform::Config(store, "Parameters"), page, general);
             }});
  pages.Add({"EndPointParameters", "Параметры терминала", true, [this, &store, fullSetUp](web::CMyConfigPage& page) {
               const platform::Config config(store, "EndPointParameters");
               // The full set-up also checks the sound devices and posts notices about them. A
               // refresh only loads the fields again, so it does not repeat those notices; without
               // an endpoint it adds no fields.
               if (fullSetUp)
                 buildEndPointParametersPage(config, page);
               else if (call::CMyEndPoint* endPoint = m_links.endPoint()) {
                 web::PageFieldAdapter fields(page);
                 endPoint->LoadConfiguration(config, fields);
               }
             }});
  pages.Add({"RadiostationsControl", "Параметры радиостанций", true, [this, &store](web::CMyConfigPage& page) {
               platform::Config config(store, "RadiostationsControl");
               web::BuildRadiostationsControlPage(config, page, soundDeviceLister(), m_linkQueue);
             }});
  pages.Add({"GgsGatewayRoute", "Маршруты для каналов ГГС", false, [&store](web::CMyConfigPage& page) {
               platform::Config config(store, "GgsGatewayRoute");
               web::BuildGgsGatewayRoutePage(config, page);
             }});
  // The link thread here and the USB monitor below are looked up while the set is assembled, not
  // inside a builder. That works because each publishing assembles a new set.
  pages.Add(web::SoundsPageSpec(store, m_links.linkThread()));
  web::AddDevicePageSpecs(pages, store, std::make_shared<web::UsbDevicePageMonitor>(m_links.usbMonitor()));
  pages.Add({"TraceParameters", "Параметры трассировки", false, [this, &store](web::CMyConfigPage& page) {
               platform::Config config(store, "TraceParameters");
               web::BuildTraceParametersPage(config, page, m_links.trace);
             }});
  return pages;
}

web::SoundDeviceLister WindowWebService::soundDeviceLister() const {
  // The monitor is looked up once and its pointer kept in the returned function, so that function
  // must not be called after the monitor is destroyed. Without a monitor the list is empty.
  usb::CUsbDeviceMonitor* monitor = m_links.usbMonitor();
  return [monitor](int kind) { return monitor ? monitor->GetSoundDeviceList(kind) : std::vector<std::string>{}; };
}

void WindowWebService::buildParametersPage(const platform::Config& parameters, web::CMyConfigPage& page,
                                           web::GeneralParameters& general) {
  general = web::AddGeneralParametersFields(page, parameters);
  foundation::g_ButtonControlEnable = general.buttonControlEnable ? 1 : 0;
  m_store.setBoolean("RunTime", "TerminalInitialize", false);
  // The link thread takes its settings from the same section and adds its own fields to the page
  // through the adapter; without a link thread those fields are left out.
  if (engine::CLinkThread* linkThread = m_links.linkThread()) {
    web::WebFormAdapter fields(page);
    linkThread->Initialise(parameters, &fields);
  }
  // The panels append the talk devices of their buttons; the set-up holds WebServiceMutex, so a reader of
  // the list waits until it is complete.
  m_links.loadPanels();
  const auto [exitEnable, configEnable] = web::AddRightsFields(page, parameters);
  // In set-up mode both rights are granted whatever the configuration says: with g_SetupMode 1 and
  // exitEnable false, g_bTerminalExitEnable still becomes 1. Both globals must be written before
  // applyRights runs, since it works from them.
  const bool setup = foundation::g_SetupMode != 0;
  g_bTerminalExitEnable = (setup || exitEnable) ? 1 : 0;
  g_bTerminalConfigEnable = (setup || configEnable) ? 1 : 0;
  m_links.applyRights();
  web::AddProgramPathFields(page);
}

bool WindowWebService::buildEndPointParametersPage(const platform::Config& config, web::CMyConfigPage& page) {
  call::CMyEndPoint* endPoint = m_links.endPoint();
  // A missing endpoint counts as success with an empty page; only a failed load gives false.
  if (endPoint == nullptr) {
    CTRACE(2, "The endpoint parameters page has no fields: the terminal has no endpoint");
    return true;
  }
  web::PageFieldAdapter fields(page);
  // A failed load returns before the device checks, so no notices are posted about devices whose
  // settings were not loaded.
  if (!endPoint->LoadConfiguration(config, fields)) return false;
  web::EndPointDeviceState state;
  state.defaultPlayDevice = endPoint->GetDefaultSoundPlayDevice();
  state.defaultPlayDeviceValid = endPoint->IsDefaultSoundPlayDeviceValid();
  state.defaultRecordDevice = endPoint->GetDefaultSoundRecordDevice();
  state.defaultRecordDeviceValid = endPoint->IsDefaultSoundRecordDeviceValid();
  // Without a monitor the documenting-device fields keep the defaults of EndPointDeviceState.
  if (usb::CUsbDeviceMonitor* monitor = m_links.usbMonitor()) {
    state.telefoneDocumentizeDevice = monitor->GetTelefoneDocumentizeDevice();
    state.telefoneDocumentizeDeviceAttached = monitor->IsTelefoneDocumentizeDeviceAttached();
    state.radioDocumentizeDevice = monitor->GetRadioDocumentizeDevice();
    state.radioDocumentizeDeviceAttached = monitor->IsRadioDocumentizeDeviceAttached();
  }
  // The time is taken once for the whole list, so all notices of one build carry the same stamp;
  // each is posted as a separate text.
  for (const std::string& notice : web::EndPointDeviceNotices(state, foundation::GetCurrentTimeString()))
    engine::PostInfoText(m_dialogQueue, notice);
  return true;
}

void WindowWebService::onInitHttpDelayTimer() {
  const auto start = m_clock.now();
  // Keeps the low 16 bits, so the port is always within 0 to 65535: 8080 stays 8080, while 65616
  // becomes 80.
  const int port = m_httpPort.load() & 0xFFFF;
  std::string error;
  // An empty address is a valid way to run without a listener. It is only traced, whereas an
  // opened or failed listener is also reported to the dialog queue.
  if (m_httpAddress.empty()) {
    CTRACE(3, "The HTTP listener is not opened: the terminal was given no address for it");
  } else if (m_process.ListenForHTTP(m_httpAddress, port, error)) {
    engine::PostInfoText(m_dialogQueue, fmt::sprintf("Opened master socket for HTTP (port:%u)\n", port));
    CTRACE(0, "Opened master socket for HTTP (port:{})", port);
  } else {
    engine::PostInfoText(m_dialogQueue, fmt::sprintf("Error opened master socket for HTTP (port:%u)\n", port));
    CTRACE(0, "Error opened master socket for HTTP (port:{}): {}", port, error);
  }
  CTRACE(5, "Init HTTP Time:{}", std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.now() - start).count());
}

void WindowWebService::RestartWebPageTimer() {
  // Each call starts the two seconds again, so a burst of changes ends in one refresh: changes at
  // 0 s and 1.5 s give a single message at 3.5 s.
  if (m_httpUpdateTimer) m_httpUpdateTimer->startOnce(kHttpUpdateDelay);
}

bool WindowWebService::IsWebPageTimerRunning() const { return m_httpUpdateTimer && m_httpUpdateTimer->isRunning(); }

void WindowWebService::UpdateHttp() {
  // The "Parameters" builder needs an object to refer to even here; whatever it writes is dropped.
  web::GeneralParameters unused;
  configurationPages(false, unused).Publish(m_process, web::AdministratorAuthority(m_process), true);
}

}  // namespace ui
