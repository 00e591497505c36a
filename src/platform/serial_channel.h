// platform/serial_channel.h - A serial port opened with its line settings; raw 8-bit I/O and the DTR and
// RTS modem lines.
#pragma once

#include "platform/unique_fd.h"

#include <cstddef>
#include <span>
#include <string>

namespace platform {

/// Line settings as the configuration names them: parity 0 default (none), 1 none, 2 even, 3 odd,
/// 4 mark, 5 space; stop bits 1 or 2; data bits 5 to 8.
struct SerialSettings {
  std::string port;
  int speed = 9600;
  int dataBits = 8;
  int parity = 0;
  int stopBits = 1;
};

class SerialChannel {
public:
  /// Opens `settings.port` in raw mode with those settings. False, with a reason, when the port cannot
  /// be opened or does not take the settings; the settings are kept in both cases.
  bool open(const SerialSettings& settings, std::string& error);
  void close() { m_fd.reset(); }
  bool isOpen() const { return m_fd.valid(); }
  const SerialSettings& settings() const { return m_settings; }

  /// False when the port is closed or the line cannot be set.
  bool setDtr(bool on);
  bool setRts(bool on);
  /// Writes all of `data`; false on any error.
  bool write(std::span<const std::byte> data);

private:
  bool setModemLine(int line, bool on);

  SerialSettings m_settings;
  UniqueFd m_fd;
};

}  // namespace platform
