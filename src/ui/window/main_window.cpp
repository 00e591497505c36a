#include "ui/window/main_window.h"

#include "call/my_connection.h"
#include "call/my_endpoint.h"
#include "foundation/channel_address.h"
#include "engine/journal.h"
#include "engine/sounds_parameters.h"
#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "foundation/record_text.h"
#include "foundation/time_stamp.h"
#include "notify/address_text.h"
#include "platform/random_source.h"
#include "platform/trace.h"
#include "ui/dialogs/dlg_status_window.h"
#include "ui/dialogs/page_dialogs.h"
#include "ui/dialogs/panel_property_dialogs.h"
#include "ui/panel/blink_mode.h"
#include "ui/panel/call_button.h"
#include "ui/panel/prop_sheet.h"
#include "ui/window/sound_dialog_link.h"
#include "ui/window/status_window.h"
#include "ui/window/terminal_rights.h"
#include "ui/window/window_talk_devices.h"
#include "ui/window/window_wake_target.h"
#include "usb/usb_device_monitor.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>

#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace ui {

std::atomic<int> g_bTerminalExitEnable{1};
std::atomic<int> g_bTerminalConfigEnable{1};

namespace {

constexpr int kMaxScreenWidth = 800;
constexpr int kMaxScreenHeight = 600;
constexpr int kNotifyTimeCritical = 15;
/// The application's own section in the settings.
constexpr std::string_view kDefaultSection = "Options";

/// A step of the start-up that traces its name before and its duration after it.
class NamedStep {
public:
  NamedStep(std::string name, const platform::Clock& clock) : m_name(std::move(name)), m_clock(clock), m_start(clock.now()) {
    CTRACE(5, "{}", m_name);
  }
  ~NamedStep() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.now() - m_start).count();
    CTRACE(5, "{}: {}", m_name, ms);
  }

private:
  std::string m_name;
  const platform::Clock& m_clock;
  platform::Clock::time_point m_start;
};

/// The real-time class of the original platform becomes the strongest nice value the process may take.
void RaiseProcessPriority() {
  errno = 0;
  if (::setpriority(PRIO_PROCESS, 0, -10) != 0)
    CTRACE(2, "The process priority could not be raised: {}", std::strerror(errno));
}

}  // namespace

