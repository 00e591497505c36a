// The device monitor's queries of the state words that the control devices last reported.
#include "usb/usb_device_monitor.h"

namespace usb {

namespace {

// Reported for a device whose control thread is not in binary mode, in place of a state read from
// the thread.
constexpr std::uint32_t kTextModeLineState = 3;

}  // namespace

std::uint32_t CUsbDeviceMonitor::GetLineState(const std::string& name, int line) const {
  const auto thread = FindControlThread(name);
  if (!thread || line < 1 || line > 8) return 0;
  return thread->IsBinaryMode() ? thread->GetLineState(line) : kTextModeLineState;
}

std::uint32_t CUsbDeviceMonitor::GetLineStateWord8(const std::string& name) const {
  const auto thread = FindControlThread(name);
  if (!thread) return 0;
  return thread->IsBinaryMode() ? thread->GetLineStateWord8() : kTextModeLineState;
}

std::uint32_t CUsbDeviceMonitor::GetLineStateWord10(const std::string& name) const {
  const auto thread = FindControlThread(name);
  if (!thread) return 0;
  return thread->IsBinaryMode() ? thread->GetLineStateWord10() : kTextModeLineState;
}

// Interfaces run from 1 to 4; another number or a missing thread gives 0. The terminal queries do
// not look at the mode, so the thread's own value is returned in text mode as well.
std::uint32_t CUsbDeviceMonitor::GetTerminalInterfaceState(const std::string& name, int interfaceNumber) const {
  const auto thread = FindControlThread(name);
  return thread && interfaceNumber >= 1 && interfaceNumber <= 4 ? thread->GetTerminalState(interfaceNumber) : 0;
}

std::uint32_t CUsbDeviceMonitor::GetTerminalStateWord4(const std::string& name) const {
  const auto thread = FindControlThread(name);
  return thread ? thread->GetTerminalStateWord4() : 0;
}

std::uint32_t CUsbDeviceMonitor::GetTerminalStateWord5(const std::string& name) const {
  const auto thread = FindControlThread(name);
  return thread ? thread->GetTerminalStateWord5() : 0;
}

}  // namespace usb
