// h323stack/h225_fields.h - Typed helpers for the H.225.0 structures the call layer reads and writes:
// alias addresses, IPv4 transport addresses, non-standard parameters, vendor identifiers, GUIDs and
// protocol identifiers. They work on AsnValue nodes of the matching h225:: types, wherever those sit in a message.
#pragma once

#include "h323stack/asn_value.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace h323 {

/// protocolIdentifier of the H.225.0 messages we send (H.225.0 version 4).
inline constexpr std::string_view kH225ProtocolId = "0.0.8.2250.0.4";
/// protocolIdentifier of the H.245 messages we send (H.245 version 7).
inline constexpr std::string_view kH245ProtocolId = "0.0.8.245.0.7";

/// Characters of an alias that is sent as dialledDigits (and as the Q.931 called party number).
inline constexpr std::string_view kDialledDigitChars = "0123456789*#";

struct IpEndpoint {
  std::array<uint8_t, 4> ip{};
  uint16_t port = 0;
  bool operator==(const IpEndpoint&) const = default;
};

using Guid = std::array<uint8_t, 16>;

/// The maker and product an endpoint names itself by. The T.35 codes stay 0 for a maker without an
/// assigned code; an empty product or version is not sent.
struct VendorIdentity {
  uint8_t t35CountryCode = 0;
  uint8_t t35Extension = 0;
  uint16_t manufacturerCode = 0;
  std::string productId;
  std::string versionId;
  bool operator==(const VendorIdentity&) const = default;
};

/// True when every character of `alias` is one of kDialledDigitChars (and it is not empty).
bool isDialledDigits(std::string_view alias);

/// Sets an AliasAddress: dialledDigits when the text consists of dialled-digit characters, else h323-ID
/// (a BMPString, so any text of the Basic Multilingual Plane; longer texts are cut at 256 characters).
void setAlias(AsnValue& aliasAddress, std::string_view text);
/// The text of a dialledDigits, h323-ID, url-ID or email-ID alias; std::nullopt for other kinds.
std::optional<std::string> aliasText(const AsnValue& aliasAddress);

/// Sets a TransportAddress to ipAddress {ip, port}.
void setIpEndpoint(AsnValue& transportAddress, const IpEndpoint& endpoint);
/// The ipAddress of a TransportAddress, std::nullopt for other address kinds.
std::optional<IpEndpoint> ipEndpoint(const AsnValue& transportAddress);

/// Sets a NonStandardParameter identified by an object identifier ("1.2.3").
void setNonStandardByOid(AsnValue& parameter, std::string_view oid, std::vector<uint8_t> data);
/// Sets a NonStandardParameter identified by an H.221 country code, extension and manufacturer code.
void setNonStandardByH221(AsnValue& parameter, uint8_t country, uint8_t extension, uint16_t manufacturer,
                          std::vector<uint8_t> data);

/// Sets a VendorIdentifier (texts longer than 256 octets are cut there).
void setVendor(AsnValue& vendorIdentifier, const VendorIdentity& identity);

void setGuid(AsnValue& octets, const Guid& guid);
std::optional<Guid> guidOf(const AsnValue& octets);

}  // namespace h323
