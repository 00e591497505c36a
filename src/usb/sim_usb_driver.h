// usb/sim_usb_driver.h - The driver of simulated devices: each device is a byte stream from usbsim over a
// UNIX socket; devices come and go as usbsim plugs and unplugs them.
#pragma once

#include "usb/usb_driver.h"

#include <string>

namespace usb {

class SimUsbDriver final : public UsbDriver {
public:
  /// Talks to the usbsim serving `socketPath`.
  explicit SimUsbDriver(std::string socketPath);

  UsbStatus ListDevices(std::vector<UsbDeviceInfo>& devices) override;
  UsbStatus OpenByIndex(int index, std::unique_ptr<UsbPort>& port) override;
  UsbStatus OpenByDescription(std::string_view description, std::unique_ptr<UsbPort>& port) override;

  const std::string& socketPath() const { return m_socketPath; }

private:
  UsbStatus Open(std::string_view request, std::unique_ptr<UsbPort>& port);

  std::string m_socketPath;
};

}  // namespace usb
