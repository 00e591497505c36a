// ui/window/device_states.h - What the USB devices report that decides whether a call button may be used:
// the attached sound devices, the radio-control devices and the state words of the control devices. The
// main window reads them from the USB device monitor; tests give it states of their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace usb {
class CUsbDeviceMonitor;
}

namespace ui {

class DeviceStates {
public:
  virtual ~DeviceStates() = default;
  virtual std::vector<std::string> GetAllSoundDeviceNames() const = 0;
  virtual std::vector<std::string> GetRadioControlDeviceNames() const = 0;
  virtual std::uint32_t GetLineState(const std::string& device, int line) const = 0;
  virtual std::uint32_t GetLineStateWord8(const std::string& device) const = 0;
  virtual std::uint32_t GetLineStateWord10(const std::string& device) const = 0;
  virtual std::uint32_t GetTerminalInterfaceState(const std::string& device, int interfaceNumber) const = 0;
  virtual std::uint32_t GetTerminalStateWord4(const std::string& device) const = 0;
  virtual std::uint32_t GetTerminalStateWord5(const std::string& device) const = 0;
};

/// A state word counts as good when its low two bits are not both zero.
inline bool IsGoodStateWord(std::uint32_t word) { return (word & 3u) != 0; }

/// The states the USB device monitor keeps; the monitor takes its own locks.
class MonitorDeviceStates final : public DeviceStates {
public:
  explicit MonitorDeviceStates(usb::CUsbDeviceMonitor& monitor) : m_monitor(monitor) {}

  std::vector<std::string> GetAllSoundDeviceNames() const override;
  std::vector<std::string> GetRadioControlDeviceNames() const override;
  std::uint32_t GetLineState(const std::string& device, int line) const override;
  std::uint32_t GetLineStateWord8(const std::string& device) const override;
  std::uint32_t GetLineStateWord10(const std::string& device) const override;
  std::uint32_t GetTerminalInterfaceState(const std::string& device, int interfaceNumber) const override;
  std::uint32_t GetTerminalStateWord4(const std::string& device) const override;
  std::uint32_t GetTerminalStateWord5(const std::string& device) const override;

private:
  usb::CUsbDeviceMonitor& m_monitor;
};

}  // namespace ui
