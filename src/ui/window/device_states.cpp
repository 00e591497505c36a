/*
 * Passes each question about attached devices and state words straight on to the USB device
 * monitor, so that callers depend on the DeviceStates interface alone. Nothing is cached: two
 * calls in a row may see different states if a device changes in between. The adapter holds a
 * plain reference, so the monitor must outlive it.
 */
#include "ui/window/device_states.h"

#include "usb/usb_device_monitor.h"

namespace ui {

std::vector<std::string> MonitorDeviceStates::GetAllSoundDeviceNames() const { return m_monitor.GetAllSoundDeviceNames(); }

std::vector<std::string> MonitorDeviceStates::GetRadioControlDeviceNames() const {
  return m_monitor.GetRadioControlDeviceNames();
}

std::uint32_t MonitorDeviceStates::GetLineState(const std::string& device, int line) const {
  return m_monitor.GetLineState(device, line);
}

std::uint32_t MonitorDeviceStates::GetLineStateWord8(const std::string& device) const {
  return m_monitor.GetLineStateWord8(device);
}

std::uint32_t MonitorDeviceStates::GetLineStateWord10(const std::string& device) const {
  return m_monitor.GetLineStateWord10(device);
}

std::uint32_t MonitorDeviceStates::GetTerminalInterfaceState(const std::string& device, int interfaceNumber) const {
  return m_monitor.GetTerminalInterfaceState(device, interfaceNumber);
}

std::uint32_t MonitorDeviceStates::GetTerminalStateWord4(const std::string& device) const {
  return m_monitor.GetTerminalStateWord4(device);
}

std::uint32_t MonitorDeviceStates::GetTerminalStateWord5(const std::string& device) const {
  return m_monitor.GetTerminalStateWord5(device);
}

}  // namespace ui
