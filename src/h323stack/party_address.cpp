/*
 * Splits a party text into alias, transport prefix, port and host by cutting pieces off one
 * shrinking view. The alias goes first, so it may itself hold '@', '$' or ':' without upsetting
 * the later steps. What is left at the end is the host.
 */
#include "h323stack/party_address.h"

#include <charconv>

namespace h323 {

bool isDialString(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789*#") == std::string_view::npos;
}

std::optional<PartyAddress> PartyAddress::parse(std::string_view text, uint16_t defaultPort) {
  PartyAddress party;
  party.port = defaultPort;
  std::string_view rest = text;
  if (auto at = rest.rfind('@'); at != std::string_view::npos) {
    party.alias = std::string(rest.substr(0, at));
    rest = rest.substr(at + 1);
  }
  if (auto dollar = rest.find('$'); dollar != std::string_view::npos) {
    if (rest.substr(0, dollar) != "ip") return std::nullopt;
    rest = rest.substr(dollar + 1);
  }
  // The whole port text must be a number from 1 to 65535: "1720x", "0" and a bare trailing colon
  // all fail the parse instead of falling back to defaultPort.
  if (auto colon = rest.rfind(':'); colon != std::string_view::npos) {
    std::string_view portText = rest.substr(colon + 1);
    unsigned value = 0;
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
    if (portText.empty() || ec != std::errc() || end != portText.data() + portText.size() || value == 0 || value > 65535)
      return std::nullopt;
    party.port = static_cast<uint16_t>(value);
    rest = rest.substr(0, colon);
  }
  if (rest.empty() || rest == "*") return std::nullopt;
  party.host = std::string(rest);
  party.address = platform::SocketAddress::parse(party.host, party.port);
  return party;
}

std::string PartyAddress::transportText() const { return "ip$" + host + ':' + std::to_string(port); }

}  // namespace h323
