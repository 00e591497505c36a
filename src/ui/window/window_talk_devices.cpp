/*
 * Answers the dialogs' device and mode questions by forwarding them to the USB device monitor or
 * the link thread. Both are looked up again for each question and never stored, so the answers
 * follow their start and stop.
 */
#include "ui/window/window_talk_devices.h"

#include "engine/link_thread.h"
#include "usb/usb_device_monitor.h"

namespace ui {

std::vector<std::string> WindowTalkDevices::GetSoundDeviceList(int kind) {
  // A null monitor gives an empty list, the same answer as having no devices.
  const usb::CUsbDeviceMonitor* monitor = m_monitor();
  return monitor != nullptr ? monitor->GetSoundDeviceList(kind) : std::vector<std::string>();
}

std::vector<std::string> WindowTalkDevices::GetRadioControlDeviceNames() {
  const usb::CUsbDeviceMonitor* monitor = m_monitor();
  return monitor != nullptr ? monitor->GetRadioControlDeviceNames() : std::vector<std::string>();
}

bool WindowTalkDevices::IsValidReciveMode(int mode) {
  engine::CLinkThread* link = m_link();
  // The null test must come first: && then skips the call and the mode counts as not valid.
  return link != nullptr && link->IsValidReciveMode(mode);
}

bool WindowTalkDevices::IsValidTransmitMode(int mode) {
  engine::CLinkThread* link = m_link();
  return link != nullptr && link->IsValidTransmitMode(mode);
}

bool WindowTalkDevices::IsValidRadioReciveMode(int mode, const std::string& station) {
  engine::CLinkThread* link = m_link();
  return link != nullptr && link->IsValidRadioReciveMode(mode, station);
}

bool WindowTalkDevices::IsValidRadioTransmitMode(int mode, const std::string& station) {
  engine::CLinkThread* link = m_link();
  return link != nullptr && link->IsValidRadioTransmitMode(mode, station);
}

}  // namespace ui
