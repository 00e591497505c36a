// app/usb_devices.h - The terminal's operator devices: the device monitor with its driver, started the way
// the main window starts it, and stopped before the settings are written for the last time.
#pragma once

#include "foundation/queue.h"
#include "usb/alsa_pcm_device.h"
#include "usb/sound_thread_factory.h"
#include "usb/usb_device_monitor.h"
#include "usb/usb_driver.h"

#include <chrono>
#include <memory>

namespace app {

/// How long the terminal's start waits for its devices: the devices present are ready on the first tick,
/// and a driver or a control device that hangs must not hold the start for ever.
inline constexpr std::chrono::seconds kUsbReadyLimit{30};

class UsbDevices {
public:
  /// The monitor takes its records from `input`; reports of the devices go to `linkQueue`, information
  /// texts to `infoQueue` when there is one.
  UsbDevices(foundation::Queue& input, foundation::Queue& linkQueue, foundation::Queue* infoQueue = nullptr);
  ~UsbDevices();
  UsbDevices(const UsbDevices&) = delete;
  UsbDevices& operator=(const UsbDevices&) = delete;

  /// Starts the monitor with a first tick and waits until every attached device has its thread; false when
  /// that takes longer than `limit`.
  bool Start(std::chrono::milliseconds limit);
  usb::CUsbDeviceMonitor& Monitor() { return *m_monitor; }

private:
  std::unique_ptr<usb::UsbDriver> m_driver;
  usb::AlsaPcmDeviceProvider m_soundCards;
  usb::SoundThreadFactory m_factory{m_soundCards};
  foundation::Queue& m_input;
  std::unique_ptr<usb::CUsbDeviceMonitor> m_monitor;
};

}  // namespace app
