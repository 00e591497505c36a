// platform/socket_address.h - An IPv4 address and port, parsed from dotted text or resolved from a name.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

/// An IPv4 address and port.
struct SocketAddress {
  uint32_t ip = 0;  ///< host byte order
  uint16_t port = 0;

  /// "a.b.c.d" or "a.b.c.d:port" (the port defaults to `defaultPort`); nullopt for anything else.
  static std::optional<SocketAddress> parse(std::string_view text, uint16_t defaultPort = 0);
  /// Parses dotted text first, then asks the resolver (blocking) for an IPv4 address of the name.
  static std::optional<SocketAddress> resolve(std::string_view host, uint16_t port);
  static SocketAddress fromSockaddr(const sockaddr_in& sa);
  sockaddr_in toSockaddr() const;

  std::string hostText() const;            ///< "a.b.c.d"
  std::string text() const;                ///< "a.b.c.d:port"
  bool isAny() const { return ip == 0; }
  bool operator==(const SocketAddress&) const = default;
};

}  // namespace platform