CCorvaneDlg::CCorvaneDlg(MainWindowEnvironment environment)
    : QWidget(nullptr),
      m_env(std::move(environment)),
      m_services(StationPanelServices::Hooks{
          {},
          [this](const std::string& station) { return m_notifyLink.IsRadioReceiverIdle(station); },
          {},
          [this](const std::string& text) { engine::PostInfoText(m_DialogQueue, text); }}),
      m_countingPrompts(m_env.prompts != nullptr ? *m_env.prompts : m_qtPrompts, m_nestedLoops),
      m_prompts(&m_countingPrompts),
      m_blink(m_env.clock, this),
      m_context{&m_DispatchQueue, m_env.store, m_env.clock, m_blink, m_services, *m_prompts, nullptr,
                [this](const CallButton& button) {
                  m_stationQueries.Update(button.buttonId, button.GetState(), button.IsSelected());
                },
                &m_nestedLoops},
      m_timers(m_env.clock, "WindowTimers"),
      m_linkQueries(m_env.store),
      m_wake(std::make_unique<WindowWakeTarget>([this] { ProcessQueuedMessages(); })),
      m_dialers(m_LinkQueue, m_DispatchQueue,
                DialerLinks{[this] { return m_endPoint.load(); },
                            [this](const std::string& address) { return Button_FindByAddress(address, nullptr, nullptr); },
                            [this] { m_keypad->ClearDialString(); }}),
      m_errorButtons(m_timers, m_DialogQueue, [this](std::uint32_t id) {
        if (CallButton* button = Button_FindById(id, nullptr, nullptr)) {
          Button_SetBlinkMode(id, kBlinkSteady);
          button->update();
        }
      }) {
  m_StatusWindow = std::make_unique<CDlgStatusWindow>(this, dialogServices());
  m_talkDevices = std::make_unique<WindowTalkDevices>([this] { return m_pUsbDeviceMonitor; },
                                                      [this] { return m_pLinkThread.get(); });
  m_dialogs = std::make_unique<PageDialogs>(
      this, dialogServices(),
      DialerCalls{[this](const std::string& number) { m_dialers.DialNumber(number); },
                  [this](const std::string& number) { m_dialers.DialViaCityGateway(number); },
                  [this](const std::string& number) { m_dialers.DialViaAtcGateway(number); }},
      soundChannelLinks(),
      *m_talkDevices,
      WindowDialogLinks{ButtonPropertyLinks{&m_DispatchQueue,
                                            m_prompts,
                                            [this](const std::string& caption) {
                                              return Button_FindByCaption(caption, nullptr, nullptr) != nullptr;
                                            },
                                            [this](const std::string& address) {
                                              return Button_FindByAddress(address, nullptr, nullptr) != nullptr;
                                            },
                                            [this](int kind) { return m_talkDevices->GetSoundDeviceList(kind); },
                                            {},
                                            {},
                                            {}},
                        m_env.programs});
  m_dialogs->SetTalkDeviceWindow(talkDeviceWindow());
  m_handlers = m_dialogs.get();
  m_pButtonPropertyDlg = &m_dialogs->ButtonProperty();
  m_dialogs->AdvancedOptions().SetActions(AdvancedOptionsActions{
      [this] { m_dialogs->ShowRadiostationsDlg(); }, [this] { m_dialogs->ShowInternalDlg(); },
      [this] { m_dialogs->TogglePttAssignDlg(); }, [this] { m_dialogs->ToggleSoundChannelsDlg(); },
      [this] { RequestPanelRebuild(PanelRebuilds::Kind::Initialise); },
      [this] { ToggleStatusWindow(); },
      [this](bool enable) {
        if (enable)
          EnablePanels();
        else
          DisablePanels();
      }});
  if (m_env.panelDialogs == nullptr) m_panelDialogs = std::make_unique<PanelPropertyDialogs>(*m_prompts);
  m_countingDialogs = std::make_unique<CountingPanelDialogs>(
      m_env.panelDialogs != nullptr ? *m_env.panelDialogs : *m_panelDialogs, m_nestedLoops);
  m_context.dialogs = m_countingDialogs.get();
  m_soundDialogLink = std::make_unique<SoundDialogLink>(*this);
  m_dialogs->SetSoundHost(m_soundDialogLink.get());
  setWindowTitle(QStringLiteral("Corvane"));
  createWebService();
  auto* about = new QAction(QStringLiteral("&About Corvane..."), this);
  connect(about, &QAction::triggered, this,
          [this] { QMessageBox::about(this, QStringLiteral("Corvane"), QStringLiteral("Corvane operator terminal")); });
  addAction(about);
  auto* editor = new QAction(QStringLiteral("Настройки панели оперативной связи..."), this);
  connect(editor, &QAction::triggered, this, [this] { OpenPanelEditor(); });
  addAction(editor);
  // The About entry opens on the window's own background only: a right click on a panel, a page or a call
  // button belongs to their menus.
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this, editor](const QPoint& point) {
    if (childAt(point) != nullptr) return;
    // The page editor changes the panels: only for an operator allowed to change the configuration.
    editor->setEnabled(g_bTerminalConfigEnable != 0 && !m_PagePanels.empty());
    QMenu::exec(actions(), mapToGlobal(point), nullptr, this);
  });
  m_keypad = std::make_unique<WindowKeypad>(*this, m_LinkQueue);
}

CCorvaneDlg::~CCorvaneDlg() {
  StopWorkers();
  destroyPanels();
  m_trace.CloseTraceFile();
}

void CCorvaneDlg::SetHandlers(MainWindowHandlers* handlers) {
  m_handlers = handlers != nullptr ? handlers : m_dialogs.get();
}

DialogServices CCorvaneDlg::dialogServices() {
  return DialogServices{m_env.store, m_timers, m_LinkQueue, [this] { stopDefaultPlaying(); }};
}

SoundChannelLinks CCorvaneDlg::soundChannelLinks() {
  return SoundChannelLinks{
      [this] { return m_pUsbDeviceMonitor; },
      [this] {
        call::CMyEndPoint* endPoint = m_endPoint.load();
        return endPoint != nullptr ? endPoint->GetSoundTelefoneDocumentizeDevice() : std::string();
      },
      GeneratorServices{m_timers, m_DialogQueue, m_LinkQueue, m_UsbQueue, platform::sharedRandom(),
                        [] { return engine::g_pLinkThread.load() != nullptr; }}};
}

void CCorvaneDlg::stopDefaultPlaying() {
  call::CMyEndPoint* endPoint = m_endPoint.load();
  if (m_pUsbDeviceMonitor != nullptr && m_pLinkThread && endPoint != nullptr)
    m_pUsbDeviceMonitor->PlayingListDelete(endPoint->GetDefaultSoundPlayDevice());
}

