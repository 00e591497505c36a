// The device monitor's documenting devices (the devices through which speech is handed to documentation) and
// the documenting channels that the sound threads open towards other devices.
#include "usb/usb_device_monitor.h"

#include <algorithm>

namespace usb {

namespace {

// Compares names exactly, case included, so a name that differs only in case counts as absent.
bool contains(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// "device:source" with exactly one colon; anything else gives two empty names.
std::pair<std::string, std::string> splitRoute(const std::string& route) {
  const auto colon = route.find(':');
  // The second search starts just past the first colon: "a:b" finds none and splits into "a" and
  // "b", while "a:b:c" finds one at index 3 and is refused. Either side may still come out empty,
  // as in ":b" or "a:".
  if (colon == std::string::npos || route.find(':', colon + 1) != std::string::npos) return {};
  return {route.substr(0, colon), route.substr(colon + 1)};
}

}  // namespace

bool CUsbDeviceMonitor::SetRadioDocumentizeDevice(const std::string& name) {
  {
    // The inner block releases the names lock before the device list is built, so the two are
    // never nested here.
    std::lock_guard lock(m_namesLock);
    m_radioDocumentingDevice = name;
  }
  // The name stays stored even when this answers false.
  return contains(GetSoundDeviceList(1), name);
}

bool CUsbDeviceMonitor::SetTelefoneDocumentizeDevice(const std::string& name) {
  {
    std::lock_guard lock(m_namesLock);
    m_telephoneDocumentingDevice = name;
  }
  return contains(GetSoundDeviceList(1), name);
}

std::string CUsbDeviceMonitor::GetRadioDocumentizeDevice() const {
  // The returned copy is made while the lock is held, so a concurrent setter cannot change it
  // under the caller.
  std::lock_guard lock(m_namesLock);
  return m_radioDocumentingDevice;
}

std::string CUsbDeviceMonitor::GetTelefoneDocumentizeDevice() const {
  std::lock_guard lock(m_namesLock);
  return m_telephoneDocumentingDevice;
}

bool CUsbDeviceMonitor::IsRadioDocumentizeDeviceAttached() const {
  return contains(GetSoundDeviceList(1), GetRadioDocumentizeDevice());
}

bool CUsbDeviceMonitor::IsTelefoneDocumentizeDeviceAttached() const {
  return contains(GetSoundDeviceList(1), GetTelefoneDocumentizeDevice());
}

int CUsbDeviceMonitor::AddDocumentingChannel(const std::string& device, const std::string& source, bool telephone,
                                             int value) {
  // One empty name is let through: ":b" still reaches the thread lookup, with an empty device
  // name.
  if (device.empty() && source.empty()) return 0;
  // The shared pointer keeps the thread object alive during the call, even if the map drops it
  // meanwhile.
  const auto thread = FindSoundThread(device);
  return thread ? thread->AddDocumentingChannel(source, telephone, value) : 0;
}

int CUsbDeviceMonitor::RemoveDocumentingChannel(const std::string& device, const std::string& source) {
  if (device.empty()) return 0;
  const auto thread = FindSoundThread(device);
  return thread ? thread->RemoveDocumentingChannel(source) : 0;
}

int CUsbDeviceMonitor::HasDocumentingChannel(const std::string& device, const std::string& source) {
  if (device.empty()) return 0;
  const auto thread = FindSoundThread(device);
  return thread ? thread->HasDocumentingChannel(source) : 0;
}

int CUsbDeviceMonitor::AddDocumentingChannelByRoute(const std::string& route, bool telephone, int value) {
  const auto [device, source] = splitRoute(route);
  // A malformed route arrives as two empty names, which the both-empty test turns into 0.
  return AddDocumentingChannel(device, source, telephone, value);
}

int CUsbDeviceMonitor::RemoveDocumentingChannelByRoute(const std::string& route) {
  const auto [device, source] = splitRoute(route);
  // Here an empty device alone is enough for 0, so ":b" ends without a lookup.
  return RemoveDocumentingChannel(device, source);
}

int CUsbDeviceMonitor::HasDocumentingChannelByRoute(const std::string& route) {
  const auto [device, source] = splitRoute(route);
  return HasDocumentingChannel(device, source);
}

}  // namespace usb
