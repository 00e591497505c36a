// usb/sim_link.h - The line protocol between the simulated driver and usbsim on its UNIX socket.
//
// A client connects and sends one request line; fields are separated by tabs, lines end in '\n':
//   "LIST"                      -> one "DEV\t<device id, 8 hex digits>\t<serial>\t<description>" per device, then "END"
//   "OPEN\tINDEX\t<n>"          -> "OK\t<device id>\t<serial>\t<description>" or "ERR\t<reason>"
//   "OPEN\tDESC\t<description>"
// After "OK" the connection carries the device's raw byte stream both ways; usbsim closes it when the device
// is unplugged. A device is open on at most one connection at a time.
#pragma once

#include "usb/fd_handle.h"
#include "usb/usb_driver.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace usb::sim {

inline constexpr std::size_t kMaxLine = 256;
inline constexpr std::size_t kMaxDescription = 63;  // as a device's string descriptor holds
inline constexpr std::size_t kMaxSerial = 15;

/// The socket usbsim serves when none is named: $CORVANE_USBSIM_SOCKET, else $XDG_RUNTIME_DIR/corvane-usbsim.sock,
/// else /tmp/corvane-usbsim-<uid>.sock.
std::string DefaultSocketPath();

/// True when the text can travel in a line field (printable, no tab, within `limit` bytes).
bool IsFieldText(std::string_view text, std::size_t limit);

std::string FormatDevice(std::string_view tag, const UsbDeviceInfo& info);
/// Parses "<tag>\t<id>\t<serial>\t<description>"; nothing when the line is malformed.
std::optional<UsbDeviceInfo> ParseDevice(std::string_view tag, std::string_view line);
std::vector<std::string_view> SplitFields(std::string_view line);

/// Connects to the socket; an invalid handle with errno set on failure.
FdHandle Connect(const std::string& path);
/// Sends the whole text; false on error.
bool SendAll(int fd, std::string_view text, std::chrono::milliseconds timeout);
/// Reads one line (without '\n') byte by byte, so nothing after it is consumed; nothing on time-out, end of
/// stream or a line longer than kMaxLine.
std::optional<std::string> ReadLine(int fd, std::chrono::milliseconds timeout);

}  // namespace usb::sim
