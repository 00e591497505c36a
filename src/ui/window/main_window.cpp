/*
 * Builds the operator window and its dialogs, runs the start-up, places and closes the window, and
 * answers other threads' questions about its buttons. The constructor only wires objects together
 * with callbacks; OnInitDialog then points the dialog queue at the window, starts the workers and
 * creates the dialogs, in that order. Calls from the link thread do not touch the button widgets:
 * they read m_index, m_stationQueries or a locked list, and a simulated press is queued to the
 * window's own thread. Shutdown runs the other way: the workers stop before the panels are
 * destroyed, and the trace file closes last.
 */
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

// Both rights count as granted until readRights has run. closeEvent reads this one, the background
// menu the other.
std::atomic<int> g_bTerminalExitEnable{1};
std::atomic<int> g_bTerminalConfigEnable{1};

namespace {

// Upper limit of the default window size, and the size assumed when no screen is known.
constexpr int kMaxScreenWidth = 800;
constexpr int kMaxScreenHeight = 600;
/// The application's own section in the settings.
constexpr std::string_view kDefaultSection = "Options";

/// A step of the start-up that traces its name before and its duration after it.
class NamedStep {
public:
  // Traces m_name rather than the parameter, which has already been moved from. The clock is kept
  // by reference and must outlive the step.
  NamedStep(std::string name, const platform::Clock& clock) : m_name(std::move(name)), m_clock(clock), m_start(clock.now()) {
    CTRACE(5, "{}", m_name);
  }
  // Runs at the end of the enclosing scope, so that scope decides what is timed. The cast drops
  // fractions: 1.9 ms is traced as 1.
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
  // A negative nice value normally needs a privilege, so a refusal is only traced and the start-up
  // goes on at the old priority.
  errno = 0;
  if (::setpriority(PRIO_PROCESS, 0, -10) != 0)
    CTRACE(2, "The process priority could not be raised: {}", std::strerror(errno));
}

}  // namespace

