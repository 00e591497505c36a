/*
 * Converts between plain C++ values and the AsnValue nodes of H.225.0 structures. The setters fill
 * the node they are given, selecting the alternative first where the type is a choice, and cut or
 * replace text that would not fit. The readers check the alternative or the octet count and return
 * std::nullopt instead of a partial value. Nothing is remembered between calls.
 */
#include "h323stack/h225_fields.h"

#include <algorithm>

namespace h323 {

bool isDialledDigits(std::string_view alias) {
  return !alias.empty() &&
         std::all_of(alias.begin(), alias.end(), [](char c) { return kDialledDigitChars.find(c) != std::string_view::npos; });
}

// "1234#" is sent as dialledDigits, while "12 34" and an empty text go out as h323-ID.
void setAlias(AsnValue& aliasAddress, std::string_view text) {
  if (isDialledDigits(text)) {
    aliasAddress.select("dialledDigits").setText(text.substr(0, 128));
    return;
  }
  // The limit is applied to characters, not bytes, so the cut cannot split a UTF-8 sequence.
  std::u32string chars = utf8ToChars(text);
  if (chars.size() > 256) chars.resize(256);
  // A BMPString character has 16 bits, so anything above that becomes one question mark and the
  // length stays the same.
  for (char32_t& c : chars)
    if (c > 0xFFFF) c = U'?';
  // An h323-ID needs at least one character, hence the space for an empty text.
  if (chars.empty()) chars.push_back(U' ');
  aliasAddress.select("h323-ID").setChars(std::move(chars));
}

std::optional<std::string> aliasText(const AsnValue& aliasAddress) {
  for (const char* kind : {"dialledDigits", "h323-ID", "url-ID", "email-ID"})
    if (const AsnValue* v = aliasAddress.alternative(kind)) return v->text();
  return std::nullopt;
}

void setIpEndpoint(AsnValue& transportAddress, const IpEndpoint& endpoint) {
  AsnValue& ip = transportAddress.select("ipAddress");
  ip.field("ip").setOctets(std::vector<uint8_t>(endpoint.ip.begin(), endpoint.ip.end()));
  ip.field("port").setInteger(endpoint.port);
}

std::optional<IpEndpoint> ipEndpoint(const AsnValue& transportAddress) {
  const AsnValue* ip = transportAddress.alternative("ipAddress");
  if (!ip) return std::nullopt;
  const AsnValue* address = ip->find("ip");
  const AsnValue* port = ip->find("port");
  // The copy below writes into a four-byte array, so any other length has to be refused first.
  if (!address || !port || address->octets().size() != 4) return std::nullopt;
  IpEndpoint out;
  std::copy(address->octets().begin(), address->octets().end(), out.ip.begin());
  out.port = static_cast<uint16_t>(port->integer());
  return out;
}

void setNonStandardByOid(AsnValue& parameter, std::string_view oid, std::vector<uint8_t> data) {
  parameter.field("nonStandardIdentifier").select("object").setOidText(oid);
  parameter.field("data").setOctets(std::move(data));
}

void setNonStandardByH221(AsnValue& parameter, uint8_t country, uint8_t extension, uint16_t manufacturer,
                          std::vector<uint8_t> data) {
  AsnValue& h221 = parameter.field("nonStandardIdentifier").select("h221NonStandard");
  h221.field("t35CountryCode").setInteger(country);
  h221.field("t35Extension").setInteger(extension);
  h221.field("manufacturerCode").setInteger(manufacturer);
  parameter.field("data").setOctets(std::move(data));
}

void setVendor(AsnValue& vendorIdentifier, const VendorIdentity& identity) {
  AsnValue& vendor = vendorIdentifier.field("vendor");
  vendor.field("t35CountryCode").setInteger(identity.t35CountryCode);
  vendor.field("t35Extension").setInteger(identity.t35Extension);
  vendor.field("manufacturerCode").setInteger(identity.manufacturerCode);
  constexpr size_t kMaxOctets = 256;
  if (!identity.productId.empty())
    vendorIdentifier.field("productId").setOctets(std::string_view(identity.productId).substr(0, kMaxOctets));
  if (!identity.versionId.empty())
    vendorIdentifier.field("versionId").setOctets(std::string_view(identity.versionId).substr(0, kMaxOctets));
}

void setGuid(AsnValue& octets, const Guid& guid) {
  octets.setOctets(std::vector<uint8_t>(guid.begin(), guid.end()));
}

std::optional<Guid> guidOf(const AsnValue& octets) {
  // Guid holds exactly 16 bytes; a longer octet string would be copied past its end.
  if (octets.octets().size() != 16) return std::nullopt;
  Guid g;
  std::copy(octets.octets().begin(), octets.octets().end(), g.begin());
  return g;
}

}  // namespace h323
