// h323stack/pdu_fields.h - Reading and writing the H.225.0 fields of a call-signalling message that the
// connection needs: body components, transport addresses, tunnelled H.245 and alias lists.
#pragma once

#include "h323stack/h245_message.h"
#include "h323stack/signal_pdu.h"
#include "platform/socket_address.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace h323 {

/// A component of the message body, when the body has such a component and it is present.
const AsnValue* bodyField(const SignalPdu& pdu, std::string_view name);
/// The component of the body to write, or nullptr when the body has no such component.
AsnValue* bodyFieldToSet(SignalPdu& pdu, std::string_view name);

std::optional<TransportAddress> transportField(const SignalPdu& pdu, std::string_view name);
void setTransportField(SignalPdu& pdu, std::string_view name, const TransportAddress& address);
void setTransportValue(AsnValue& value, const TransportAddress& address);

/// The h245Tunnelling flag of the message.
bool tunnellingFlag(const SignalPdu& pdu);
/// H.245 messages the message carries: those of h245Control and, in a Setup, of parallelH245Control.
std::vector<Octets> tunnelledControl(const SignalPdu& pdu);

/// Aliases of a SEQUENCE OF AliasAddress with the kind of each ("dialledDigits", "h323-ID" ...).
std::vector<std::pair<std::string, std::string>> aliasList(const AsnValue* list);

/// "ip$host:port".
inline std::string transportText(const platform::SocketAddress& address) { return "ip$" + address.text(); }

}  // namespace h323
