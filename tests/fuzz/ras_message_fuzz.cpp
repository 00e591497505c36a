// Fuzz target of the RAS decoder and of what the endpoint reads from a decoded message: its sequence
// number, the call-credit notices, the transport addresses, aliases and identifiers of answers and of the
// gatekeeper's own requests. Whatever decodes must encode again, as decoded and with its mandatory
// components filled, and the value as decoded must decode again to the same encoding.
#include "h323stack/h225_fields.h"
#include "h323stack/per_codec.h"
#include "h323stack/ras_pdu.h"
#include "quiet_trace.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

/// The named component when the message's type has one and it is present.
const h323::AsnValue* component(const h323::AsnValue& body, const char* name) {
  return body.type()->indexOf(name) >= 0 ? body.find(name) : nullptr;
}

void readAnswer(const h323::AsnValue& body) {
  for (const char* transport : {"rasAddress", "destCallSignalAddress", "replyAddress"})
    if (const h323::AsnValue* address = component(body, transport); address && address->type()->kind == h323::AsnKind::Choice)
      (void)h323::ipEndpoint(*address);
  for (const char* list : {"callSignalAddress", "terminalAlias", "destinationInfo"})
    if (const h323::AsnValue* values = component(body, list))
      for (const h323::AsnValue& value : values->elements())
        if (value.type()->kind == h323::AsnKind::Choice) {
          (void)h323::ipEndpoint(value);
          (void)h323::aliasText(value);
        }
  for (const char* text : {"gatekeeperIdentifier", "endpointIdentifier"})
    if (const h323::AsnValue* id = component(body, text)) (void)id->text();
  if (const h323::AsnValue* reason = component(body, "rejectReason")) (void)reason->choiceName();
  (void)h323::creditNotices(component(body, "serviceControl"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::quietTrace();
  const std::span<const std::uint8_t> input(data, size);
  h323::AsnValue message;
  if (!h323::decodeRas(input, message)) return 0;
  (void)h323::rasSequenceNumber(message);
  if (const h323::AsnValue* body = h323::rasBody(message); body && body->type()->kind == h323::AsnKind::Sequence)
    readAnswer(*body);

  // The stack's encoder, which fills the mandatory components a message of our own may leave out, takes
  // whatever decodes.
  std::vector<std::uint8_t> filled;
  h323::AsnValue copy = message;
  if (!h323::encodeRas(copy, filled)) std::abort();

  // The value as decoded encodes and decodes to the same encoding. Each input octet pays for a bounded amount
  // of decoded values, and the encoding leaves out the unknown extensions and trailing octets the decoder
  // skipped: it gets the input's length back as trailing zeros.
  std::vector<std::uint8_t> first, second;
  if (!h323::perEncode(message, first)) std::abort();
  std::vector<std::uint8_t> padded = first;
  padded.resize(std::max(first.size(), input.size()));
  h323::AsnValue again;
  if (!h323::decodeRas(padded, again) || !h323::perEncode(again, second) || first != second) std::abort();
  return 0;
}
