// h323stack/ras_pdu.h - H.225.0 RAS messages: encoding and decoding a datagram, building the requests an
// endpoint sends, and reading what the gatekeeper's answers carry (reject reasons, call-credit notices).
//
// Every RAS message is one RasMessage value in one UDP datagram. Requests carry a sequence number that the
// answer repeats; requestSeqNum sits in every message type, which is how replies are matched.
#pragma once

#include "h323stack/asn_value.h"
#include "h323stack/h225_fields.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace h323 {

/// UDP port of gatekeeper discovery and of a gatekeeper's RAS channel.
inline constexpr uint16_t kRasDiscoveryPort = 1718;
inline constexpr uint16_t kRasPort = 1719;
/// The multicast group gatekeepers listen on for discovery requests.
inline constexpr std::string_view kRasDiscoveryGroup = "224.0.1.41";

/// Decodes one datagram as a RasMessage. False (with a reason) for anything that is not one, or for a
/// message whose chosen alternative we do not know.
bool decodeRas(std::span<const uint8_t> datagram, AsnValue& message, std::string* error = nullptr);
/// Fills what the message leaves out of its mandatory components and encodes it.
bool encodeRas(AsnValue& message, std::vector<uint8_t>& datagram, std::string* error = nullptr);

/// A RasMessage with `alternative` chosen, its requestSeqNum set and, where the type has one, its
/// protocolIdentifier set to ours. Returns the message; `body(message)` reaches the alternative.
AsnValue makeRas(std::string_view alternative, unsigned sequenceNumber);
/// The chosen alternative of a RasMessage (nullptr when none is chosen).
AsnValue* rasBody(AsnValue& message);
const AsnValue* rasBody(const AsnValue& message);
/// The requestSeqNum of a message; nullopt when the alternative has none (an unknown extension).
std::optional<unsigned> rasSequenceNumber(const AsnValue& message);

/// A gatekeeper's call-credit notice: the amount to show and whether it is a debit (else a credit).
struct CreditNotice {
  std::string amount;
  bool debit = false;
};
/// The call-credit notices of a SEQUENCE OF ServiceControlSession (nullptr: none); sessions that close or
/// carry another kind of service, and notices without an amount, give nothing.
std::vector<CreditNotice> creditNotices(const AsnValue* serviceControl);

/// Sets an EndpointType of a terminal (with the mc flag), naming `vendor` unless it is all defaults.
void setTerminalType(AsnValue& endpointType, bool mc, const VendorIdentity& vendor);

}  // namespace h323