void CCorvaneDlg::StopWorkers() {
  if (m_web) m_web->Stop();
  m_DialogQueue.SetTarget(0, nullptr, 0);
  m_endPoint = nullptr;
  // The link and notify threads ask each other's tables while they run: both end before either object
  // goes, so neither can reach a freed one.
  if (m_pNotifyThread) m_pNotifyThread->Stop();
  if (m_pLinkThread) m_pLinkThread->Stop();
  m_notifyLink.SetThread(nullptr);
  m_pNotifyThread.reset();
  m_linkQueries.SetLinkThread(nullptr);
  m_pLinkThread.reset();
  m_pDispatchThread.reset();
}

bool CCorvaneDlg::OnInitDialog() {
  platform::ConfigStore& store = m_env.store;
  readRights();
  m_bStartingUp = true;
  if (!foundation::g_SetupMode) RaiseProcessPriority();

  store.deleteSection("RunTime\\RadiostationsFrequency");
  foundation::LoadPcmPacketSizes(store);
  store.setBoolean("RunTime", "TerminalInitialized", false);
  // The hub runs from the wake-up event of the window's own event loop; no thread message is needed.
  m_DialogQueue.SetTarget(0, m_wake.get(), foundation::QUEUE_WAKE_DIALOG);
  placeWindow();
  m_trace.InitTrace(platform::Config(store, "TraceParameters"));
  CreateStatusWindow();
  foundation::g_bGgsImitation = store.getBoolean("Parameters", "GGSImitation Enable", false) ? 1 : 0;

  {
    const auto start = m_env.clock.now();
    startUsbMonitor();
    CTRACE(5, "Init Usb Channels time: {}",
           std::chrono::duration_cast<std::chrono::milliseconds>(m_env.clock.now() - start).count());
  }
  m_errorButtons.Start();
  m_carrier.Start();
  createDispatchThread();
  createLinkThread();
  createNotifyThread();
  if (!m_pLinkThread || !m_pNotifyThread) {
    CTRACE(1, "Start-up stopped: the {} thread is missing", !m_pLinkThread ? "link" : "notify");
    return false;
  }
  if (m_pDispatchThread) m_pDispatchThread->ResumeThread();
  m_pLinkThread->ResumeThread();
  m_pNotifyThread->Resume();

  // One 10 ms tick drives the blinking of every button and tab and the panels' return to their default page.
  m_blink.start();
  const auto dialogsStart = m_env.clock.now();
  m_dialogs->Create();
  InitCommonPanel();
  CTRACE(5, "Init Dialogs time: {}",
         std::chrono::duration_cast<std::chrono::milliseconds>(m_env.clock.now() - dialogsStart).count());

  {
    NamedStep step("Initialise", m_env.clock);
    InitialiseWebService();
  }
  m_bStartingUp = false;
  foundation::g_StartupComplete = 1;
  CTRACE(5, "Dialog thread ID::0x{:08X}", platform::currentThreadId());
  return true;
}

void CCorvaneDlg::readRights() {
  const platform::ConfigStore& store = m_env.store;
  const bool setup = foundation::g_SetupMode != 0;
  g_bTerminalExitEnable = (setup || store.getBoolean("Parameters", "Terminal Exit Enable", true)) ? 1 : 0;
  g_bTerminalConfigEnable = (setup || store.getBoolean("Parameters", "Terminal Config Enable", true)) ? 1 : 0;
}

void CCorvaneDlg::placeWindow() {
  QSize screen = m_env.screen;
  if (screen.isEmpty()) {
    const QScreen* primary = QGuiApplication::primaryScreen();
    screen = primary != nullptr ? primary->size() : QSize(kMaxScreenWidth, kMaxScreenHeight);
  }
  const int screenWidth = std::min(screen.width(), kMaxScreenWidth);
  const int screenHeight = std::min(screen.height(), kMaxScreenHeight);

  const platform::ConfigStore& store = m_env.store;
  const int left = store.getInteger(kDefaultSection, "MainWindowLeft", INT_MAX);
  const int top = store.getInteger(kDefaultSection, "MainWindowTop", INT_MAX);
  const int right = store.getInteger(kDefaultSection, "MainWindowRight", INT_MAX);
  const int bottom = store.getInteger(kDefaultSection, "MainWindowBottom", INT_MAX);
  QRect rect(QPoint(left, top), QPoint(right - 1, bottom - 1));
  if (left == INT_MAX || top == INT_MAX || right == INT_MAX || bottom == INT_MAX)
    rect = QRect(0, 0, screenWidth, screenHeight);
  setGeometry(rect);
  applyFrameRights();
  if (foundation::g_HiddenMode) {
    hide();
    setGeometry(left, top, 0, 0);
    hide();
  }
}

