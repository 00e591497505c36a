// engine/link_thread_context.h - LinkThreadContext, what the engine is given of the world outside it.
#pragma once

#include "engine/ports/endpoint_port.h"
#include "engine/ports/main_window_port.h"
#include "engine/ports/notify_port.h"
#include "engine/ports/usb_monitor_port.h"
#include "foundation/queue.h"
#include "platform/config_store.h"
#include "platform/timer_service.h"

#include <functional>
#include <memory>

namespace engine {

/// Everything the engine reaches outside itself. The terminal's workers own the queues and the
/// neighbours and keep them alive for the engine's lifetime.
struct LinkThreadContext {
  MainWindowPort& mainWindow;
  foundation::Queue& linkQueue;
  foundation::Queue& dialogQueue;
  UsbMonitorPort* usbMonitor = nullptr;  // none: the USB side is absent
  NotifyPort& notify;
  /// Builds the H.323 endpoint; an empty factory leaves the engine without one.
  std::function<std::unique_ptr<EndPointPort>()> makeEndPoint;
  platform::TimerService& timers;
  platform::ConfigStore& config;  // the application store
  /// Ends the process (watchdog, restart request); empty: TerminateProcess.
  std::function<void(int exitCode)> terminate;
  /// The watchdog's timers, on a thread apart from `timers`; none: the engine runs its own on the steady clock.
  platform::TimerService* watchdogTimers = nullptr;
};

/// The neighbours of the context that the engine's own functions post to and ask, for its lifetime.
struct LinkPorts {
  MainWindowPort& mainWindow;
  foundation::Queue& linkQueue;
  foundation::Queue& dialogQueue;
  UsbMonitorPort* usbMonitor;
  NotifyPort& notify;
  platform::ConfigStore& config;
};

}  // namespace engine
