#include "app/terminal_window.h"

#include "app/terminal_process.h"
#include "app/test_control.h"
#include "app/usb_devices.h"
#include "foundation/globals.h"
#include "foundation/reg_flush_thread.h"
#include "platform/config_store.h"
#include "platform/trace.h"
#include "ui/window/main_window.h"
#include "ui/window/qt_language.h"
#include "ui/window/terminal_workers.h"

#include <QApplication>
#include <QMetaObject>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace app {

namespace {

/// Waits for a stop signal on a thread of its own and then ends the event loop; the signals are blocked
/// in every other thread. SIGUSR1 only wakes the watcher at the end.
class StopSignals {
public:
  StopSignals() {
    sigemptyset(&m_signals);
    sigaddset(&m_signals, SIGINT);
    sigaddset(&m_signals, SIGTERM);
    sigaddset(&m_signals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &m_signals, nullptr);
  }
  void Watch() {
    m_thread = std::thread([this] {
      int signal = 0;
      sigwait(&m_signals, &signal);
      if (signal == SIGUSR1) return;
      CTRACE(0, "Corvane stopping on signal {}", signal);
      QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });
  }
  ~StopSignals() {
    if (!m_thread.joinable()) return;
    // Wakes the watcher when the loop ended without a stop signal.
    pthread_kill(m_thread.native_handle(), SIGUSR1);
    m_thread.join();
  }

private:
  sigset_t m_signals;
  std::thread m_thread;
};

/// While the application connects to the window system, Qt's messages go on as before, but a fatal one
/// (no display, say) ends the process with one trace line that gives the first complaint as the reason,
/// instead of an abort.
class WindowSystemConnection {
public:
  WindowSystemConnection() { s_previous = qInstallMessageHandler(&handle); }
  ~WindowSystemConnection() { qInstallMessageHandler(s_previous); }
  WindowSystemConnection(const WindowSystemConnection&) = delete;
  WindowSystemConnection& operator=(const WindowSystemConnection&) = delete;

private:
  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    std::string reason = message.section(QLatin1Char('\n'), 0, 0).toStdString();
    {
      const std::lock_guard lock(s_mutex);
      if (s_firstComplaint.empty() && type != QtDebugMsg && type != QtInfoMsg) s_firstComplaint = reason;
      if (type == QtFatalMsg) reason = s_firstComplaint;
    }
    if (type != QtFatalMsg) {
      s_previous(type, context, message);
      return;
    }
    CTRACE(0, "Corvane cannot start: its window cannot open: {}", reason);
    ::_exit(1);
  }

  static inline QtMessageHandler s_previous = nullptr;
  static inline std::mutex s_mutex;
  static inline std::string s_firstComplaint;
};

}  // namespace

int RunTerminalWindow(int argc, char** argv, const std::function<void()>& started) {
  StopSignals stopSignals;
  if (!OpenHomeDirectory()) return 1;

  auto connecting = std::make_unique<WindowSystemConnection>();
  QApplication application(argc, argv);
  connecting.reset();
  ui::InstallQtLanguage(application);
  foundation::CRegFlushThread flusher;
  foundation::SetRegistryFlushThread(&flusher);
  std::unique_ptr<UsbDevices> devices;
  {
    ui::MainWindowEnvironment environment{platform::settingsStore()};
    environment.startUsbMonitor = [&devices](foundation::Queue& usbQueue, foundation::Queue& linkQueue,
                                             foundation::Queue& dialogQueue) -> usb::CUsbDeviceMonitor* {
      devices = std::make_unique<UsbDevices>(usbQueue, linkQueue, &dialogQueue);
      devices->Start(kUsbReadyLimit);
      return &devices->Monitor();
    };
    environment.trace = ui::TraceHost{};
    // The web pages serve every interface unless CORVANE_HTTP_ADDRESS names one (tests give a loopback one).
    const char* httpAddress = std::getenv("CORVANE_HTTP_ADDRESS");
    environment.httpAddress = httpAddress != nullptr && *httpAddress != '\0' ? httpAddress : "0.0.0.0";
    environment.flushStores = [] {
      platform::settingsStore().flush();
      platform::statisticsStore().flush();
    };
    ui::TerminalWorkers workers(environment);
    ui::CCorvaneDlg window(std::move(environment), workers);
    window.OnInitDialog();
    const std::unique_ptr<TestControl> testControl = MakeTestControl(window);
    if (!foundation::g_HiddenMode) window.show();
    if (started) started();
    stopSignals.Watch();
    application.exec();
    // The link thread and the endpoint use the devices: they stop first, then the devices, which report
    // into the workers' queues, and then the window and the queues.
    window.StopWorkers();
    devices.reset();
  }
  CTRACE(0, "Corvane stopped");
  return 0;
}

}  // namespace app
