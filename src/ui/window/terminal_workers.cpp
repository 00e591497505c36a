/*
 * Creates the terminal's workers, points the message queues at their threads and takes them down
 * again. StartUsbMonitor has to come before CreateLinkThread if the link thread is to have a USB
 * side, because the adapters are built there from the monitor. The link and notify threads know
 * each other only through m_linkQueries and m_notifyLink, which receive their targets once the
 * threads exist and lose them in Stop. Resume is called after the creation steps and passes over
 * workers that were not created.
 */
#include "ui/window/terminal_workers.h"

#include "call/call_sound_devices.h"
#include "call/my_endpoint.h"
#include "engine/journal.h"
#include "foundation/dispatch_thread.h"
#include "foundation/globals.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"
#include "ui/window/device_states.h"
#include "ui/window/usb_monitor_link.h"

namespace ui {

namespace {

constexpr int kNotifyTimeCritical = 15;

}  // namespace

TerminalWorkers::TerminalWorkers(WorkerEnvironment environment) : m_env(std::move(environment)) {}

TerminalWorkers::~TerminalWorkers() = default;

bool TerminalWorkers::StartUsbMonitor() {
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
    // True means that the monitor exists, not that its devices are ready.
    return true;
  }
  engine::PostInfoText(m_DialogQueue,
                       fmt::format("{}\nUSB подсистема инициализирована", foundation::GetCurrentTimeString()));
  return true;
}

void TerminalWorkers::CreateDispatchThread() {
  m_pDispatchThread = std::make_unique<foundation::CDispatchThread>(m_DispatchQueue, m_DialogQueue, m_LinkQueue);
  m_pDispatchThread->CreateThread();
  m_pDispatchThread->SetThreadPriority(platform::ThreadPriority::TimeCritical);
  // Needs the thread's id, so it follows CreateThread.
  m_DispatchQueue.SetTarget(m_pDispatchThread->ThreadId(), nullptr, foundation::QUEUE_WAKE_DISPATCH);
}

void TerminalWorkers::CreateLinkThread(engine::MainWindowPort& window, call::ButtonReferenceSource& buttons,
                                       platform::TimerService& timers) {
  // Without a monitor both adapters stay null, and the link thread and the endpoint are given null
  // pointers for them.
  if (m_pUsbDeviceMonitor != nullptr) {
    m_usbLink = std::make_unique<UsbMonitorLink>(*m_pUsbDeviceMonitor);
    m_callSoundDevices = std::make_unique<call::MonitorCallSoundDevices>(*m_pUsbDeviceMonitor);
  }
  engine::LinkThreadContext context{window,
                                    m_LinkQueue,
                                    m_DialogQueue,
                                    m_usbLink.get(),
                                    m_notifyLink,
                                    [this, &buttons, &timers]() -> std::unique_ptr<engine::EndPointPort> {
                                      // Runs when the holder of the context calls it, not while
                                      // the context is being built. The buttons and timers are
                                      // captured by reference, so they must still exist then.
                                      auto endPoint = std::make_unique<call::CMyEndPoint>(call::EndPointContext{
                                          m_LinkQueue, m_env.store, timers, nullptr, &m_DialogQueue,
                                          &m_notifyLink, m_usbLink.get(), &buttons,
                                          m_callSoundDevices.get()});
                                      // Ownership goes to the caller; m_endPoint only observes the
                                      // endpoint and must be cleared before that owner destroys
                                      // it.
                                      m_endPoint = endPoint.get();
                                      return endPoint;
                                    },
                                    timers,
                                    m_env.store,
                                    m_env.exitProcess,
                                    nullptr};
  // The environment may supply its own maker, which may return null; in that case the queue and
  // m_linkQueries get no target.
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

void TerminalWorkers::CreateNotifyThread(std::function<bool(std::uint32_t address)> isButtonAddress) {
  // A copy, so filling in the predicate leaves m_env unchanged. A predicate already set in the
  // environment takes precedence over the argument.
  notify::NotifyEnvironment environment = m_env.notify;
  if (!environment.isButtonAddress) environment.isButtonAddress = std::move(isButtonAddress);
  auto thread = std::make_unique<notify::CNotifyThread>(m_linkQueries, m_stations, m_NotifyQueue, m_LinkQueue,
                                                        m_DialogQueue, notify::kStatePort, std::move(environment));
  // The thread is still held by the local pointer here, so returning destroys it and
  // m_pNotifyThread and m_notifyLink stay as they were.
  if (!thread->IsRunning()) {
    CTRACE(1, "The notify thread could not set up its network socket");
    return;
  }
  thread->SetThreadPriority(kNotifyTimeCritical);
  m_NotifyQueue.SetTarget(thread->GetThreadId(), nullptr, foundation::QUEUE_WAKE_NOTIFY);
  m_pNotifyThread = std::move(thread);
  m_notifyLink.SetThread(m_pNotifyThread.get());
}

void TerminalWorkers::Resume() {
  if (m_pDispatchThread) m_pDispatchThread->ResumeThread();
  if (m_pLinkThread) m_pLinkThread->ResumeThread();
  if (m_pNotifyThread) m_pNotifyThread->Resume();
}

void TerminalWorkers::Stop() {
  // The order matters. The observing pointer goes first, since the endpoint's owner is about to be
  // taken down. Both threads are then stopped before either is destroyed, because each can reach
  // the other through its link object. Each link object is cleared just before its thread is
  // deleted, so it is not left pointing at a destroyed one.
  m_endPoint = nullptr;
  if (m_pNotifyThread) m_pNotifyThread->Stop();
  if (m_pLinkThread) m_pLinkThread->Stop();
  m_notifyLink.SetThread(nullptr);
  m_pNotifyThread.reset();
  m_linkQueries.SetLinkThread(nullptr);
  m_pLinkThread.reset();
  m_pDispatchThread.reset();
}

}  // namespace ui
