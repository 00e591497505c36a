// ui/window/main_window_environment.h - What the terminal's workers (WorkerEnvironment) and its main window
// (MainWindowEnvironment) are given: the store and clock, and the workers, dialogs and process end that tests
// replace.
#pragma once

#include "engine/link_thread.h"
#include "foundation/queue.h"
#include "notify/notify_thread.h"
#include "platform/clock.h"
#include "platform/config_store.h"
#include "ui/window/trace_setup.h"

#include <QSize>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class ProgramStarter;
}

namespace usb {
class CUsbDeviceMonitor;
}

namespace ui {

class DeviceStates;
class PanelDialogs;
class UiPrompts;

/// What the workers (TerminalWorkers) are made from; tests replace the USB side, the link thread, the notify
/// thread's network and the process's end.
struct WorkerEnvironment {
  explicit WorkerEnvironment(platform::ConfigStore& settings) : store(settings) {}

  platform::ConfigStore& store;  // the application's settings
  /// Creates the USB device monitor on `usbQueue` with its reports to `linkQueue` and information texts
  /// to `dialogQueue`, starts it and waits until it is ready; null when it could not be created. Empty:
  /// the terminal runs without a USB side.
  std::function<usb::CUsbDeviceMonitor*(foundation::Queue& usbQueue, foundation::Queue& linkQueue,
                                        foundation::Queue& dialogQueue)>
      startUsbMonitor;
  /// Builds the link thread; empty builds the real one with the terminal's H.323 endpoint.
  std::function<std::unique_ptr<engine::CLinkThread>(engine::LinkThreadContext)> makeLinkThread;
  /// The notify thread's clock, own address and socket.
  notify::NotifyEnvironment notify;
  /// Ends the process at once; empty: _exit.
  std::function<void(int exitCode)> exitProcess;
  /// Where the trace settings send the daily log file; none: tracing stays as the process set it up.
  std::optional<TraceHost> trace;
};

/// What the main window is given besides its workers: the workers' environment it was built with, and its
/// clock, screen, prompts and dialogs.
struct MainWindowEnvironment : WorkerEnvironment {
  explicit MainWindowEnvironment(platform::ConfigStore& settings, platform::Clock& timeSource = platform::steadyClock())
      : WorkerEnvironment(settings), clock(timeSource) {}

  platform::Clock& clock;  // the window's timers and time measurements
  /// Writes the settings before the process ends; empty: flushes `store`.
  std::function<void()> flushStores;
  /// The screen size before the cap of 800 x 600; empty: the primary screen's.
  QSize screen;
  /// The operator's questions and messages; null: Qt message boxes.
  UiPrompts* prompts = nullptr;
  /// What the USB devices report, for the buttons that need them; null: the USB device monitor's.
  DeviceStates* deviceStates = nullptr;
  /// Starts the programs of the extra functions; null: they are spawned.
  platform::ProgramStarter* programs = nullptr;
  /// The page and panel dialogs the panels run; null: the operator dialogs.
  PanelDialogs* panelDialogs = nullptr;
  /// The address the web service listens on ("0.0.0.0": every interface); empty: the pages are built but
  /// no listener opens.
  std::string httpAddress;
};

}  // namespace ui