bool CCorvaneDlg::startUsbMonitor() {
  if (!m_env.startUsbMonitor) {
    CTRACE(3, "The terminal runs without a USB side");
    return false;
  }
  engine::PostInfoText(m_DialogQueue,
                       fmt::format("{}\nИнициализация USB подсистемы", foundation::GetCurrentTimeString()));
  m_pUsbDeviceMonitor = m_env.startUsbMonitor(m_UsbQueue, m_LinkQueue, m_DialogQueue);
  if (m_pUsbDeviceMonitor == nullptr) {
    CTRACE(1, "The USB device monitor could not be created; the terminal goes on without it");
    return false;
  }
  m_monitorStates = std::make_unique<MonitorDeviceStates>(*m_pUsbDeviceMonitor);
  // The wait is bounded by the monitor's starter, which traces what it still waited for; the devices
  // that come later are shown as they attach.
  if (!foundation::g_UsbDevicesReady) {
    CTRACE(1, "The USB device monitor is not ready at the end of the start-up wait; the terminal goes on");
    return true;
  }
  engine::PostInfoText(m_DialogQueue,
                       fmt::format("{}\nUSB подсистема инициализирована", foundation::GetCurrentTimeString()));
  return true;
}

void CCorvaneDlg::createDispatchThread() {
  m_pDispatchThread = std::make_unique<foundation::CDispatchThread>(m_DispatchQueue, m_DialogQueue, m_LinkQueue);
  m_pDispatchThread->CreateThread();
  m_pDispatchThread->SetThreadPriority(platform::ThreadPriority::TimeCritical);
  m_DispatchQueue.SetTarget(m_pDispatchThread->ThreadId(), nullptr, foundation::QUEUE_WAKE_DISPATCH);
}

void CCorvaneDlg::createLinkThread() {
  if (m_pUsbDeviceMonitor != nullptr) {
    m_usbLink = std::make_unique<UsbMonitorLink>(*m_pUsbDeviceMonitor);
    m_callSoundDevices = std::make_unique<call::MonitorCallSoundDevices>(*m_pUsbDeviceMonitor);
  }
  engine::LinkThreadContext context{*this,
                                    m_LinkQueue,
                                    m_DialogQueue,
                                    m_usbLink.get(),
                                    m_notifyLink,
                                    [this]() -> std::unique_ptr<engine::EndPointPort> {
                                      auto endPoint = std::make_unique<call::CMyEndPoint>(call::EndPointContext{
                                          m_LinkQueue, m_env.store, m_timers, nullptr, &m_DialogQueue,
                                          &m_notifyLink, m_usbLink.get(), this,
                                          m_callSoundDevices.get()});
                                      m_endPoint = endPoint.get();
                                      return endPoint;
                                    },
                                    m_timers,
                                    m_env.store,
                                    m_env.exitProcess,
                                    nullptr};
  m_pLinkThread = m_env.makeLinkThread ? m_env.makeLinkThread(std::move(context))
                                       : std::make_unique<engine::CLinkThread>(std::move(context));
  if (!m_pLinkThread) {
    CTRACE(1, "The link thread could not be created");
    return;
  }
  m_pLinkThread->CreateThread();
  m_pLinkThread->SetThreadPriority(platform::ThreadPriority::TimeCritical);
  m_LinkQueue.SetTarget(m_pLinkThread->ThreadId(), nullptr, foundation::QUEUE_WAKE_LINK);
  m_linkQueries.SetLinkThread(m_pLinkThread.get());
}

void CCorvaneDlg::createNotifyThread() {
  notify::NotifyEnvironment environment = m_env.notify;
  if (!environment.isButtonAddress)
    environment.isButtonAddress = [this](std::uint32_t address) {
      return m_index.FindByAddress(notify::AddressText(address)) != 0;
    };
  auto thread = std::make_unique<notify::CNotifyThread>(m_linkQueries, m_stations, m_NotifyQueue, m_LinkQueue,
                                                        m_DialogQueue, notify::kStatePort, std::move(environment));
  if (!thread->IsRunning()) {
    CTRACE(1, "The notify thread could not set up its network socket");
    return;
  }
  thread->SetThreadPriority(kNotifyTimeCritical);
  m_NotifyQueue.SetTarget(thread->GetThreadId(), nullptr, foundation::QUEUE_WAKE_NOTIFY);
  m_pNotifyThread = std::move(thread);
  m_notifyLink.SetThread(m_pNotifyThread.get());
}

