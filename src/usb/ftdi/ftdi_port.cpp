#include "usb/ftdi/ftdi_port.h"

#include "platform/trace.h"
#include "usb/fd_handle.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace usb {

namespace {

constexpr std::size_t kReceiveQueueBytes = 65536;
constexpr std::chrono::milliseconds kPauseWait{200};

/// The eventfd is readable while the queue holds bytes or after the device has gone.
class FtdiPort final : public UsbPort {
public:
  FtdiPort(std::unique_ptr<FtdiChannel> channel, UsbDeviceInfo info)
      : m_channel(std::move(channel)), m_info(std::move(info)) {
    m_event.reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    m_reader = std::thread([this] { readLoop(); });
  }

  ~FtdiPort() override {
    {
      std::lock_guard lock(m_mutex);  // so a reader about to wait cannot miss the stop
      m_stop = true;
    }
    m_cv.notify_all();
    m_reader.join();
  }

  UsbStatus GetDeviceInfo(UsbDeviceInfo& info) override {
    info = m_info;
    return kUsbOk;
  }

  UsbStatus Read(void* dst, std::size_t count, std::size_t& got) override {
    std::unique_lock lock(m_mutex);
    m_cv.wait_for(lock, m_readTimeout, [&] { return m_rx.size() >= count || m_gone; });
    got = std::min(count, m_rx.size());
    std::copy_n(m_rx.begin(), got, static_cast<std::uint8_t*>(dst));
    m_rx.erase(m_rx.begin(), m_rx.begin() + static_cast<std::ptrdiff_t>(got));
    updateEventLocked();
    return m_gone && got < count ? ENODEV : kUsbOk;
  }

  UsbStatus Write(const void* src, std::size_t count, std::size_t& written) override {
    written = 0;
    const int n = m_channel->Write(static_cast<const unsigned char*>(src), static_cast<int>(count));
    if (n < 0) return isGone() ? ENODEV : EIO;
    written = static_cast<std::size_t>(n);
    return kUsbOk;
  }

  UsbStatus GetStatus(std::size_t& rxBytes, std::size_t& txBytes) override {
    std::lock_guard lock(m_mutex);
    if (m_gone) return ENODEV;
    rxBytes = m_rx.size();
    txBytes = 0;
    return kUsbOk;
  }

  UsbStatus Purge(unsigned mask) override {
    if (mask & kUsbPurgeRx) {
      // The reader is held out of the device while it is flushed: bytes it read before the flush must not
      // land in the queue after it was cleared, and the device is not read and flushed at once.
      std::unique_lock lock(m_mutex);
      if (m_gone) return ENODEV;
      ++m_holds;
      m_cv.notify_all();
      const bool idle = m_cv.wait_for(lock, kPauseWait, [&] { return m_readerIdle || m_gone; });
      UsbStatus status = kUsbOk;
      if (m_gone)
        status = ENODEV;
      else if (!idle)
        status = EBUSY;
      else if (!m_channel->PurgeRx())
        status = EIO;
      else
        m_rx.clear();
      updateEventLocked();
      --m_holds;
      m_cv.notify_all();
      if (status != kUsbOk) return status;
    } else if (isGone()) {
      return ENODEV;
    }
    if ((mask & kUsbPurgeTx) && !m_channel->PurgeTx()) return EIO;
    return kUsbOk;
  }

  // The reader keeps its own short USB time-out; the read time-out bounds how long Read waits for the queue.
  UsbStatus SetTimeouts(std::chrono::milliseconds read, std::chrono::milliseconds write) override {
    {
      std::lock_guard lock(m_mutex);
      m_readTimeout = read;
    }
    m_channel->SetWriteTimeout(static_cast<int>(write.count()));
    return kUsbOk;
  }

  UsbStatus SetUsbParameters(std::size_t inTransferBytes, std::size_t) override {
    if (inTransferBytes > 0) m_inTransfer = static_cast<unsigned>(inTransferBytes);
    return kUsbOk;
  }

