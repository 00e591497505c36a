/*
 * Reads the environment on each call, treats an empty variable like an unset one, and gives the
 * caller sole ownership of the driver it creates.
 */
#include "usb/usb_driver_choice.h"

#include "usb/ftdi/ftdi_usb_driver.h"
#include "usb/sim_usb_driver.h"

#include "platform/trace.h"

#include <cstdlib>

namespace usb {

std::unique_ptr<UsbDriver> MakeUsbDriver() {
  if (const char* socket = std::getenv("CORVANE_USBSIM_SOCKET"); socket && *socket) {
    CTRACE(3, "USB devices: simulated, served on {}", socket);
    return std::make_unique<SimUsbDriver>(socket);
  }
  CTRACE(3, "USB devices: FTDI driver");
  return std::make_unique<FtdiUsbDriver>();
}

}  // namespace usb