void CCorvaneDlg::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (foundation::g_HiddenMode || !g_bTerminalExitEnable) {
    CTRACE(4, "Close request dropped");
    return;
  }
  // The process ends at once and the standby copy takes over; only the settings are written first.
  CTRACE(2, "Main window closed: the process ends");
  if (m_env.flushStores)
    m_env.flushStores();
  else
    m_env.store.flush();
  if (m_env.exitProcess)
    m_env.exitProcess(0);
  else
    ::_exit(0);
}

// The link thread's side.

std::uint32_t CCorvaneDlg::Button_FindByAddress(const std::string& address) {
  CTRACE(5, "Button_FindByAddress: {}", address);
  return m_index.FindByAddress(address);
}

std::uint32_t CCorvaneDlg::Button_FindByCaption(const std::string& caption) { return m_index.FindByCaption(caption); }

bool CCorvaneDlg::Button_GetProperty(std::uint32_t buttonId, foundation::BUTTON_PROPERTY_MSG& out) {
  const auto record = m_index.GetProperty(buttonId);
  if (record) out = *record;
  return record.has_value();
}

int CCorvaneDlg::Button_GetType(std::uint32_t buttonId) {
  const auto record = m_index.GetProperty(buttonId);
  return record ? static_cast<int>(record->type) : 0;
}

bool CCorvaneDlg::Button_GetAutoAnswer(std::uint32_t buttonId) {
  const auto record = m_index.GetProperty(buttonId);
  return record && record->autoAnswer != 0;
}

void CCorvaneDlg::Button_SimulatePress(std::uint32_t buttonId, int pressMode) {
  QMetaObject::invokeMethod(
      this,
      [this, buttonId, pressMode] {
        if (CallButton* button = Button_FindById(buttonId, nullptr, nullptr))
          button->SimulatePress(pressMode != 0);
        else
          CTRACE(3, "Simulated press of button {:#x}: no such button", buttonId);
      },
      Qt::QueuedConnection);
}

void CCorvaneDlg::Button_RefreshRequest(foundation::USER_REQUEST_MSG& request) { RefreshButtonRequest(m_index, request); }

bool CCorvaneDlg::Button_IsRadiostationActive(const std::string& station) {
  return m_stationQueries.IsRadiostationActive(station);
}

bool CCorvaneDlg::Button_IsRadiostationSelected(const std::string& station) {
  return m_stationQueries.IsRadiostationSelected(station);
}

std::string CCorvaneDlg::Button_GetSelectedRadiostation(const std::string& radioGroup) {
  return m_stationQueries.GetSelectedRadiostation(engine::CLinkThread::GetRadioGroupTokensOnIdf(radioGroup));
}

std::string CCorvaneDlg::GetDialString() { return m_keypad->DialText(); }

std::vector<std::string> CCorvaneDlg::GetTalkDeviceList() {
  std::lock_guard lock(foundation::WebServiceMutex);
  return m_TalkDeviceNames;
}

foundation::USER_REQUEST_MSG CCorvaneDlg::ConnectionButtonRequest(const std::string& address) {
  return ui::ConnectionButtonRequest(m_index, address, [this] {
    CallDevices devices{engine::CLinkSettings::GetCurrentReciveDevice(), engine::CLinkSettings::GetCurrentTransmitDevice()};
    call::CMyEndPoint* endPoint = m_endPoint;
    if (endPoint != nullptr && (devices.speaker.empty() || devices.microphone.empty())) {
      const call::EndPointSettings settings = endPoint->GetSettings();
      if (devices.speaker.empty()) devices.speaker = settings.defaultSoundPlayDevice;
      if (devices.microphone.empty()) devices.microphone = settings.defaultSoundRecordDevice;
    }
    return devices;
  });
}

void CCorvaneDlg::SetConnectionButtonReference(call::CMyConnection& connection, const std::string& address) {
  connection.SetButtonReference(ConnectionButtonRequest(address));
}

void CCorvaneDlg::SetLineConnectionButtonReference(engine::ConnectionPort& connection, const std::string& lineAddress) {
  const auto record = m_index.GetPropertyByAddress(lineAddress);
  if (!record) return;
  connection.SetSoundPlayDevice(std::string(foundation::fieldText(record->speaker)));
  connection.SetSoundRecordDevice(std::string(foundation::fieldText(record->microphone)));
}

}  // namespace ui
