// usb/usb_driver.h - The driver interface behind CUsbDevice: list, open, read, write, purge, readiness.
//
// Two back ends implement it: libftdi1 for real devices (usb/ftdi/) and the simulated devices served by usbsim
// over a UNIX socket. Every call returns a status: 0 for success, otherwise an errno value (ENODEV once the
// device has gone).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace usb {

using UsbStatus = int;
inline constexpr UsbStatus kUsbOk = 0;

/// Identity of an attached device as the driver reports it.
struct UsbDeviceInfo {
  std::uint32_t deviceId = 0;  // vendor id in the high 16 bits, product id in the low 16 bits
  std::string serialNumber;
  std::string description;
};

inline constexpr unsigned kUsbPurgeRx = 1;
inline constexpr unsigned kUsbPurgeTx = 2;
inline constexpr unsigned kUsbEventRxChar = 1;  // readiness: received bytes wait

/// One opened device. Destroying it closes the device. Read, Write, Purge and the set-up calls run on the
/// device's own thread; GetStatus may be called from any thread at the same time.
class UsbPort {
public:
  virtual ~UsbPort() = default;

  virtual UsbStatus GetDeviceInfo(UsbDeviceInfo& info) = 0;
  /// Waits at most the read time-out for `count` bytes; `got` tells how many arrived.
  virtual UsbStatus Read(void* dst, std::size_t count, std::size_t& got) = 0;
  /// Waits at most the write time-out; `written` tells how many bytes the device took (possibly fewer).
  virtual UsbStatus Write(const void* src, std::size_t count, std::size_t& written) = 0;
  /// Bytes waiting in the receive and transmit queues; ENODEV once the device has gone.
  virtual UsbStatus GetStatus(std::size_t& rxBytes, std::size_t& txBytes) = 0;
  virtual UsbStatus Purge(unsigned mask) = 0;
  virtual UsbStatus SetTimeouts(std::chrono::milliseconds read, std::chrono::milliseconds write) = 0;
  virtual UsbStatus SetUsbParameters(std::size_t inTransferBytes, std::size_t outTransferBytes) = 0;
  virtual UsbStatus StopInTask() = 0;
  virtual UsbStatus RestartInTask() = 0;
  /// Turns on readiness for `mask` (kUsbEventRxChar).
  virtual UsbStatus SetEventNotification(unsigned mask) = 0;
  /// A descriptor that polls readable while received bytes wait or after the device has gone; -1 before
  /// SetEventNotification. It stays owned by the port.
  virtual int GetEventFd() const = 0;
};

class UsbDriver {
public:
  virtual ~UsbDriver() = default;

  /// The attached devices in index order.
  virtual UsbStatus ListDevices(std::vector<UsbDeviceInfo>& devices) = 0;
  virtual UsbStatus OpenByIndex(int index, std::unique_ptr<UsbPort>& port) = 0;
  /// Opens the first attached device whose description equals `description`.
  virtual UsbStatus OpenByDescription(std::string_view description, std::unique_ptr<UsbPort>& port) = 0;
};

}  // namespace usb
