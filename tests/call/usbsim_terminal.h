// A terminal's call layer on 127.0.0.1 whose sound devices are simulated headsets: a usbsim process of its
// own presents "Headset #1", a device monitor with real sound threads opens it, and the endpoint opens its
// calls' device channels on that monitor.
#pragma once

#include "call/call_sound_devices.h"
#include "call/my_connection.h"
#include "call/my_endpoint.h"
#include "foundation/message_codes.h"
#include "headset_end_point.h"
#include "terminal_fixture.h"
#include "usb/pcm_device.h"
#include "usb/sim_usb_driver.h"
#include "usb/sound_thread_factory.h"
#include "usb/usb_device_monitor.h"
#include "usbsim_process.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace calltest {

/// A directory of its own under /tmp, removed at the end.
struct TempDirectory {
  TempDirectory() {
    char pattern[] = "/tmp/corvane-headset-XXXXXX";
    if (::mkdtemp(pattern) != nullptr) path = pattern;
  }
  ~TempDirectory() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

class UsbSimTerminal {
public:
  /// `usbsim` is the simulator's program. The settings store is the caller's (the monitor keeps its attach list
  /// there).
  explicit UsbSimTerminal(const std::string& usbsim)
      : sim(usbsim, {"--socket", (dir.path / "usbsim.sock").string(), "--device", "Headset #1,headset"}),
        m_driver((dir.path / "usbsim.sock").string()),
        m_factory(m_pcm),
        monitor(m_driver, m_factory, &m_usbInput, usb::MonitorLinks{&m_usbLink, nullptr, nullptr, {}, dir.path}),
        m_devices(monitor) {
    m_factory.Bind(monitor);
  }
  /// Waits until the monitor runs a sound thread for the headset.
  bool Start() {
    if (sim.WaitForPrefix("plugged \"Headset #1\"").empty()) return false;
    monitor.Resume();
    m_usbInput.Post(foundation::USB_MONITOR_TICK);
    return testsupport::waitUntil([&] { return monitor.FindSoundThread("headset #1") != nullptr; });
  }

  TempDirectory dir;
  usbtest::UsbSimProcess sim;

private:
  usb::SimUsbDriver m_driver;
  usb::NullPcmDeviceProvider m_pcm;
  usb::SoundThreadFactory m_factory;
  foundation::Queue m_usbInput, m_usbLink;

public:
  usb::CUsbDeviceMonitor monitor;

private:
  call::MonitorCallSoundDevices m_devices;

public:
  BasicTerminal<HeadsetEndPoint> side{platform::steadyClock(), nullptr, &m_devices};
};

}  // namespace calltest
