// ui/window/terminal_workers.h - TerminalWorkers, the terminal's composition root under its main window: the
// queues between the user-interface thread and every worker, the dispatch, link and notify threads, the links
// through which they reach each other and the USB device monitor, and the trace host.
//
// Built before the main window, handed to it and outliving it. The window drives the start-up step by step
// (the USB monitor, then the dispatch, link and notify threads, then their resumption) and the stop, so the
// order stays where the window's own steps sit between them. User-interface thread only, except the queues,
// which every thread posts to, and the links, which the workers call.
#pragma once

#include "foundation/queue.h"
#include "notify/configured_stations.h"
#include "ui/window/main_window_environment.h"
#include "ui/window/window_trace.h"
#include "ui/window/worker_links.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace call {
class ButtonReferenceSource;
class CMyEndPoint;
class MonitorCallSoundDevices;
}

namespace engine {
class MainWindowPort;
}

namespace foundation {
class CDispatchThread;
}

namespace platform {
class TimerService;
}

namespace ui {

class UsbMonitorLink;

class TerminalWorkers {
public:
  explicit TerminalWorkers(WorkerEnvironment environment);
  ~TerminalWorkers();
  TerminalWorkers(const TerminalWorkers&) = delete;
  TerminalWorkers& operator=(const TerminalWorkers&) = delete;

  // The queues, in the order of their consumers' start: notify, link, the window's own, USB, dispatch.
  foundation::Queue& NotifyQueue() { return m_NotifyQueue; }
  foundation::Queue& LinkQueue() { return m_LinkQueue; }
  foundation::Queue& DialogQueue() { return m_DialogQueue; }
  foundation::Queue& UsbQueue() { return m_UsbQueue; }
  foundation::Queue& DispatchQueue() { return m_DispatchQueue; }

  /// Starts the USB device monitor through the environment, announcing it on the dialog queue; false when
  /// the terminal runs without a USB side or the monitor could not be created.
  bool StartUsbMonitor();
  /// Creates the dispatch thread on the dispatch queue; it runs after Resume.
  void CreateDispatchThread();
  /// Creates the link thread on the link queue, answering through `window` and timing on `timers` (both
  /// outlive the thread); its endpoint finds its calls' buttons through `buttons`. Traced, and no thread,
  /// when the environment's maker gives none.
  void CreateLinkThread(engine::MainWindowPort& window, call::ButtonReferenceSource& buttons,
                        platform::TimerService& timers);
  /// Creates the notify thread on the notify queue; `isButtonAddress` serves where the environment gives
  /// none. Traced, and no thread, when its network socket could not be set up.
  void CreateNotifyThread(std::function<bool(std::uint32_t address)> isButtonAddress);
  /// Lets the created threads run: dispatch, link, then notify.
  void Resume();
  /// Ends the threads: the endpoint is forgotten, the notify and link threads are stopped before either
  /// goes (they ask each other's tables while they run), and the dispatch thread goes last. Nothing when
  /// they are stopped already.
  void Stop();

  engine::CLinkThread* LinkThread() const { return m_pLinkThread.get(); }
  notify::CNotifyThread* NotifyThread() const { return m_pNotifyThread.get(); }
  usb::CUsbDeviceMonitor* UsbDeviceMonitor() const { return m_pUsbDeviceMonitor; }
  /// What the USB device monitor reports; null without one.
  const DeviceStates* MonitorStates() const { return m_monitorStates.get(); }
  /// The H.323 endpoint of the link thread; null without one.
  call::CMyEndPoint* EndPoint() const { return m_endPoint.load(); }
  /// The link thread's questions to the notify thread, which the window asks too.
  NotifyLink& Notify() { return m_notifyLink; }
  WindowTrace& Trace() { return m_trace; }

private:
  WorkerEnvironment m_env;
  WindowTrace m_trace{m_env.store, m_env.trace};
  notify::ConfiguredStations m_stations;
  LinkStateQueries m_linkQueries{m_env.store};

  foundation::Queue m_NotifyQueue;
  foundation::Queue m_LinkQueue;
  foundation::Queue m_DialogQueue;
  foundation::Queue m_UsbQueue;
  foundation::Queue m_DispatchQueue;
  NotifyLink m_notifyLink{m_NotifyQueue};

  usb::CUsbDeviceMonitor* m_pUsbDeviceMonitor = nullptr;  // owned by whoever the environment's starter gives it to
  std::unique_ptr<UsbMonitorLink> m_usbLink;  // the link thread's view of the monitor
  std::unique_ptr<call::MonitorCallSoundDevices> m_callSoundDevices;  // where calls open their device channels
  std::unique_ptr<DeviceStates> m_monitorStates;
  std::atomic<call::CMyEndPoint*> m_endPoint{nullptr};  // owned by the link thread
  std::unique_ptr<foundation::CDispatchThread> m_pDispatchThread;
  std::unique_ptr<engine::CLinkThread> m_pLinkThread;
  std::unique_ptr<notify::CNotifyThread> m_pNotifyThread;
};

}  // namespace ui
