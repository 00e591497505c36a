#include "app/terminal_process.h"

#include "app/usb_devices.h"
#include "foundation/reg_flush_thread.h"
#include "platform/config_store.h"
#include "platform/trace.h"

#include <csignal>
#include <filesystem>
#include <system_error>

namespace app {

bool OpenHomeDirectory() {
  const std::filesystem::path home = platform::homeDirectory();
  std::error_code error;
  std::filesystem::create_directories(home, error);
  if (error) {
    CTRACE(0, "Cannot create the home directory {}: {}", home.string(), error.message());
    return false;
  }
  CTRACE(0, "Corvane started; home directory {}", home.string());
  return true;
}

int RunTerminal(const std::function<void()>& started) {
  // Block the stop signals before any thread starts, so that every thread inherits the mask and only
  // sigwait below receives them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  if (!OpenHomeDirectory()) return 1;

  int signal = 0;
  {
    foundation::CRegFlushThread flusher;
    foundation::SetRegistryFlushThread(&flusher);
    // Device reports wait in the link queue until a link thread takes them.
    foundation::Queue linkQueue;
    foundation::Queue usbQueue;
    UsbDevices devices(usbQueue, linkQueue);
    devices.Start(kUsbReadyLimit);
    if (started) started();
    sigwait(&stopSignals, &signal);
    CTRACE(0, "Corvane stopping on signal {}", signal);
  }
  CTRACE(0, "Corvane stopped");
  return 0;
}

}  // namespace app
