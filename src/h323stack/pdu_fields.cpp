/*
 * Reads and writes fields of a signalling message through its generic ASN.1 tree. Lookups in the
 * body first check that it is a SEQUENCE whose type has the named component, so one call serves
 * different message kinds: where the field does not exist, a reader returns nothing and a setter
 * does nothing. Addresses are converted between a 32-bit number and four octets on the way.
 */
#include "h323stack/pdu_fields.h"

#include "h323stack/h225_fields.h"

namespace h323 {

namespace {

// The top byte becomes the first octet: 0x0A000005 gives 10, 0, 0, 5. fromIp reverses this.
IpEndpoint toIp(const TransportAddress& address) {
  const uint32_t ip = address.ip;
  return IpEndpoint{{static_cast<uint8_t>(ip >> 24), static_cast<uint8_t>(ip >> 16), static_cast<uint8_t>(ip >> 8),
                     static_cast<uint8_t>(ip)},
                    address.port};
}

TransportAddress fromIp(const IpEndpoint& endpoint) {
  const auto& b = endpoint.ip;
  return {(uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3], endpoint.port};
}

void appendOctets(const AsnValue* list, std::vector<Octets>& out) {
  if (list)
    for (const AsnValue& v : list->elements()) out.push_back(v.octetCopy());
}

}  // namespace

const AsnValue* bodyField(const SignalPdu& pdu, std::string_view name) {
  const AsnValue* body = pdu.body(pdu.bodyName());
  if (!body || body->type()->kind != AsnKind::Sequence || body->type()->indexOf(name) < 0) return nullptr;
  return body->find(name);
}

AsnValue* bodyFieldToSet(SignalPdu& pdu, std::string_view name) {
  if (pdu.bodyName().empty()) return nullptr;
  AsnValue& body = pdu.body();
  if (body.type()->kind != AsnKind::Sequence || body.type()->indexOf(name) < 0) return nullptr;
  return &body.field(name);
}

std::optional<TransportAddress> transportField(const SignalPdu& pdu, std::string_view name) {
  const AsnValue* v = bodyField(pdu, name);
  auto ip = v ? ipEndpoint(*v) : std::nullopt;
  if (!ip) return std::nullopt;
  return fromIp(*ip);
}

void setTransportValue(AsnValue& value, const TransportAddress& address) { setIpEndpoint(value, toIp(address)); }

void setTransportField(SignalPdu& pdu, std::string_view name, const TransportAddress& address) {
  if (AsnValue* v = bodyFieldToSet(pdu, name)) setTransportValue(*v, address);
}

bool tunnellingFlag(const SignalPdu& pdu) {
  const AsnValue* uu = pdu.findUuPdu();
  const AsnValue* flag = uu ? uu->find("h245Tunnelling") : nullptr;
  // A message without the flag, or without the part that holds it, counts as not tunnelling.
  return flag && flag->boolean();
}

std::vector<Octets> tunnelledControl(const SignalPdu& pdu) {
  std::vector<Octets> items;
  const AsnValue* uu = pdu.findUuPdu();
  if (!uu) return items;
  // Adds nothing when the body type has no such component. Its messages come ahead of those in
  // h245Control, and the result keeps that order.
  appendOctets(bodyField(pdu, "parallelH245Control"), items);
  appendOctets(uu->find("h245Control"), items);
  return items;
}

std::vector<std::pair<std::string, std::string>> aliasList(const AsnValue* list) {
  std::vector<std::pair<std::string, std::string>> aliases;
  if (!list) return aliases;
  // An alias with no text form or an empty text is left out, so the result can be shorter than the
  // list.
  for (const AsnValue& alias : list->elements())
    if (auto text = aliasText(alias); text && !text->empty()) aliases.emplace_back(std::string(alias.choiceName()), *text);
  return aliases;
}

}  // namespace h323
