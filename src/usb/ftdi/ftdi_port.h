// usb/ftdi/ftdi_port.h - The UsbPort of one opened FTDI device, over the few device calls it needs.
//
// A reader thread moves received bytes into a queue whose readiness is an eventfd. The device calls go through
// FtdiChannel (libftdi1 for real devices), so that the port's threading can be tested without hardware.
#pragma once

#include "usb/usb_driver.h"

#include <memory>
#include <string>

namespace usb {

/// The device calls of one opened FTDI device. The port never makes two of them at once on the same
/// direction: the reader thread reads, and a purge of received data waits until the reader is out of Read.
class FtdiChannel {
public:
  virtual ~FtdiChannel() = default;
  /// Reads what arrives within the device's short read time-out: the byte count, 0 for none, < 0 on error.
  virtual int Read(unsigned char* buffer, int size) = 0;
  /// Writes and returns the byte count, < 0 on error.
  virtual int Write(const unsigned char* data, int size) = 0;
  virtual bool PurgeRx() = 0;
  virtual bool PurgeTx() = 0;
  virtual void SetReadChunk(unsigned bytes) = 0;
  virtual void SetWriteTimeout(int milliseconds) = 0;
  /// The text of the last error.
  virtual std::string ErrorText() = 0;
};

/// The port of an opened device; the reader thread starts at once.
std::unique_ptr<UsbPort> MakeFtdiPort(std::unique_ptr<FtdiChannel> channel, UsbDeviceInfo info);

}  // namespace usb
