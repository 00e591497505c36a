// A running window on the devices that usbsim presents: the device monitor opens them, the link thread
// passes their reports on, and the test drives the simulator and waits for what the window shows.
#pragma once

#include "window_fixture.h"

#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "support/temp_directory.h"
#include "support/wait_until.h"
#include "usb/pcm_device.h"
#include "usb/sim_usb_driver.h"
#include "usb/sound_thread_factory.h"
#include "usb/usb_device_monitor.h"
#include "usbsim_process.h"

#include <QCoreApplication>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui::testing {

class UsbSimWindowFixture : public WindowFixture {
protected:
  /// `devices`: usbsim's "--device" values, "NAME,KIND" each.
  explicit UsbSimWindowFixture(const std::vector<std::string>& devices) : sim{USBSIM_PATH, SimArguments(dir, devices)} {
    platform::setSettingsStore(&store);  // the monitor keeps its attach list there
    foundation::g_UsbDevicesReady = 0;
  }
  ~UsbSimWindowFixture() override {
    // The link thread uses the monitor, and the monitor reports into the window's queues.
    if (window) window->StopWorkers();
    monitor.reset();
    window.reset();
    foundation::g_UsbDevicesReady = 0;
    platform::setSettingsStore(nullptr);
  }
  /// The window with a device monitor on the simulator's devices, started as the terminal starts it,
  /// once the simulator has plugged `firstDevice`; `adjust` changes the environment before the start.
  bool startOnSimulator(const std::string& firstDevice,
                        const std::function<void(MainWindowEnvironment&)>& adjust = {}) {
    if (sim.WaitForPrefix("plugged \"" + firstDevice + "\"").empty()) return false;
    MainWindowEnvironment env = environment();
    if (adjust) adjust(env);
    env.startUsbMonitor = [this](foundation::Queue& usbQueue, foundation::Queue& linkQueue,
                                 foundation::Queue& dialogQueue) -> usb::CUsbDeviceMonitor* {
      monitor = std::make_unique<usb::CUsbDeviceMonitor>(
          driver, factory, &usbQueue, usb::MonitorLinks{&linkQueue, &dialogQueue, nullptr, {}, dir.path});
      factory.Bind(*monitor);
      usbQueue.Post(foundation::USB_MONITOR_TICK);
      monitor->Resume();
      testsupport::waitUntil([] { return foundation::g_UsbDevicesReady.load() != 0; });
      return monitor.get();
    };
    makeWindow(std::move(env));
    return window->OnInitDialog();
  }
  /// Runs the window's event loop until the condition holds.
  bool waitShown(const std::function<bool()>& done) {
    return testsupport::waitUntil([&] {
      QCoreApplication::processEvents();
      return done();
    });
  }

  testsupport::TempDirectory dir{"corvane-window-usbsim"};
  usbtest::UsbSimProcess sim;
  usb::SimUsbDriver driver{(dir.path / "usbsim.sock").string()};
  usb::NullPcmDeviceProvider pcm;
  usb::SoundThreadFactory factory{pcm};
  std::unique_ptr<usb::CUsbDeviceMonitor> monitor;

private:
  static std::vector<std::string> SimArguments(const testsupport::TempDirectory& directory,
                                               const std::vector<std::string>& devices) {
    std::vector<std::string> args{"--socket", (directory.path / "usbsim.sock").string()};
    for (const std::string& device : devices) {
      args.push_back("--device");
      args.push_back(device);
    }
    return args;
  }
};

}  // namespace ui::testing