// Members are initialised in the order the class declares them, not in the order written here:
// m_env comes first because the others read it, and m_timers precedes the members that take it.
// Several callbacks reach members that are built later, such as m_stationQueries and m_keypad, so
// none of them may be called before the constructor has finished.
CCorvaneDlg::CCorvaneDlg(MainWindowEnvironment environment, TerminalWorkers& workers)
    : QWidget(nullptr),
      m_env(std::move(environment)),
      m_workers(workers),
      m_services(StationPanelServices::Hooks{
          {},
          [this](const std::string& station) { return m_workers.Notify().IsRadioReceiverIdle(station); },
          {},
          [this](const std::string& text) { engine::PostInfoText(m_workers.DialogQueue(), text); }}),
      m_countingPrompts(m_env.prompts != nullptr ? *m_env.prompts : m_qtPrompts, m_nestedLoops),
      m_prompts(&m_countingPrompts),
      m_blink(m_env.clock, this),
      m_context{&m_workers.DispatchQueue(), m_env.store, m_env.clock, m_blink, m_services, *m_prompts, nullptr,
                [this](const CallButton& button) {
                  // Feeds the station answers: what buttons report here is what
                  // Button_IsRadiostationActive and its siblings later read without going to the
                  // panels.
                  m_stationQueries.Update(button.buttonId, button.GetState(), button.IsSelected());
                },
                &m_nestedLoops},
      m_timers(m_env.clock, "WindowTimers"),
      m_wake(std::make_unique<WindowWakeTarget>([this] { ProcessQueuedMessages(); })),
      m_dialers(m_workers.LinkQueue(), m_workers.DispatchQueue(),
                DialerLinks{[this] { return m_workers.EndPoint(); },
                            [this](const std::string& address) { return Button_FindByAddress(address, nullptr, nullptr); },
                            [this] { m_keypad->ClearDialString(); }}),
      m_errorButtons(m_timers, m_workers.DialogQueue(), [this](std::uint32_t id) {
        // The error list hands back an id, not a pointer, so a button deleted in the meantime is
        // simply not found and nothing happens.
        if (CallButton* button = Button_FindById(id, nullptr, nullptr)) {
          Button_SetBlinkMode(id, kBlinkSteady);
          button->update();
        }
      }) {
  m_StatusWindow = std::make_unique<CDlgStatusWindow>(this, dialogServices());
  // The workers are asked for at each call instead of being stored, because OnInitDialog starts
  // them only later and either pointer may still be null.
  m_talkDevices = std::make_unique<WindowTalkDevices>([this] { return m_workers.UsbDeviceMonitor(); },
                                                      [this] { return m_workers.LinkThread(); });
  // Receives *m_talkDevices, so that object has to exist before this line.
  m_dialogs = std::make_unique<PageDialogs>(
      this, dialogServices(),
      DialerCalls{[this](const std::string& number) { m_dialers.DialNumber(number); },
                  [this](const std::string& number) { m_dialers.DialViaCityGateway(number); },
                  [this](const std::string& number) { m_dialers.DialViaAtcGateway(number); }},
      soundChannelLinks(),
      *m_talkDevices,
      WindowDialogLinks{ButtonPropertyLinks{&m_workers.DispatchQueue(),
                                            m_prompts,
                                            [this](const std::string& caption) {
                                              // Lets the property dialog learn whether a caption
                                              // is already on some panel; the next callback does
                                              // the same for an address.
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
  // The page dialogs are the default handlers; SetHandlers can replace them and, given null,
  // returns to them.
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
  // Own panel dialogs are made only when the environment brings none. Either kind is then wrapped
  // in the counter, so an open dialog counts as a nested loop and holds back a panel rebuild.
  if (m_env.panelDialogs == nullptr) m_panelDialogs = std::make_unique<PanelPropertyDialogs>(*m_prompts);
  m_countingDialogs = std::make_unique<CountingPanelDialogs>(
      m_env.panelDialogs != nullptr ? *m_env.panelDialogs : *m_panelDialogs, m_nestedLoops);
  // m_context was initialised with null here because the counting wrapper did not exist yet; it
  // must be set before a panel uses the context.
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
  // The dialers' clear callback dereferences m_keypad, so no dialling may happen before this line.
  m_keypad = std::make_unique<WindowKeypad>(*this, m_workers.LinkQueue());
}

// The workers stop first, so that they no longer ask about buttons while the panels go. The trace
// closes last and can still take what the earlier steps write. An owner may have called
// StopWorkers already.
CCorvaneDlg::~CCorvaneDlg() {
  StopWorkers();
  destroyPanels();
  m_workers.Trace().CloseTraceFile();
}

void CCorvaneDlg::SetHandlers(MainWindowHandlers* handlers) {
  m_handlers = handlers != nullptr ? handlers : m_dialogs.get();
}

DialogServices CCorvaneDlg::dialogServices() {
  return DialogServices{m_env.store, m_timers, LinkQueue(), [this] { stopDefaultPlaying(); }};
}

SoundChannelLinks CCorvaneDlg::soundChannelLinks() {
  return SoundChannelLinks{
      [this] { return m_workers.UsbDeviceMonitor(); },
      [this] {
        // Without an endpoint the device name is empty; the caller gets no other sign.
        call::CMyEndPoint* endPoint = m_workers.EndPoint();
        return endPoint != nullptr ? endPoint->GetSoundTelefoneDocumentizeDevice() : std::string();
      },
      GeneratorServices{m_timers, DialogQueue(), LinkQueue(), m_workers.UsbQueue(), platform::sharedRandom(),
                        [] { return engine::g_pLinkThread.load() != nullptr; }}};
}

// Does nothing unless the monitor, the link thread and the endpoint all exist, since a dialog's
// time-out may come when one of them is missing.
void CCorvaneDlg::stopDefaultPlaying() {
  call::CMyEndPoint* endPoint = m_workers.EndPoint();
  usb::CUsbDeviceMonitor* monitor = m_workers.UsbDeviceMonitor();
  if (monitor != nullptr && m_workers.LinkThread() != nullptr && endPoint != nullptr)
    monitor->PlayingListDelete(endPoint->GetDefaultSoundPlayDevice());
}

// The queue loses its wake-up target before the workers stop, so records they still post while
// stopping no longer wake the window.
void CCorvaneDlg::StopWorkers() {
  if (m_web) m_web->Stop();
  m_workers.DialogQueue().SetTarget(0, nullptr, 0);
  m_workers.Stop();
}

bool CCorvaneDlg::OnInitDialog() {
  platform::ConfigStore& store = m_env.store;
  readRights();
  m_bStartingUp = true;
  if (!foundation::g_SetupMode) RaiseProcessPriority();

  // Values under "RunTime" describe one run only, so what an earlier run left is removed or reset
  // before the workers start.
  store.deleteSection("RunTime\\RadiostationsFrequency");
  foundation::LoadPcmPacketSizes(store);
  store.setBoolean("RunTime", "TerminalInitialized", false);
  // The hub runs from the wake-up event of the window's own event loop; no thread message is needed.
  m_workers.DialogQueue().SetTarget(0, m_wake.get(), foundation::QUEUE_WAKE_DIALOG);
  placeWindow();
  m_workers.Trace().InitTrace(platform::Config(store, "TraceParameters"));
  CreateStatusWindow();
  foundation::g_bGgsImitation = store.getBoolean("Parameters", "GGSImitation Enable", false) ? 1 : 0;

  {
    const auto start = m_env.clock.now();
    // Comes before the threads because they use the monitor; at shutdown it has to outlast them.
    m_workers.StartUsbMonitor();
    CTRACE(5, "Init Usb Channels time: {}",
           std::chrono::duration_cast<std::chrono::milliseconds>(m_env.clock.now() - start).count());
  }
  m_errorButtons.Start();
  m_carrier.Start();
  m_workers.CreateDispatchThread();
  m_workers.CreateLinkThread(*this, *this, m_timers);
  // Tells the notify thread whether a host belongs to a button. The numeric address is turned into
  // text and looked up in m_index, because the panels themselves belong to the window's thread; id
  // 0 means no button.
  m_workers.CreateNotifyThread(
      [this](std::uint32_t address) { return m_index.FindByAddress(notify::AddressText(address)) != 0; });
  // Leaves before Resume, the dialogs and the completion flag, so g_StartupComplete is not set by
  // a start-up that lacks one of these threads.
  if (m_workers.LinkThread() == nullptr || m_workers.NotifyThread() == nullptr) {
    CTRACE(1, "Start-up stopped: the {} thread is missing", m_workers.LinkThread() == nullptr ? "link" : "notify");
    return false;
  }
  m_workers.Resume();

  // One 10 ms tick drives the blinking of every button and tab and the panels' return to their default page.
  m_blink.start();
  const auto dialogsStart = m_env.clock.now();
  m_dialogs->Create();
  InitCommonPanel();
  CTRACE(5, "Init Dialogs time: {}",
         std::chrono::duration_cast<std::chrono::milliseconds>(m_env.clock.now() - dialogsStart).count());

  {
    // The braces end the step right after the call, so its duration covers InitialiseWebService
    // alone.
    NamedStep step("Initialise", m_env.clock);
    InitialiseWebService();
  }
  m_bStartingUp = false;
  // Set only after every step above has run.
  foundation::g_StartupComplete = 1;
  CTRACE(5, "Dialog thread ID::0x{:08X}", platform::currentThreadId());
  return true;
}

// Set-up mode grants both rights whatever the store says, and a missing key counts as granted. A
// stored false gives 0 in normal mode and 1 in set-up mode.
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
  // A 1920x1080 screen gives a default of 800x600, while a 640x480 screen keeps its own size.
  const int screenWidth = std::min(screen.width(), kMaxScreenWidth);
  const int screenHeight = std::min(screen.height(), kMaxScreenHeight);

  const platform::ConfigStore& store = m_env.store;
  // INT_MAX stands for "not stored". If even one of the four edges is missing, the other three are
  // ignored and the default rectangle at 0,0 is used.
  const int left = store.getInteger(kDefaultSection, "MainWindowLeft", INT_MAX);
  const int top = store.getInteger(kDefaultSection, "MainWindowTop", INT_MAX);
  const int right = store.getInteger(kDefaultSection, "MainWindowRight", INT_MAX);
  const int bottom = store.getInteger(kDefaultSection, "MainWindowBottom", INT_MAX);
  // The stored right and bottom lie just outside the window, whereas QRect's second corner is
  // inside it, hence the minus 1: left 0 and right 800 give the corner 799 and a width of 800.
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

void CCorvaneDlg::closeEvent(QCloseEvent* event) {
  // Ignored first, so the window stays open both when the request is dropped and when an
  // exitProcess hook returns.
  event->ignore();
  if (foundation::g_HiddenMode || !g_bTerminalExitEnable) {
    CTRACE(4, "Close request dropped");
    return;
  }
  // The process ends at once and the standby copy takes over; only the settings are written first.
  CTRACE(2, "Main window closed: the process ends");
  // The environment's hook takes the place of the plain flush. Either must come before the exit:
  // _exit runs no destructors and no exit handlers, so unsaved settings would be lost.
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
  // Answers from the index, not from the panels, so the result is as fresh as the last
  // RefreshButtonIndex; 0 means no such button.
  CTRACE(5, "Button_FindByAddress: {}", address);
  return m_index.FindByAddress(address);
}

std::uint32_t CCorvaneDlg::Button_FindByCaption(const std::string& caption) { return m_index.FindByCaption(caption); }

// `out` is left untouched when the button is unknown, so callers must check the result before
// reading it.
bool CCorvaneDlg::Button_GetProperty(std::uint32_t buttonId, foundation::BUTTON_PROPERTY_MSG& out) {
  const auto record = m_index.GetProperty(buttonId);
  if (record) out = *record;
  return record.has_value();
}

// An unknown button gives 0, which the caller cannot tell from a stored type of 0.
int CCorvaneDlg::Button_GetType(std::uint32_t buttonId) {
  const auto record = m_index.GetProperty(buttonId);
  return record ? static_cast<int>(record->type) : 0;
}

bool CCorvaneDlg::Button_GetAutoAnswer(std::uint32_t buttonId) {
  const auto record = m_index.GetProperty(buttonId);
  return record && record->autoAnswer != 0;
}

// Returns before the press happens. The button is looked up by id only when the queued call runs
// on the window's thread, since it may be deleted in between; Qt drops the call if the window is
// destroyed first.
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
  // The group's text is first split into the tokens that m_stationQueries searches by.
  return m_stationQueries.GetSelectedRadiostation(engine::CLinkThread::GetRadioGroupTokensOnIdf(radioGroup));
}

std::string CCorvaneDlg::GetDialString() { return m_keypad->DialText(); }

std::vector<std::string> CCorvaneDlg::GetTalkDeviceList() {
  // The list is copied under the mutex, so the caller can walk its copy without holding the lock.
  std::lock_guard lock(foundation::WebServiceMutex);
  return m_TalkDeviceNames;
}

foundation::USER_REQUEST_MSG CCorvaneDlg::ConnectionButtonRequest(const std::string& address) {
  // The ui:: prefix is needed because the member of the same name hides the free function. The
  // callback supplies the devices for an address that has no button.
  return ui::ConnectionButtonRequest(m_index, address, [this] {
    CallDevices devices{engine::CLinkSettings::GetCurrentReciveDevice(), engine::CLinkSettings::GetCurrentTransmitDevice()};
    call::CMyEndPoint* endPoint = m_workers.EndPoint();
    // Each device falls back on its own: with a current speaker but an empty microphone, only the
    // microphone takes the endpoint's default. Without an endpoint an empty name stays empty.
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
  // There is no fallback here, unlike in ConnectionButtonRequest: a line without a button leaves
  // the connection's devices as they were.
  if (!record) return;
  connection.SetSoundPlayDevice(std::string(foundation::fieldText(record->speaker)));
  connection.SetSoundRecordDevice(std::string(foundation::fieldText(record->microphone)));
}

}  // namespace ui
