#include "usb/ftdi/ftdi_usb_driver.h"

#include "platform/trace.h"
#include "usb/fd_handle.h"
#include "usb/usb_device.h"

#include <ftdi.h>
#include <libusb.h>
#include <sys/eventfd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace usb {

namespace {

constexpr std::size_t kReceiveQueueBytes = 65536;
constexpr int kReaderUsbTimeoutMs = 100;
constexpr std::chrono::milliseconds kPauseWait{200};

struct FtdiContextDeleter {
  void operator()(ftdi_context* ctx) const { ftdi_free(ctx); }
};
using FtdiContext = std::unique_ptr<ftdi_context, FtdiContextDeleter>;

struct Candidate {
  libusb_device* device;
  UsbDeviceInfo info;
};

// Calls `visit` for every attached device of the standard FTDI ids and of the operators' vendor id, in a
// fixed order; stops when it returns false.
UsbStatus forEachDevice(ftdi_context* ctx, const std::function<bool(const Candidate&)>& visit) {
  struct Ids {
    int vendor, product;
  };
  std::vector<Ids> ids = {{0, 0}};  // 0, 0: the chip maker's standard ids
  for (int product = 0x8000; product <= 0x800F; ++product)
    ids.push_back({static_cast<int>(kOperatorVendorId), product});
  for (const auto& id : ids) {
    ftdi_device_list* list = nullptr;
    const int found = ftdi_usb_find_all(ctx, &list, id.vendor, id.product);
    if (found < 0) {
      CTRACE(2, "FTDI device search failed: {}", ftdi_get_error_string(ctx));
      return EIO;
    }
    bool more = true;
    for (ftdi_device_list* item = list; item && more; item = item->next) {
      Candidate c{item->dev, {}};
      libusb_device_descriptor descriptor{};
      if (libusb_get_device_descriptor(item->dev, &descriptor) == 0)
        c.info.deviceId = (static_cast<std::uint32_t>(descriptor.idVendor) << 16) | descriptor.idProduct;
      char description[65] = {};
      char serial[17] = {};
      if (ftdi_usb_get_strings2(ctx, item->dev, nullptr, 0, description, sizeof description, serial, sizeof serial) < 0)
        CTRACE(3, "FTDI device strings unreadable: {}", ftdi_get_error_string(ctx));
      c.info.description = description;
      c.info.serialNumber = serial;
      more = visit(c);
    }
    ftdi_list_free(&list);
    if (!more) break;
  }
  return kUsbOk;
}

/// One opened FTDI device. A reader thread moves received bytes into a queue; the eventfd is readable while
/// the queue holds bytes or after the device has gone.
class FtdiPort final : public UsbPort {
public:
  FtdiPort(FtdiContext ctx, UsbDeviceInfo info) : m_ctx(std::move(ctx)), m_info(std::move(info)) {
    m_event.reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    m_ctx->usb_read_timeout = kReaderUsbTimeoutMs;
    m_reader = std::thread([this] { readLoop(); });
  }

  ~FtdiPort() override {
    {
      std::lock_guard lock(m_mutex);  // so a reader about to wait cannot miss the stop
      m_stop = true;
    }
    m_cv.notify_all();
    m_reader.join();
    ftdi_usb_close(m_ctx.get());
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
    const int n = ftdi_write_data(m_ctx.get(), static_cast<const unsigned char*>(src), static_cast<int>(count));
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
    if (isGone()) return ENODEV;
    if (mask & kUsbPurgeRx) {
      if (ftdi_tciflush(m_ctx.get()) < 0) return EIO;
      std::lock_guard lock(m_mutex);
      m_rx.clear();
      updateEventLocked();
    }
    if ((mask & kUsbPurgeTx) && ftdi_tcoflush(m_ctx.get()) < 0) return EIO;
    return kUsbOk;
  }

  // The reader keeps its own short USB time-out; the read time-out bounds how long Read waits for the queue.
  UsbStatus SetTimeouts(std::chrono::milliseconds read, std::chrono::milliseconds write) override {
    {
      std::lock_guard lock(m_mutex);
      m_readTimeout = read;
    }
    m_ctx->usb_write_timeout = static_cast<int>(write.count());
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
    return m_cv.wait_for(lock, kPauseWait, [&] { return m_pauseAcknowledged || m_gone; }) && !m_gone ? kUsbOk : EBUSY;
  }

  UsbStatus RestartInTask() override {
    std::lock_guard lock(m_mutex);
    if (m_gone) return ENODEV;
    m_paused = false;
    m_pauseAcknowledged = false;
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
        if (m_paused) {
          m_pauseAcknowledged = true;
          m_cv.notify_all();
          m_cv.wait(lock, [&] { return !m_paused || m_stop.load(); });
          continue;
        }
      }
      if (chunk != m_inTransfer) {
        chunk = m_inTransfer;
        ftdi_read_data_set_chunksize(m_ctx.get(), chunk);
        buffer.resize(chunk);
      }
      const int n = ftdi_read_data(m_ctx.get(), buffer.data(), static_cast<int>(buffer.size()));
      std::unique_lock lock(m_mutex);
      if (n < 0) {
        CTRACE(3, "FTDI device {} stopped answering: {}", m_info.description, ftdi_get_error_string(m_ctx.get()));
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

  FtdiContext m_ctx;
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
  bool m_pauseAcknowledged = false;
  bool m_notify = false;
  bool m_eventSet = false;

  std::thread m_reader;  // last: started once everything above exists
};

}  // namespace

UsbStatus FtdiUsbDriver::ListDevices(std::vector<UsbDeviceInfo>& devices) {
  devices.clear();
  FtdiContext ctx(ftdi_new());
  if (!ctx) return ENOMEM;
  return forEachDevice(ctx.get(), [&](const Candidate& c) {
    devices.push_back(c.info);
    return true;
  });
}

UsbStatus FtdiUsbDriver::OpenByIndex(int index, std::unique_ptr<UsbPort>& port) { return Open(index, nullptr, port); }

UsbStatus FtdiUsbDriver::OpenByDescription(std::string_view description, std::unique_ptr<UsbPort>& port) {
  const std::string wanted(description);
  return Open(-1, &wanted, port);
}

UsbStatus FtdiUsbDriver::Open(int index, const std::string* description, std::unique_ptr<UsbPort>& port) {
  port.reset();
  FtdiContext ctx(ftdi_new());
  if (!ctx) return ENOMEM;
  int position = 0;
  UsbStatus opened = ENODEV;
  UsbDeviceInfo info;
  const UsbStatus listed = forEachDevice(ctx.get(), [&](const Candidate& c) {
    const bool wanted = description ? c.info.description == *description : position == index;
    ++position;
    if (!wanted) return true;
    if (ftdi_usb_open_dev(ctx.get(), c.device) < 0) {
      CTRACE(3, "FTDI device open failed: {}", ftdi_get_error_string(ctx.get()));
      opened = EIO;
    } else {
      opened = kUsbOk;
      info = c.info;
    }
    return false;
  });
  if (listed != kUsbOk) return listed;
  if (opened == kUsbOk) port = std::make_unique<FtdiPort>(std::move(ctx), std::move(info));
  return opened;
}

}  // namespace usb
