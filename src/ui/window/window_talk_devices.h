// ui/window/window_talk_devices.h - The talk-device dialogs' questions answered from the USB device monitor
// and the link thread the main window runs. Both start after the dialogs are built: until then (and after
// they stop) no device is attached and no mode is valid.
#pragma once

#include "ui/dialogs/talk_device_queries.h"

#include <functional>

namespace engine {
class CLinkThread;
}
namespace usb {
class CUsbDeviceMonitor;
}

namespace ui {

class WindowTalkDevices final : public TalkDeviceQueries {
public:
  WindowTalkDevices(std::function<usb::CUsbDeviceMonitor*()> monitor, std::function<engine::CLinkThread*()> link)
      : m_monitor(std::move(monitor)), m_link(std::move(link)) {}

  std::vector<std::string> GetSoundDeviceList(int kind) override;
  std::vector<std::string> GetRadioControlDeviceNames() override;
  bool IsValidReciveMode(int mode) override;
  bool IsValidTransmitMode(int mode) override;
  bool IsValidRadioReciveMode(int mode, const std::string& station) override;
  bool IsValidRadioTransmitMode(int mode, const std::string& station) override;

private:
  std::function<usb::CUsbDeviceMonitor*()> m_monitor;
  std::function<engine::CLinkThread*()> m_link;
};

}  // namespace ui
