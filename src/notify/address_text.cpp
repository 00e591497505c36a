/*
 * Converts with inet_ntop and inet_pton, which both work on network byte order, so neither
 * direction swaps any bytes.
 */
#include "notify/address_text.h"

#include <arpa/inet.h>

namespace notify {

std::string AddressText(std::uint32_t networkOrder) {
  in_addr addr{};
  addr.s_addr = networkOrder;
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &addr, text, sizeof text);
  return text;
}

std::optional<std::uint32_t> ParseAddress(const std::string& text) {
  in_addr addr{};
  if (::inet_pton(AF_INET, text.c_str(), &addr) != 1) return std::nullopt;
  return addr.s_addr;
}

}  // namespace notify