  UsbStatus StopInTask() override {
    std::unique_lock lock(m_mutex);
    if (m_gone) return ENODEV;
    m_paused = true;
    m_cv.notify_all();
    return m_cv.wait_for(lock, kPauseWait, [&] { return m_readerIdle || m_gone; }) && !m_gone ? kUsbOk : EBUSY;
  }

  UsbStatus RestartInTask() override {
    std::lock_guard lock(m_mutex);
    if (m_gone) return ENODEV;
    m_paused = false;
    m_cv.notify_all();
    return kUsbOk;
  }

  UsbStatus SetEventNotification(unsigned mask) override {
    if (!m_event) return EIO;
    std::lock_guard lock(m_mutex);
    m_notify = (mask & kUsbEventRxChar) != 0;
    updateEventLocked();
    return kUsbOk;
  }

  int GetEventFd() const override {
    std::lock_guard lock(m_mutex);
    return m_notify ? m_event.get() : -1;
  }

private:
  bool isGone() const {
    std::lock_guard lock(m_mutex);
    return m_gone;
  }

  // Keeps the eventfd readable exactly while bytes wait or the device has gone.
  void updateEventLocked() {
    const bool want = m_notify && (!m_rx.empty() || m_gone);
    if (want == m_eventSet) return;
    std::uint64_t value = 1;
    if (want)
      m_eventSet = ::write(m_event.get(), &value, sizeof value) == sizeof value;
    else
      m_eventSet = ::read(m_event.get(), &value, sizeof value) != sizeof value;
  }

  void readLoop() {
    unsigned chunk = 0;
    std::vector<unsigned char> buffer;
    while (!m_stop) {
      {
        std::unique_lock lock(m_mutex);
        if (m_paused || m_holds > 0) {
          m_readerIdle = true;
          m_cv.notify_all();
          m_cv.wait(lock, [&] { return (!m_paused && m_holds == 0) || m_stop.load(); });
          m_readerIdle = false;
          continue;
        }
      }
      if (chunk != m_inTransfer) {
        chunk = m_inTransfer;
        m_channel->SetReadChunk(chunk);
        buffer.resize(chunk);
      }
      const int n = m_channel->Read(buffer.data(), static_cast<int>(buffer.size()));
      std::unique_lock lock(m_mutex);
      if (n < 0) {
        CTRACE(3, "FTDI device {} stopped answering: {}", m_info.description, m_channel->ErrorText());
        m_gone = true;
        updateEventLocked();
        m_cv.notify_all();
        return;
      }
      if (n == 0) {
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      m_rx.insert(m_rx.end(), buffer.begin(), buffer.begin() + n);
      if (m_rx.size() > kReceiveQueueBytes)
        m_rx.erase(m_rx.begin(), m_rx.begin() + static_cast<std::ptrdiff_t>(m_rx.size() - kReceiveQueueBytes));
      updateEventLocked();
      m_cv.notify_all();
    }
  }

  const std::unique_ptr<FtdiChannel> m_channel;
  const UsbDeviceInfo m_info;
  FdHandle m_event;
  std::atomic<bool> m_stop{false};
  std::atomic<unsigned> m_inTransfer{4096};

  mutable std::mutex m_mutex;  // guards everything below
  std::condition_variable m_cv;
  std::deque<std::uint8_t> m_rx;
  std::chrono::milliseconds m_readTimeout{1000};
  bool m_gone = false;
  bool m_paused = false;
  int m_holds = 0;           // purges waiting for the reader to stay out of the device
  bool m_readerIdle = false; // the reader waits for the pause and the holds to end
  bool m_notify = false;
  bool m_eventSet = false;

  std::thread m_reader;  // last: started once everything above exists
};

}  // namespace

std::unique_ptr<UsbPort> MakeFtdiPort(std::unique_ptr<FtdiChannel> channel, UsbDeviceInfo info) {
  return std::make_unique<FtdiPort>(std::move(channel), std::move(info));
}

}  // namespace usb
