/*
 * Carries the text protocol spoken with usbsim: it finds and connects the UNIX socket, moves whole
 * lines over it, and turns device records into text and back. SendAll and ReadLine share one
 * pattern, trying the socket without blocking and polling only when it is not ready, against a
 * deadline fixed at entry. Slow progress therefore cannot stretch the time-out.
 */
#include "usb/sim_link.h"

#include <fmt/format.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace usb::sim {

namespace {

int remainingMs(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // Clamped because poll takes a negative time-out as no limit. Fractions are cut off, so 0.6 ms
  // left counts as 0 and ends the wait.
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

std::string DefaultSocketPath() {
  // A variable that is set but empty counts as unset and falls through to the next choice.
  if (const char* path = std::getenv("CORVANE_USBSIM_SOCKET"); path && *path) return path;
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir) return std::string(dir) + "/corvane-usbsim.sock";
  return fmt::format("/tmp/corvane-usbsim-{}.sock", ::getuid());
}

bool IsFieldText(std::string_view text, std::size_t limit) {
  if (text.size() > limit) return false;
  // Read as unsigned so that bytes from 0x80 up, as in UTF-8 text, pass instead of comparing as
  // negative.
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

std::string FormatDevice(std::string_view tag, const UsbDeviceInfo& info) {
  return fmt::format("{}\t{:08x}\t{}\t{}\n", tag, info.deviceId, info.serialNumber, info.description);
}

std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const auto tab = line.find('\t');
    // Empty fields are kept: "A\t\tB" gives "A", "" and "B", and an empty line gives one empty
    // field. The views point into the caller's text, which must outlive them.
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

std::optional<UsbDeviceInfo> ParseDevice(std::string_view tag, std::string_view line) {
  const auto fields = SplitFields(line);
  if (fields.size() != 4 || fields[0] != tag || fields[1].size() != 8) return std::nullopt;
  UsbDeviceInfo info;
  const auto [end, ec] = std::from_chars(fields[1].data(), fields[1].data() + 8, info.deviceId, 16);
  // The end check refuses an id that is only partly hex: "12x45678" stops after two digits.
  if (ec != std::errc() || end != fields[1].data() + 8) return std::nullopt;
  if (!IsFieldText(fields[2], kMaxSerial) || !IsFieldText(fields[3], kMaxDescription)) return std::nullopt;
  info.serialNumber = fields[2];
  info.description = fields[3];
  return info;
}

FdHandle Connect(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path that fills sun_path is refused too, which leaves room for the terminating zero from the
  // initialisation above.
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return FdHandle();
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  FdHandle fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return fd;
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // Closing the socket may change errno, and callers report the reason connect gave.
    const int saved = errno;
    fd.reset();
    errno = saved;
  }
  return fd;
}

bool SendAll(int fd, std::string_view text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!text.empty()) {
    // MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE could end the
    // process.
    const ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      text.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    pollfd p{fd, POLLOUT, 0};
    const int wait = remainingMs(deadline);
    if (wait == 0 || ::poll(&p, 1, wait) <= 0) return false;
  }
  return true;
}

std::optional<std::string> ReadLine(int fd, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string line;
  for (;;) {
    char c;
    const ssize_t n = ::recv(fd, &c, 1, MSG_DONTWAIT);
    if (n == 1) {
      if (c == '\n') return line;
      // A line of exactly kMaxLine bytes still passes if its '\n' comes next; one more byte
      // refuses it.
      if (line.size() >= kMaxLine) return std::nullopt;
      line += c;
      continue;
    }
    if (n == 0) return std::nullopt;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    const int wait = remainingMs(deadline);
    if (wait == 0 || ::poll(&p, 1, wait) <= 0) return std::nullopt;
  }
}

}  // namespace usb::sim
