// usb/usb_control_channel.h - The older byte channel over one control device: it borrows the device that the
// monitor has opened under a description and reads, writes, purges and polls it directly.
//
// Nothing in the terminal uses it today (the control threads work on their devices themselves). One owner
// thread; while a channel reads a device, that device's own thread must not.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace usb {

class CUsbDevice;
class CUsbDeviceMonitor;

class CUsbControlChannel {
public:
  explicit CUsbControlChannel(const CUsbDeviceMonitor& monitor);
  CUsbControlChannel(std::string_view description, const CUsbDeviceMonitor& monitor);
  virtual ~CUsbControlChannel();
  CUsbControlChannel(const CUsbControlChannel&) = delete;
  CUsbControlChannel& operator=(const CUsbControlChannel&) = delete;

  /// Closes first, then takes the monitor's device of this description, purges both directions and sets the
  /// 10000 ms time-outs and the received-data notification. Returns whether the channel is open.
  bool Open(std::string_view description);
  /// Purges both directions and lets go of the device; the device itself stays with the monitor and its thread.
  bool Close();
  bool IsOpen() const { return m_device != nullptr; }
  /// True without a device; a device that no longer answers closes the channel.
  bool IsDead();
  /// True when exactly `count` bytes were read.
  bool Read(void* buffer, std::size_t count);
  /// Writes every byte or fails at the first driver error.
  bool Write(const void* buffer, std::size_t count);
  /// Bytes waiting to be read; 0 when closed.
  std::size_t GetRxBytes() const;
  bool Purge(unsigned mask);
  const std::string& GetDescription() const { return m_description; }

  static constexpr std::chrono::milliseconds kReadTimeout{10000};
  static constexpr std::chrono::milliseconds kWriteTimeout{10000};

private:
  const CUsbDeviceMonitor& m_monitor;
  std::shared_ptr<CUsbDevice> m_device;
  std::string m_description;
};

/// True when `milliseconds` is 0 or fewer than that many milliseconds have passed between `since` and `now`.
bool IsWithinInterval(std::chrono::steady_clock::time_point since, long milliseconds,
                      std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

}  // namespace usb
