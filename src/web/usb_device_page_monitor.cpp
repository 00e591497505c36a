// web/usb_device_page_monitor.cpp - Device page calls passed to the USB device monitor.
#include "web/usb_device_page_monitor.h"

#include "usb/usb_device_monitor.h"

namespace web {

// m_monitor is a plain pointer that this class neither creates nor deletes, so its supplier must
// keep the monitor alive while the device pages can call.
std::vector<std::string> UsbDevicePageMonitor::GetSoundDeviceList(int kind) {
  return m_monitor ? m_monitor->GetSoundDeviceList(kind) : std::vector<std::string>{};
}

std::vector<std::string> UsbDevicePageMonitor::GetPttDeviceNames() {
  return m_monitor ? m_monitor->GetPttDeviceNames() : std::vector<std::string>{};
}

// The factor is passed on unchecked, and like the setters below this returns nothing, so a caller
// cannot tell that a missing monitor dropped the setting.
void UsbDevicePageMonitor::SetInputGain(const std::string& device, double factor) {
  if (m_monitor) m_monitor->SetInputGain(device, factor);
}

void UsbDevicePageMonitor::SetOutputGain(const std::string& device, double factor) {
  if (m_monitor) m_monitor->SetOutputGain(device, factor);
}

void UsbDevicePageMonitor::SetSelfListening(const std::string& device, bool enable, double level) {
  if (m_monitor) m_monitor->SetSelfListening(device, enable, level);
}

void UsbDevicePageMonitor::SetLoopback(const std::string& device, bool enable, int value) {
  if (m_monitor) m_monitor->SetLoopback(device, enable, value);
}

}  // namespace web
