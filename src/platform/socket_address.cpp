/*
 * Converts IPv4 endpoints between text, resolver results and sockaddr_in. Address and port are
 * held in host byte order and swapped where they meet the socket structures. parse() never looks a
 * name up; resolve() tries it first and calls the blocking resolver only for text it rejects.
 */
#include "platform/socket_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <charconv>
#include <cstring>

namespace platform {

std::optional<SocketAddress> SocketAddress::parse(std::string_view text, uint16_t defaultPort) {
  std::string_view host = text;
  uint16_t port = defaultPort;
  if (auto colon = text.find(':'); colon != std::string_view::npos) {
    host = text.substr(0, colon);
    std::string_view portText = text.substr(colon + 1);
    unsigned value = 0;
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
    // The whole port text must be digits: "80x" stops early at the x, an empty port after the
    // colon has no number, and 65536 is out of range.
    if (ec != std::errc() || end != portText.data() + portText.size() || portText.empty() || value > 65535)
      return std::nullopt;
    port = static_cast<uint16_t>(value);
  }
  if (host.empty() || host.size() > 15) return std::nullopt;
  char buffer[16] = {};
  std::memcpy(buffer, host.data(), host.size());
  in_addr addr{};
  if (::inet_pton(AF_INET, buffer, &addr) != 1) return std::nullopt;
  return SocketAddress{ntohl(addr.s_addr), port};
}

std::optional<SocketAddress> SocketAddress::resolve(std::string_view host, uint16_t port) {
  if (auto dotted = parse(host, port)) return dotted;
  // Text with a colon was already refused by parse() and is not tried as a host name.
  if (host.empty() || host.find(':') != std::string_view::npos) return std::nullopt;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  std::string name(host);
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &result) != 0 || result == nullptr) return std::nullopt;
  // The first result is copied out before the list is freed. The hints ask for AF_INET, so the
  // cast holds; no service was named, so the port is filled in afterwards.
  SocketAddress address = fromSockaddr(*reinterpret_cast<const sockaddr_in*>(result->ai_addr));
  ::freeaddrinfo(result);
  address.port = port;
  return address;
}

SocketAddress SocketAddress::fromSockaddr(const sockaddr_in& sa) {
  return SocketAddress{ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
}

sockaddr_in SocketAddress::toSockaddr() const {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(ip);
  sa.sin_port = htons(port);
  return sa;
}

std::string SocketAddress::hostText() const {
  // The highest byte comes first: 0xC0A80001 gives 192.168.0.1.
  return std::to_string(ip >> 24) + '.' + std::to_string((ip >> 16) & 0xFF) + '.' +
         std::to_string((ip >> 8) & 0xFF) + '.' + std::to_string(ip & 0xFF);
}

std::string SocketAddress::text() const { return hostText() + ':' + std::to_string(port); }

}  // namespace platform
