/*
 * Gives direct byte access to a device that the monitor already holds open. Open finds the device
 * and shares its ownership; reads, writes and purges then pass straight to it, and fail while
 * there is none. Close and IsDead give up the channel's share.
 */
#include "usb/usb_control_channel.h"

#include "platform/trace.h"
#include "usb/usb_device.h"
#include "usb/usb_device_monitor.h"

namespace usb {

namespace {
constexpr unsigned kPurgeBoth = 3;
}

CUsbControlChannel::CUsbControlChannel(const CUsbDeviceMonitor& monitor) : m_monitor(monitor) {}

CUsbControlChannel::CUsbControlChannel(std::string_view description, const CUsbDeviceMonitor& monitor)
    : m_monitor(monitor) {
  Open(description);
}

CUsbControlChannel::~CUsbControlChannel() { Close(); }

bool CUsbControlChannel::Open(std::string_view description) {
  Close();
  auto device = m_monitor.Usb_FindDevice(CUsbDevice::MakeName(description));
  if (!device || !device->IsOpen()) {
    CTRACE(2, "Control channel: no opened device \"{}\"", description);
    return false;
  }
  // The members change only once the device is known to be open. After a failed Open the channel
  // is closed, but m_description still holds the last description that succeeded.
  m_device = std::move(device);
  m_description = std::string(description);
  m_device->Purge(kPurgeBoth);
  m_device->SetTimeouts(kReadTimeout, kWriteTimeout);
  m_device->SetEventNotification();
  return true;
}

bool CUsbControlChannel::Close() {
  if (m_device) {
    m_device->Purge(kPurgeBoth);
    m_device.reset();
  }
  return true;
}

bool CUsbControlChannel::IsDead() {
  if (!m_device) return true;
  if (!m_device->IsDead()) return false;
  // A dead device is let go without the purge that Close does.
  m_device.reset();
  return true;
}

bool CUsbControlChannel::Read(void* buffer, std::size_t count) { return m_device && m_device->Read(buffer, count); }

bool CUsbControlChannel::Write(const void* buffer, std::size_t count) {
  return m_device && m_device->Write(buffer, count);
}

std::size_t CUsbControlChannel::GetRxBytes() const { return m_device ? m_device->GetRxBytes() : 0; }

bool CUsbControlChannel::Purge(unsigned mask) { return m_device && m_device->Purge(mask); }

bool IsWithinInterval(std::chrono::steady_clock::time_point since, long milliseconds,
                      std::chrono::steady_clock::time_point now) {
  // With a limit of 100, an age of 99 ms is within the interval and one of 100 ms is not.
  return milliseconds == 0 || now - since < std::chrono::milliseconds(milliseconds);
}

}  // namespace usb
