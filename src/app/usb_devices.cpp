/*
 * Owns the USB driver, the thread factory and the device monitor, and holds the caller up until
 * the devices are ready or a limit passes. Start sets the monitor going and then polls the global
 * g_UsbDevicesReady, which is set elsewhere.
 */
#include "app/usb_devices.h"

#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "usb/usb_driver_choice.h"

#include "platform/trace.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <string>
#include <thread>
#include <vector>

namespace app {

namespace {

/// The attached devices whose thread is missing or has not finished its start, or "none".
std::string DevicesWithoutThread(const usb::CUsbDeviceMonitor& monitor) {
  std::vector<std::string> waiting;
  for (const std::string& name : monitor.GetAllSoundDeviceNames())
    if (monitor.FindSoundThread(name) == nullptr) waiting.push_back("sound device \"" + name + "\"");
  for (const std::string& name : monitor.GetControlDeviceNames())
    if (!monitor.IsControlThreadInitialised(name)) waiting.push_back("control device \"" + name + "\"");
  return waiting.empty() ? std::string("none") : fmt::format("{}", fmt::join(waiting, ", "));
}

}  // namespace

UsbDevices::UsbDevices(foundation::Queue& input, foundation::Queue& linkQueue, foundation::Queue* infoQueue)
    : m_driver(usb::MakeUsbDriver()),
      m_input(input),
      m_monitor(std::make_unique<usb::CUsbDeviceMonitor>(*m_driver, m_factory, &m_input,
                                                         usb::MonitorLinks{&linkQueue, infoQueue, nullptr, {}, {}})) {
  // Monitor and factory need each other: the monitor is built with the factory, which can be bound
  // only once the monitor exists.
  m_factory.Bind(*m_monitor);
}

// The monitor was given the driver and the factory by reference, so it goes first while both still
// exist.
UsbDevices::~UsbDevices() { m_monitor.reset(); }

bool UsbDevices::Start(std::chrono::milliseconds limit) {
  m_input.Post(foundation::USB_MONITOR_TICK);
  m_monitor->Resume();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The flag is tested before the deadline, so devices already ready succeed even with a limit of
  // 0.
  while (!foundation::g_UsbDevicesReady) {
    if (std::chrono::steady_clock::now() > deadline) {
      CTRACE(1, "USB devices not ready after {} ms: waited for a thread on every attached device; still without "
                "one: {}", limit.count(), DevicesWithoutThread(*m_monitor));
      // The monitor keeps running after a timeout.
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  CTRACE(3, "USB devices ready");
  return true;
}

}  // namespace app
