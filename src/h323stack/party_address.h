// h323stack/party_address.h - The party texts of placing and forwarding calls: "[alias@]host[:port]",
// where the host may carry a transport prefix ("ip$10.0.0.5").
#pragma once

#include "platform/tcp_socket.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace h323 {

inline constexpr uint16_t kDefaultSignalPort = 1720;

struct PartyAddress {
  std::string alias;
  std::string host;
  uint16_t port = kDefaultSignalPort;
  /// The host as an address when it is dotted text.
  std::optional<platform::SocketAddress> address;

  /// Nullopt for an empty host, "*", a bad port or a transport prefix other than "ip$".
  static std::optional<PartyAddress> parse(std::string_view text, uint16_t defaultPort = kDefaultSignalPort);
  /// "ip$host:port".
  std::string transportText() const;
};

/// True for a non-empty text of "0123456789*#" only (sent as dialedDigits and Q.931 called number).
bool isDialString(std::string_view text);

}  // namespace h323
