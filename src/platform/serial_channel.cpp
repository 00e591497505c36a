/*
 * Opens a serial port in raw mode with checked line settings, then switches its modem lines and
 * writes bytes to it. open() validates the settings before it touches the device and configures a
 * local descriptor, which becomes the channel's own only after the last step has succeeded. Until
 * then the channel stays closed, and setModemLine() and write() return false.
 */
#include "platform/serial_channel.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

bool speedConstant(int speed, speed_t& out) {
  struct Rate {
    int bits;
    speed_t constant;
  };
  static constexpr Rate kRates[] = {{1200, B1200},     {2400, B2400},     {4800, B4800},   {9600, B9600},
                                    {19200, B19200},   {38400, B38400},   {57600, B57600}, {115200, B115200},
                                    {230400, B230400}, {460800, B460800}};
  for (const Rate& rate : kRates) {
    if (rate.bits == speed) {
      out = rate.constant;
      return true;
    }
  }
  return false;
}

bool dataBitsFlag(int bits, tcflag_t& out) {
  switch (bits) {
    case 5: out = CS5; return true;
    case 6: out = CS6; return true;
    case 7: out = CS7; return true;
    case 8: out = CS8; return true;
    default: return false;
  }
}

}  // namespace

bool SerialChannel::open(const SerialSettings& settings, std::string& error) {
  m_settings = settings;
  // Closing the old port first means that a failed open leaves the channel closed, not still on
  // its former port.
  m_fd.reset();
  speed_t speed = 0;
  tcflag_t size = 0;
  if (!speedConstant(settings.speed, speed)) {
    error = "unsupported speed " + std::to_string(settings.speed);
    return false;
  }
  if (!dataBitsFlag(settings.dataBits, size)) {
    error = "unsupported data bits " + std::to_string(settings.dataBits);
    return false;
  }
  if (settings.parity < 0 || settings.parity > 5 || (settings.stopBits != 1 && settings.stopBits != 2)) {
    error = "unsupported parity or stop bits";
    return false;
  }
  // O_NOCTTY keeps the port from becoming the process's controlling terminal.
  UniqueFd fd(::open(settings.port.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) {
    error = std::strerror(errno);
    return false;
  }
  termios tio{};
  if (::tcgetattr(fd.get(), &tio) != 0) {
    error = std::strerror(errno);
    return false;
  }
  ::cfmakeraw(&tio);
  // The character size is a field of several bits, so it must be cleared first: CS7 or-ed onto the
  // CS8 that cfmakeraw sets would still read as CS8.
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
  // CLOCAL ignores the carrier line, so a device that does not raise it can still be used; CREAD
  // enables the receiver.
  tio.c_cflag |= size | CLOCAL | CREAD;
  // CMSPAR makes the parity bit constant: 1 with PARODD (mark), 0 without it (space). Values 0 and
  // 1 add no flag and leave parity off.
  switch (settings.parity) {
    case 2: tio.c_cflag |= PARENB; break;
    case 3: tio.c_cflag |= PARENB | PARODD; break;
    case 4: tio.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case 5: tio.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  if (settings.stopBits == 2) tio.c_cflag |= CSTOPB;
  if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0 || ::tcsetattr(fd.get(), TCSANOW, &tio) != 0) {
    error = std::strerror(errno);
    return false;
  }
  m_fd = std::move(fd);
  return true;
}

bool SerialChannel::setModemLine(int line, bool on) {
  if (!m_fd.valid()) return false;
  // Both requests touch only the bits given in the mask, so changing DTR leaves RTS as it was.
  return ::ioctl(m_fd.get(), on ? TIOCMBIS : TIOCMBIC, &line) == 0;
}

bool SerialChannel::setDtr(bool on) { return setModemLine(TIOCM_DTR, on); }
bool SerialChannel::setRts(bool on) { return setModemLine(TIOCM_RTS, on); }

bool SerialChannel::write(std::span<const std::byte> data) {
  if (!m_fd.valid()) return false;
  std::size_t done = 0;
  while (done < data.size()) {
    // The driver may take part of the data: if 60 of 100 bytes go out, the next pass writes 40
    // from offset 60. Empty data succeeds without a call.
    const ssize_t n = ::write(m_fd.get(), data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace platform
