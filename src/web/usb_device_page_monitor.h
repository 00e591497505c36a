// web/usb_device_page_monitor.h - The device pages' view of the terminal's USB device monitor.
#pragma once

#include "web/device_pages.h"

namespace usb {
class CUsbDeviceMonitor;
}

namespace web {

/// Without a monitor (none started) there are no devices and the settings go nowhere.
class UsbDevicePageMonitor final : public DevicePageMonitor {
public:
  explicit UsbDevicePageMonitor(usb::CUsbDeviceMonitor* monitor) : m_monitor(monitor) {}

  std::vector<std::string> GetSoundDeviceList(int kind) override;
  std::vector<std::string> GetPttDeviceNames() override;
  void SetInputGain(const std::string& device, double factor) override;
  void SetOutputGain(const std::string& device, double factor) override;
  void SetSelfListening(const std::string& device, bool enable, double level) override;
  void SetLoopback(const std::string& device, bool enable, int value) override;

private:
  usb::CUsbDeviceMonitor* m_monitor;
};

}  // namespace web
