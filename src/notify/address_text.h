// notify/address_text.h - IPv4 addresses in network byte order to and from dotted text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace notify {

std::string AddressText(std::uint32_t networkOrder);
/// The address of a dotted IPv4 text; nothing for any other text.
std::optional<std::uint32_t> ParseAddress(const std::string& text);

}  // namespace notify
