/*
 * Opens one USB device through the driver, moves bytes through its port, and tells its kind from
 * its vendor and product ids. Both ways of opening meet in one routine that obtains the port,
 * reads the identity, publishes the two together under the lock and then sets the time-outs.
 * Transfers use the port without taking the lock, while identity and status queries take it, so
 * other threads can ask them during a transfer. Driver results go into the last status, which
 * callers read after a call has returned false.
 */
#include "usb/usb_device.h"

#include "platform/trace.h"

#include <algorithm>
#include <cerrno>
#include <thread>

namespace usb {

namespace {

// Bit flags, because one product can be of several kinds at once: 0x800D is Sound, Play and
// Record, 1 + 4 + 8 = 13.
enum Kind : unsigned {
  Sound = 1,
  Control = 2,
  Play = 4,
  Record = 8,
  WriteBlockable = 16,
  Ptt = 32,
  GgsTerminal = 64,
  RadioVolume = 128,
};

struct KindRow {
  std::uint32_t productId;
  unsigned kinds;
};

// A product id without a row gets no flags, so every kind test answers false and the monitor
// closes the device instead of keeping it.
constexpr KindRow kKinds[] = {
    {0x8003, Control | Ptt},
    {0x8004, Sound | Play | Record | WriteBlockable},
    {0x8008, Sound | Record | Ptt},
    {0x8009, Sound | Play | Record | WriteBlockable | Ptt},
    {0x800A, Control | GgsTerminal},
    {0x800B, Control | RadioVolume},
    {0x800C, Control},
    {0x800D, Sound | Play | Record},
    {0x800E, Sound | Record},
    {0x800F, Sound | Play | Record | WriteBlockable | Ptt},
};

long long msSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

CUsbDevice::CUsbDevice(UsbDriver& driver) : m_driver(driver) {}

CUsbDevice::~CUsbDevice() { Close(); }

std::string CUsbDevice::MakeName(std::string_view description) {
  // A fixed ASCII set, so the result does not depend on the locale: " Panel A\r\n" becomes "panel
  // a".
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  while (!description.empty() && blank(description.front())) description.remove_prefix(1);
  while (!description.empty() && blank(description.back())) description.remove_suffix(1);
  std::string name(description);
  // Only A to Z are folded; bytes of any other alphabet pass through unchanged.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  return name;
}

bool CUsbDevice::OpenByIndex(int index) { return Open("", true, index, {}); }

bool CUsbDevice::OpenByDescription(std::string_view description) { return Open(description, false, -1, description); }

bool CUsbDevice::Open(std::string_view what, bool byIndex, int index, std::string_view description) {
  if (m_port) {
    CTRACE(2, "USB device already opened\tDevice:{}", GetName());
    return false;
  }
  m_open = false;
  std::unique_ptr<UsbPort> port;
  auto began = std::chrono::steady_clock::now();
  if (byIndex) {
    m_lastStatus = m_driver.OpenByIndex(index, port);
    CTRACE(5, "FT_Open\tTime={}", msSince(began));
  } else {
    m_lastStatus = m_driver.OpenByDescription(description, port);
    CTRACE(5, "FT_OpenEx\tTime:{}", msSince(began));
  }
  // The port pointer decides whether the open succeeded; the status is only kept for the caller.
  if (!port) {
    if (byIndex)
      CTRACE(5, "Device index={} NOT be opened", index);
    else
      CTRACE(5, "Device ''{}'' NOT be opened", what);
    return false;
  }

  began = std::chrono::steady_clock::now();
  UsbDeviceInfo info;
  m_lastStatus = port->GetDeviceInfo(info);
  CTRACE(5, "FT_GetDeviceInfo: time={}", msSince(began));
  if (m_lastStatus != kUsbOk) {
    if (byIndex)
      CTRACE(2, "Get device info error for device index={}\tError={}", index, m_lastStatus.load());
    else
      CTRACE(2, "Get device info error for\tDevice:{}\tError={}", what, m_lastStatus.load());
    return false;  // the port closes the device as it goes
  }
  // The vendor is the upper half of the device id and the product the lower: 0xFFF08009 gives
  // vendor 0xFFF0 and product 0x8009.
  const std::uint32_t vendorId = info.deviceId >> 16;
  const std::uint32_t productId = info.deviceId & 0xFFFF;
  CTRACE(5, "Opened USB device\t\tVID:{:04x}\tPID:{:x}\tdescription:{}\tserial number:{}", vendorId, productId,
         info.description, info.serialNumber);

  {
    // Port and identity change in one locked step, so a query from another thread never sees a
    // port without its name and ids.
    std::lock_guard lock(m_lock);
    m_port = std::move(port);
    m_name = MakeName(info.description);
    m_serialNumber = info.serialNumber;
    m_productId = productId;
    m_vendorId = vendorId;
  }
  // The restart is tried only after a successful stop. The port is already published here, so a
  // failure has to go through Close, or the object would keep holding the device.
  if (!byIndex && (!RetryInTask(true, info.description) || !RetryInTask(false, info.description))) {
    Close();
    return false;
  }
  const auto timeout = byIndex ? std::chrono::milliseconds(1000) : std::chrono::milliseconds(100);
  SetTimeouts(timeout, timeout);
  CTRACE(5, "USB device opened successfully.");
  // Set last, so that IsOpen stays false for other threads until the set-up is over.
  m_open = true;
  return true;
}

// A device that vanishes while it is being opened must not hold the caller for ever: the tries are bounded.
bool CUsbDevice::RetryInTask(bool stop, std::string_view description) {
  // The limit is tested before the pause, so 50 failing tries sleep 49 times, about 490 ms on top
  // of the driver calls.
  for (int attempt = 1;; ++attempt) {
    m_lastStatus = stop ? m_port->StopInTask() : m_port->RestartInTask();
    if (m_lastStatus == kUsbOk) {
      CTRACE(5, "Successfull {}", stop ? "StopInTask" : "RestartInTask");
      return true;
    }
    if (attempt >= kMaxInTaskTries) break;
    std::this_thread::sleep_for(kInTaskRetryPause);
  }
  if (stop)
    CTRACE(2, "Error StopInTask\tError={}\tDevice:{}", m_lastStatus.load(), description);
  else
    CTRACE(2, "Error RestartInTask\tError:{}\tDevice:{}", m_lastStatus.load(), description);
  return false;
}

bool CUsbDevice::Close() {
  // The port leaves the object under the lock but is destroyed outside it, so a slow driver close
  // does not hold up queries. GetName below takes the same non-recursive mutex and would deadlock
  // inside the block. Name and ids survive the close.
  std::unique_ptr<UsbPort> port;
  {
    std::lock_guard lock(m_lock);
    port = std::move(m_port);
  }
  if (port) {
    port.reset();
    CTRACE(5, "USB device closed\tDevice:{}", GetName());
  }
  m_open = false;
  return true;
}

// A short read returns false with the last status still kUsbOk, which tells a time-out apart from
// a driver error.
bool CUsbDevice::Read(void* buffer, std::size_t count) {
  if (!m_port) {
    m_lastStatus = ENODEV;
    return false;
  }
  std::size_t got = 0;
  m_lastStatus = m_port->Read(buffer, count, got);
  return m_lastStatus == kUsbOk && got == count;
}

bool CUsbDevice::Write(const void* buffer, std::size_t count) {
  // Tested before the port, so a muted device reports success even when closed.
  if (m_noWrite) return true;
  if (!m_port) {
    m_lastStatus = ENODEV;
    return false;
  }
  auto bytes = static_cast<const std::uint8_t*>(buffer);
  int stalls = 0;
  // Partial writes continue from where they stopped. Ten bytes taken as 4, 0, 0, 6 succeed, since
  // the two stalls stay below the limit of 3; a third empty write in a row gives up. A count of 0
  // succeeds without a driver call.
  while (count > 0) {
    std::size_t written = 0;
    m_lastStatus = m_port->Write(bytes, count, written);
    if (m_lastStatus != kUsbOk) return false;
    if (written == 0) {
      if (++stalls >= kMaxWriteStalls) {
        // The driver itself reported success, so the status is replaced to give the caller a
        // cause.
        m_lastStatus = ETIMEDOUT;
        CTRACE(2, "USB write stalled\tDevice:{}\tLeft:{}", GetName(), count);
        return false;
      }
      continue;
    }
    stalls = 0;
    // Without this bound, a driver count above the request would wrap the unsigned remainder and
    // run past the buffer.
    written = std::min(written, count);
    bytes += written;
    count -= written;
  }
  return true;
}

// The lock is held across the driver call, so Close on another thread cannot take the port away in
// the middle of it.
bool CUsbDevice::GetQueueStatus(std::size_t& rxBytes, std::size_t& txBytes) const {
  std::lock_guard lock(m_lock);
  if (!m_port) return false;
  m_lastStatus = m_port->GetStatus(rxBytes, txBytes);
  return m_lastStatus == kUsbOk;
}

// A closed device counts as dead, just like one whose status query fails.
bool CUsbDevice::IsDead() const {
  std::size_t rx = 0, tx = 0;
  return !GetQueueStatus(rx, tx);
}

// Returns 0 both for an empty queue and for a failed query; IsDead tells them apart.
std::size_t CUsbDevice::GetRxBytes() const {
  std::size_t rx = 0, tx = 0;
  return GetQueueStatus(rx, tx) ? rx : 0;
}

bool CUsbDevice::Purge(unsigned mask) {
  if (!m_port) return false;
  m_lastStatus = m_port->Purge(mask);
  return m_lastStatus == kUsbOk;
}

bool CUsbDevice::SetEventNotification() {
  // IsDead is also true without a port, so this doubles as the null check.
  if (IsDead()) return false;
  m_lastStatus = m_port->SetEventNotification(kUsbEventRxChar);
  return m_lastStatus == kUsbOk;
}

bool CUsbDevice::SetTimeouts(std::chrono::milliseconds readTimeout, std::chrono::milliseconds writeTimeout) {
  if (IsDead()) return false;
  m_lastStatus = m_port->SetTimeouts(readTimeout, writeTimeout);
  if (m_lastStatus != kUsbOk) return false;
  m_lastStatus = m_port->SetUsbParameters(128, 0);
  return m_lastStatus == kUsbOk;
}

std::string CUsbDevice::GetName() const {
  std::lock_guard lock(m_lock);
  return m_name;
}

std::string CUsbDevice::GetSerialNumber() const {
  std::lock_guard lock(m_lock);
  return m_serialNumber;
}

int CUsbDevice::GetEvent() const {
  std::lock_guard lock(m_lock);
  return m_port ? m_port->GetEventFd() : -1;
}

void CUsbDevice::SetNoWrite(bool flag) { m_noWrite = flag; }

std::uint32_t CUsbDevice::GetVendorId() const {
  std::lock_guard lock(m_lock);
  return m_vendorId;
}

std::uint32_t CUsbDevice::GetProductId() const {
  std::lock_guard lock(m_lock);
  return m_productId;
}

// The vendor is tested first, so another maker's device with a listed product id has no kind.
// Before a successful open both ids are 0 and no kind applies.
unsigned CUsbDevice::KindFlags() const {
  std::lock_guard lock(m_lock);
  if (m_vendorId != kOperatorVendorId) return 0;
  for (const auto& row : kKinds)
    if (row.productId == m_productId) return row.kinds;
  return 0;
}

bool CUsbDevice::IsSoundDevice() const { return KindFlags() & Sound; }
bool CUsbDevice::IsControlDevice() const { return KindFlags() & Control; }
// Product 0x8008 has Record but not Play, so it answers false for direction 1 and true for any
// other.
bool CUsbDevice::IsSoundKind(int direction) const { return KindFlags() & (direction == 1 ? Play : Record); }
bool CUsbDevice::IsPlayDevice() const { return KindFlags() & Play; }
bool CUsbDevice::IsWriteBlockableDevice() const { return KindFlags() & WriteBlockable; }
bool CUsbDevice::IsPttDevice() const { return KindFlags() & Ptt; }
bool CUsbDevice::IsGgsTerminalDevice() const { return KindFlags() & GgsTerminal; }
bool CUsbDevice::IsRadioVolumeDevice() const { return KindFlags() & RadioVolume; }

}  // namespace usb
