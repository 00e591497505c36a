/*
 * Plays the USB driver against the usbsim process instead of hardware. Each list or open request
 * makes its own connection: listing drops it at the end, while a successful open hands the same
 * socket to a SimUsbPort, which from then on uses it as the device's byte stream. The kernel's
 * socket buffer serves as the receive queue, so no reader thread is needed and the socket itself
 * is the event descriptor. A close by usbsim is how a port learns that its device is gone.
 */
#include "usb/sim_usb_driver.h"

#include "platform/trace.h"
#include "usb/sim_link.h"

#include <fmt/format.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace usb {

namespace {

constexpr std::chrono::milliseconds kRequestTimeout{2000};

int remainingMs(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

/// One simulated device opened on its own connection to usbsim.
class SimUsbPort final : public UsbPort {
public:
  SimUsbPort(FdHandle fd, UsbDeviceInfo info) : m_fd(std::move(fd)), m_info(std::move(info)) {}

  UsbStatus GetDeviceInfo(UsbDeviceInfo& info) override {
    info = m_info;
    return kUsbOk;
  }

  UsbStatus Read(void* dst, std::size_t count, std::size_t& got) override {
    got = 0;
    // One deadline covers the whole call. With 1000 ms and 10 bytes wanted, 4 bytes arriving after
    // 300 ms leave about 700 ms for the other 6.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_readTimeoutMs.load());
    auto out = static_cast<char*>(dst);
    while (got < count) {
      const ssize_t n = ::recv(m_fd.get(), out + got, count - got, MSG_DONTWAIT);
      if (n > 0) {
        got += static_cast<std::size_t>(n);
        continue;
      }
      // Bytes taken before the close are already in `dst` and counted in `got`, although the
      // status is ENODEV.
      if (n == 0) return ENODEV;  // usbsim unplugged the device
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return ENODEV;
      pollfd p{m_fd.get(), POLLIN, 0};
      const int wait = remainingMs(deadline);
      // A time-out is no error: the caller gets kUsbOk and must compare `got` with `count`.
      if (wait == 0) break;
      if (::poll(&p, 1, wait) < 0 && errno != EINTR) return errno;
    }
    return kUsbOk;
  }

  // Makes one wait and one send, so `written` may be less than `count`. A time-out, a signal or a
  // full buffer gives kUsbOk with the count at 0, and the caller has to send the rest itself.
  UsbStatus Write(const void* src, std::size_t count, std::size_t& written) override {
    written = 0;
    pollfd p{m_fd.get(), POLLOUT, 0};
    const int ready = ::poll(&p, 1, m_writeTimeoutMs.load());
    if (ready < 0) return errno == EINTR ? kUsbOk : errno;
    if (p.revents & (POLLHUP | POLLERR)) return ENODEV;
    if (ready == 0) return kUsbOk;
    const ssize_t n = ::send(m_fd.get(), src, count, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
      written = static_cast<std::size_t>(n);
      return kUsbOk;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return kUsbOk;
    return ENODEV;
  }

  // The peer's close marks the device gone even while received bytes still wait, as an unplugged device does.
  UsbStatus GetStatus(std::size_t& rxBytes, std::size_t& txBytes) override {
    // POLLRDHUP is needed because a peer's close alone would show as plain readability, just like
    // waiting data.
    pollfd p{m_fd.get(), POLLIN | POLLRDHUP, 0};
    if (::poll(&p, 1, 0) < 0) return errno;
    if (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) return ENODEV;
    int rx = 0, tx = 0;
    if (::ioctl(m_fd.get(), FIONREAD, &rx) != 0) return errno;
    // An unknown send backlog is reported as empty rather than failing the whole query.
    if (::ioctl(m_fd.get(), TIOCOUTQ, &tx) != 0) tx = 0;
    rxBytes = static_cast<std::size_t>(rx);
    txBytes = static_cast<std::size_t>(tx);
    return kUsbOk;
  }

  // Receiving until the socket would block empties the kernel's queue. Bytes already sent cannot
  // be recalled, so the transmit bit has no effect.
  UsbStatus Purge(unsigned mask) override {
    if (mask & kUsbPurgeRx) {
      char scratch[512];
      for (;;) {
        const ssize_t n = ::recv(m_fd.get(), scratch, sizeof scratch, MSG_DONTWAIT);
        if (n > 0) continue;
        if (n == 0) return ENODEV;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        return ENODEV;
      }
    }
    return kUsbOk;
  }

  UsbStatus SetTimeouts(std::chrono::milliseconds read, std::chrono::milliseconds write) override {
    m_readTimeoutMs = static_cast<int>(read.count());
    m_writeTimeoutMs = static_cast<int>(write.count());
    return kUsbOk;
  }
  // These three have nothing to act on here, as there are no USB transfers to size and no reader
  // to pause.
  UsbStatus SetUsbParameters(std::size_t, std::size_t) override { return kUsbOk; }
  UsbStatus StopInTask() override { return kUsbOk; }
  UsbStatus RestartInTask() override { return kUsbOk; }
  UsbStatus SetEventNotification(unsigned mask) override {
    m_notify = (mask & kUsbEventRxChar) != 0;
    return kUsbOk;
  }
  // The socket itself polls readable while bytes wait and once usbsim has closed it.
  int GetEventFd() const override { return m_notify ? m_fd.get() : -1; }

private:
  FdHandle m_fd;
  const UsbDeviceInfo m_info;
  // Atomic so that SetTimeouts may run beside a Read or Write; each of those loads its value once,
  // so a change applies from the next call.
  std::atomic<int> m_readTimeoutMs{1000};
  std::atomic<int> m_writeTimeoutMs{1000};
  std::atomic<bool> m_notify{false};
};

}  // namespace

SimUsbDriver::SimUsbDriver(std::string socketPath) : m_socketPath(std::move(socketPath)) {}

UsbStatus SimUsbDriver::ListDevices(std::vector<UsbDeviceInfo>& devices) {
  devices.clear();
  FdHandle fd = sim::Connect(m_socketPath);
  if (!fd) {
    // No simulator running means no devices attached.
    CTRACE(5, "USB simulator not reachable at {}: {}", m_socketPath, std::strerror(errno));
    return kUsbOk;
  }
  if (!sim::SendAll(fd.get(), "LIST\n", kRequestTimeout)) return EIO;
  // Shared by all lines of the reply, so a long or slow list cannot take kRequestTimeout per
  // device.
  const auto deadline = std::chrono::steady_clock::now() + kRequestTimeout;
  for (;;) {
    const auto line = sim::ReadLine(fd.get(), std::chrono::milliseconds(remainingMs(deadline)));
    if (!line) {
      CTRACE(2, "USB simulator list ended early");
      // A list cut off before "END" is thrown away, so the caller never takes part of it for the
      // whole.
      devices.clear();
      return EIO;
    }
    if (*line == "END") return kUsbOk;
    if (auto info = sim::ParseDevice("DEV", *line))
      devices.push_back(std::move(*info));
    else
      CTRACE(2, "USB simulator sent a malformed device line, ignored");
  }
}

UsbStatus SimUsbDriver::OpenByIndex(int index, std::unique_ptr<UsbPort>& port) {
  return Open(fmt::format("OPEN\tINDEX\t{}\n", index), port);
}

UsbStatus SimUsbDriver::OpenByDescription(std::string_view description, std::unique_ptr<UsbPort>& port) {
  // A tab or line break in the description would split the request into other fields or lines, so
  // such text is refused before connecting.
  if (!sim::IsFieldText(description, sim::kMaxDescription)) return EINVAL;
  return Open(fmt::format("OPEN\tDESC\t{}\n", description), port);
}

UsbStatus SimUsbDriver::Open(std::string_view request, std::unique_ptr<UsbPort>& port) {
  port.reset();
  FdHandle fd = sim::Connect(m_socketPath);
  if (!fd) return ENODEV;
  if (!sim::SendAll(fd.get(), request, kRequestTimeout)) return EIO;
  // The device's raw bytes may follow the reply at once; ReadLine leaves them in the socket for
  // the port's first Read.
  const auto reply = sim::ReadLine(fd.get(), kRequestTimeout);
  if (!reply) return EIO;
  // Accepts only a well-formed "OK" record. An "ERR" line fails the tag and field checks and ends
  // as ENODEV, as does a garbled reply.
  auto info = sim::ParseDevice("OK", *reply);
  if (!info) {
    CTRACE(5, "USB simulator refused the open: {}", *reply);
    return ENODEV;
  }
  port = std::make_unique<SimUsbPort>(std::move(fd), std::move(*info));
  return kUsbOk;
}

}  // namespace usb
