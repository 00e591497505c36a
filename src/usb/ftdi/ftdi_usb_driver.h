// usb/ftdi/ftdi_usb_driver.h - The driver of real operator devices over libftdi1.
//
// Lists the FTDI devices with the chip maker's standard ids and those with the operators' vendor id, opens
// them by index or description, and runs a reader thread per opened device, so that received bytes wait in a
// queue whose readiness is an eventfd.
#pragma once

#include "usb/usb_driver.h"

namespace usb {

class FtdiUsbDriver final : public UsbDriver {
public:
  UsbStatus ListDevices(std::vector<UsbDeviceInfo>& devices) override;
  UsbStatus OpenByIndex(int index, std::unique_ptr<UsbPort>& port) override;
  UsbStatus OpenByDescription(std::string_view description, std::unique_ptr<UsbPort>& port) override;

private:
  /// Opens the `index`-th device, or the first whose description matches when `description` is given.
  UsbStatus Open(int index, const std::string* description, std::unique_ptr<UsbPort>& port);
};

}  // namespace usb
