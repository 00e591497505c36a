// usb/usb_driver_choice.h - Picks the driver of the operator devices: the simulated devices of usbsim when
// CORVANE_USBSIM_SOCKET names its socket, the real devices through libftdi1 otherwise.
#pragma once

#include "usb/usb_driver.h"

#include <memory>

namespace usb {

std::unique_ptr<UsbDriver> MakeUsbDriver();

}  // namespace usb
