// A simulated "Headset #1" as a terminal's call layer sees it: a usbsim process of its own with its socket in
// a given directory, a device monitor with real sound threads that opens the headset, and the call sound
// devices that open calls' channels on that monitor.
#pragma once

#include "call/call_sound_devices.h"
#include "foundation/message_codes.h"
#include "foundation/queue.h"
#include "support/wait_until.h"
#include "usb/pcm_device.h"
#include "usb/sim_usb_driver.h"
#include "usb/sound_thread_factory.h"
#include "usb/usb_device_monitor.h"
#include "usbsim_process.h"

#include <filesystem>
#include <string>

namespace calltest {

class UsbSimHeadset {
public:
  /// `usbsim` is the simulator's program; `dir` holds its socket and the monitor's files. The settings store is
  /// the caller's (the monitor keeps its attach list there).
  UsbSimHeadset(const std::string& usbsim, const std::filesystem::path& dir)
      : sim(usbsim, {"--socket", (dir / "usbsim.sock").string(), "--device", "Headset #1,headset"}),
        m_driver((dir / "usbsim.sock").string()),
        m_factory(m_pcm),
        m_monitor(m_driver, m_factory, &m_usbInput, usb::MonitorLinks{&m_usbLink, nullptr, nullptr, {}, dir}),
        devices(m_monitor) {
    m_factory.Bind(m_monitor);
  }
  /// Waits until the monitor runs a sound thread for the headset.
  bool Start() {
    if (sim.WaitForPrefix("plugged \"Headset #1\"").empty()) return false;
    m_monitor.Resume();
    m_usbInput.Post(foundation::USB_MONITOR_TICK);
    return testsupport::waitUntil([&] { return m_monitor.FindSoundThread("headset #1") != nullptr; });
  }

  usbtest::UsbSimProcess sim;
  usb::CUsbDeviceMonitor& monitor() { return m_monitor; }

private:
  usb::SimUsbDriver m_driver;
  usb::NullPcmDeviceProvider m_pcm;
  usb::SoundThreadFactory m_factory;
  foundation::Queue m_usbInput, m_usbLink;
  usb::CUsbDeviceMonitor m_monitor;

public:
  call::MonitorCallSoundDevices devices;
};

}  // namespace calltest
