// usb/usb_device.h - One opened USB operator device and the device-kind tests by product id.
//
// The device's own thread reads and writes it; other threads may ask its kind, IsDead, and set the no-write
// flag at the same time. A CUsbDevice is not reopened: a device that comes back is opened in a new object.
#pragma once

#include "usb/usb_driver.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace usb {

inline constexpr std::uint32_t kOperatorVendorId = 0xFFF0;

class CUsbDevice {
public:
  explicit CUsbDevice(UsbDriver& driver);
  ~CUsbDevice();
  CUsbDevice(const CUsbDevice&) = delete;
  CUsbDevice& operator=(const CUsbDevice&) = delete;

  /// Opens the device at `index` of the driver's list (the monitor's first pass); 1000 ms time-outs.
  bool OpenByIndex(int index);
  /// Opens the device with this description and restarts its input; 100 ms time-outs.
  bool OpenByDescription(std::string_view description);
  /// Always true; a closed device stays closed.
  bool Close();
  bool IsOpen() const { return m_open.load(); }

  /// True only when exactly `count` bytes were read.
  bool Read(void* buffer, std::size_t count);
  /// Writes all `count` bytes (a frame is never left half sent while the device takes data); false on a driver
  /// error or when the device takes nothing within kMaxWriteStalls write time-outs in a row. With the no-write
  /// flag set, sends nothing and returns true.
  bool Write(const void* buffer, std::size_t count);
  bool IsDead() const;
  std::size_t GetRxBytes() const;
  bool GetQueueStatus(std::size_t& rxBytes, std::size_t& txBytes) const;
  bool Purge(unsigned mask);
  bool SetEventNotification();
  bool SetTimeouts(std::chrono::milliseconds readTimeout, std::chrono::milliseconds writeTimeout);

  std::string GetName() const;
  std::string GetSerialNumber() const;
  /// The readiness descriptor (see UsbPort::GetEventFd); -1 while closed.
  int GetEvent() const;
  UsbStatus GetLastStatus() const { return m_lastStatus.load(); }
  void SetNoWrite(bool flag);
  std::uint32_t GetVendorId() const;
  std::uint32_t GetProductId() const;

  bool IsSoundDevice() const;
  bool IsControlDevice() const;
  /// Play kind for direction 1, record kind for any other direction.
  bool IsSoundKind(int direction) const;
  bool IsPlayDevice() const;
  bool IsWriteBlockableDevice() const;
  bool IsPttDevice() const;
  bool IsGgsTerminalDevice() const;
  bool IsRadioVolumeDevice() const;

  /// Normalised device name: the description trimmed and lower-cased.
  static std::string MakeName(std::string_view description);

  /// Limits on waiting for a device: start/restart of its input, and writes that make no progress.
  static constexpr int kMaxInTaskTries = 50;
  static constexpr std::chrono::milliseconds kInTaskRetryPause{10};
  static constexpr int kMaxWriteStalls = 3;

private:
  bool Open(std::string_view what, bool byIndex, int index, std::string_view description);
  bool RetryInTask(bool stop, std::string_view description);
  unsigned KindFlags() const;

  UsbDriver& m_driver;
  mutable std::atomic<UsbStatus> m_lastStatus{kUsbOk};
  std::atomic<bool> m_open{false};
  std::atomic<bool> m_noWrite{false};

  mutable std::mutex m_lock;  // guards the identity, the port pointer and the status queries
  std::unique_ptr<UsbPort> m_port;
  std::string m_name;
  std::string m_serialNumber;
  std::uint32_t m_productId = 0;
  std::uint32_t m_vendorId = 0;
};

}  // namespace usb
