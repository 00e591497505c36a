/*
 * Converts between RAS datagrams and AsnValue trees and reads or fills the few parts callers need.
 * A request starts in makeRas(), gets its remaining fields from the caller and is completed by
 * encodeRas(); a received datagram passes through decodeRas(), after which rasSequenceNumber()
 * gives the number used to match it. Reading goes through find() and alternative(), which yield
 * nullptr for what is absent, whereas field() and select() create what they name.
 */
#include "h323stack/ras_pdu.h"

#include "h323stack/asn_defaults.h"
#include "h323stack/h225_types.h"
#include "h323stack/per_codec.h"

namespace h323 {

bool decodeRas(std::span<const uint8_t> datagram, AsnValue& message, std::string* error) {
  AsnValue decoded;
  if (!perDecode(h225::RasMessage, datagram, decoded, error)) return false;
  // Decoding can succeed on an alternative this type does not name; it is refused here so that
  // callers can count on a chosen body.
  if (decoded.choiceName().empty()) {
    if (error) *error = "RAS message of an unknown kind";
    return false;
  }
  // The output is assigned only on success, so a failed decode leaves the caller's message
  // untouched.
  message = std::move(decoded);
  return true;
}

bool encodeRas(AsnValue& message, std::vector<uint8_t>& datagram, std::string* error) {
  // This changes the caller's message: components it left out stay filled in after the call.
  fillMandatory(message);
  return perEncode(message, datagram, error);
}

AsnValue makeRas(std::string_view alternative, unsigned sequenceNumber) {
  AsnValue message(h225::RasMessage);
  AsnValue& body = message.select(alternative);
  body.field("requestSeqNum").setInteger(sequenceNumber);
  if (body.type()->indexOf("protocolIdentifier") >= 0) body.field("protocolIdentifier").setOidText(kH225ProtocolId);
  return message;
}

AsnValue* rasBody(AsnValue& message) {
  // Selecting the index that is already chosen gives write access to the body; the name test first
  // ensures that something is chosen.
  return message.choiceName().empty() ? nullptr : &message.selectIndex(static_cast<size_t>(message.choiceIndex()));
}

const AsnValue* rasBody(const AsnValue& message) { return message.choiceName().empty() ? nullptr : message.chosen(); }

std::optional<unsigned> rasSequenceNumber(const AsnValue& message) {
  const AsnValue* body = rasBody(message);
  // The kind is tested before the field lookup, since only a SEQUENCE can hold requestSeqNum.
  if (!body || body->type()->kind != AsnKind::Sequence || body->type()->indexOf("requestSeqNum") < 0) return std::nullopt;
  const AsnValue* number = body->find("requestSeqNum");
  if (!number) return std::nullopt;
  return static_cast<unsigned>(number->integer());
}

std::vector<CreditNotice> creditNotices(const AsnValue* serviceControl) {
  std::vector<CreditNotice> notices;
  if (!serviceControl) return notices;
  for (const AsnValue& session : serviceControl->elements()) {
    const AsnValue* reason = session.find("reason");
    if (reason && reason->is("close")) continue;
    const AsnValue* contents = session.find("contents");
    const AsnValue* credit = contents ? contents->alternative("callCreditServiceControl") : nullptr;
    const AsnValue* amount = credit ? credit->find("amountString") : nullptr;
    if (!amount) continue;
    const AsnValue* mode = credit->find("billingMode");
    // A missing billingMode counts as a credit: an amount of "5.00" without a mode gives {"5.00",
    // false}.
    notices.push_back({amount->text(), mode && mode->is("debit")});
  }
  return notices;
}

void setTerminalType(AsnValue& endpointType, bool mc, const VendorIdentity& vendor) {
  if (vendor != VendorIdentity{}) setVendor(endpointType.field("vendor"), vendor);
  // Calling field() is enough to make the terminal component present, which is what marks the
  // endpoint as a terminal.
  endpointType.field("terminal");
  endpointType.field("mc").setBoolean(mc);
  endpointType.field("undefinedNode").setBoolean(false);
}

}  // namespace h323
