// Fuzz target of what a call does with a decoded signalling message, a Setup above all: the caller's and the
// callee's aliases and the party texts made of them, the Q.931 display and party numbers, the call and
// conference identifiers, the signalling and H.245 addresses, the tunnelled H.245 messages and the fast-start
// proposals with the answers made to them. The input is one Q.931 message with its H323-UserInformation.
#include "h323stack/h225_fields.h"
#include "h323stack/h245_codec.h"
#include "h323stack/party_address.h"
#include "h323stack/signal_pdu.h"

#include "quiet_trace.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

namespace {

const h323::AsnValue* bodyField(const h323::SignalPdu& pdu, std::string_view name) {
  const h323::AsnValue* body = pdu.body(pdu.bodyName());
  if (!body || body->type()->kind != h323::AsnKind::Sequence || body->type()->indexOf(name) < 0) return nullptr;
  return body->find(name);
}

// The aliases of a list as the caller's or callee's party: the alias alone, and "alias@host" as the call
// layer dials it back or forwards it.
void readAliases(const h323::AsnValue* list) {
  if (!list) return;
  for (const h323::AsnValue& alias : list->elements()) {
    const auto text = h323::aliasText(alias);
    if (!text) continue;
    h323::isDialledDigits(*text);
    h323::isDialString(*text);
    const auto party = h323::PartyAddress::parse(*text + "@10.0.0.9");
    if (!party || party->alias != *text || party->host != "10.0.0.9") std::abort();
    h323::PartyAddress::parse(*text);
  }
}

void readAddress(const h323::AsnValue* address) {
  if (!address) return;
  if (const auto endpoint = h323::ipEndpoint(*address)) {
    h323::AsnValue copy = *address;
    h323::setIpEndpoint(copy, *endpoint);
    if (h323::ipEndpoint(copy) != endpoint) std::abort();
  }
}

void readFastStart(const h323::AsnValue* list) {
  if (!list) return;
  for (const h323::AsnValue& element : list->elements()) {
    std::string error;
    auto proposal = h323::decodeFastStartChannel(element.octets(), error);
    if (!proposal) continue;
    // The answer carries our own addresses in place of the proposal's.
    proposal->mediaChannel = h323::TransportAddress{0x0A000001, 5000};
    proposal->mediaControlChannel = h323::TransportAddress{0x0A000001, 5001};
    if (h323::encodeFastStartChannel(*proposal).empty()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::quietTrace();
  h323::SignalPdu pdu;
  if (!h323::SignalPdu::decode(std::span(data, size), pdu)) return 0;
  const h323::Q931& q931 = pdu.q931();
  q931.display();
  if (const auto calling = q931.callingPartyNumber()) h323::isDialString(calling->digits);
  if (const auto called = q931.calledPartyNumber()) h323::isDialString(called->digits);

  readAliases(bodyField(pdu, "sourceAddress"));
  readAliases(bodyField(pdu, "destinationAddress"));
  readAliases(bodyField(pdu, "destExtraCallInfo"));
  readAliases(bodyField(pdu, "alternativeAliasAddress"));
  for (const char* name : {"sourceCallSignalAddress", "destCallSignalAddress", "h245Address", "alternativeAddress"})
    readAddress(bodyField(pdu, name));
  if (const h323::AsnValue* id = bodyField(pdu, "callIdentifier"))
    if (const h323::AsnValue* guid = id->find("guid")) h323::guidOf(*guid);
  if (const h323::AsnValue* conference = bodyField(pdu, "conferenceID")) h323::guidOf(*conference);
  readFastStart(bodyField(pdu, "fastStart"));

  if (const h323::AsnValue* uu = pdu.findUuPdu()) {
    if (const h323::AsnValue* control = uu->find("h245Control")) {
      for (const h323::AsnValue& element : control->elements()) {
        std::string error;
        h323::decodeH245(element.octets(), error);
      }
    }
  }
  return 0;
}
