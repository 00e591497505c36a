// engine/additional_headset.cpp - The additional (second-operator) headset: the main window's talk-device
// toggle hands one of the attached headsets to the USB device monitor, and the main window hears whether a
// second headset is attached.
#include "engine/speech_device_modes.h"

#include "engine/ports/usb_monitor_port.h"
#include "foundation/message_codes.h"
#include "foundation/record_text.h"
#include "foundation/records.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
namespace {

/// The distinct names that contain "headset", in character-code order.
std::set<std::string> HeadsetNames(const std::vector<std::string>& names) {
  std::set<std::string> headsets;
  for (const std::string& name : names)
    if (name.find("headset") != std::string::npos) headsets.insert(name);
  return headsets;
}

}  // namespace

bool CSpeechDeviceModes::SwitchTalkDevice(bool on) const {
  if (!on) {
    if (m_UsbMonitor) m_UsbMonitor->SetSecondOperatorDevice("");
    return true;
  }
  std::set<std::string> headsets;
  if (m_UsbMonitor) {
    headsets = HeadsetNames(m_UsbMonitor->GetAllSoundDeviceNames());
    headsets.merge(HeadsetNames(m_UsbMonitor->GetRadioControlDeviceNames()));
  }
  if (headsets.size() < 2) {
    PostToWindow(foundation::TALK_DEVICE_OFF);
    return false;
  }
  m_UsbMonitor->SetSecondOperatorDevice(*headsets.rbegin());
  return true;
}

bool CSpeechDeviceModes::IsAdditionalHeadsetAvailable() const {
  return m_UsbMonitor != nullptr && HeadsetNames(m_UsbMonitor->GetAllSoundDeviceNames()).size() > 1;
}

void CSpeechDeviceModes::UpdateAdditionalHeadset(int attached, const foundation::ADDRESS_MSG& record) {
  const std::string_view device = foundation::fieldText(record.szAddress);
  if (device.find("headset") == std::string_view::npos || !m_UsbMonitor) return;
  const bool available = IsAdditionalHeadsetAvailable();
  if (attached != 0 && available)
    PostToWindow(foundation::TALK_DEVICE_ON);
  else if (attached == 0 && !available)
    PostToWindow(foundation::TALK_DEVICE_OFF);
}

}  // namespace engine
