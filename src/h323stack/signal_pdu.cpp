/*
 * Joins a Q.931 message and its H323-UserInformation into one value and takes them apart again.
 * While a SignalPdu is in memory the user information lives only in m_uuie: decode() moves it out
 * of the Q.931 elements, and encode() puts it back into a copy. build() prepares a message that
 * already has its mandatory fields, which the caller then completes through body() and uuPdu().
 */
#include "h323stack/signal_pdu.h"

#include "h323stack/asn_defaults.h"
#include "h323stack/h225_fields.h"
#include "h323stack/h225_types.h"
#include "h323stack/per_codec.h"

#include <algorithm>

namespace h323 {

std::string_view uuieBodyFor(Q931::MsgType type) {
  switch (type) {
    case Q931::MsgType::Setup: return "setup";
    case Q931::MsgType::CallProceeding: return "callProceeding";
    case Q931::MsgType::Connect: return "connect";
    case Q931::MsgType::Alerting: return "alerting";
    case Q931::MsgType::Information: return "information";
    case Q931::MsgType::ReleaseComplete: return "releaseComplete";
    case Q931::MsgType::Facility: return "facility";
    case Q931::MsgType::Progress: return "progress";
    case Q931::MsgType::Status: return "status";
    case Q931::MsgType::StatusEnquiry: return "statusInquiry";
    case Q931::MsgType::SetupAcknowledge: return "setupAcknowledge";
    case Q931::MsgType::Notify: return "notify";
    case Q931::MsgType::ConnectAcknowledge: return "";
  }
  // Reached for a value outside the enumerators, which an enum with a fixed underlying type can
  // hold.
  return "";
}

SignalPdu::SignalPdu() : m_uuie(h225::H323_UserInformation) {}

SignalPdu SignalPdu::build(Q931::MsgType type, uint16_t callReference, bool fromDestination) {
  SignalPdu pdu;
  pdu.m_q931 = Q931(type, callReference, fromDestination);
  AsnValue& uu = pdu.uuPdu();
  std::string_view name = uuieBodyFor(type);
  // A type without a body of its own, such as ConnectAcknowledge, still needs a choice here, so it
  // gets the "empty" alternative.
  AsnValue& body = uu.field("h323-message-body").select(name.empty() ? "empty" : name);
  // The kind is checked first because the chosen alternative need not be a SEQUENCE with named
  // fields.
  if (body.type()->kind == AsnKind::Sequence && body.type()->indexOf("protocolIdentifier") >= 0)
    body.field("protocolIdentifier").setOidText(kH225ProtocolId);
  if (type == Q931::MsgType::Setup) pdu.m_q931.setBearerCapability();
  uu.field("h245Tunnelling").setBoolean(false);
  // Runs last, so that it only supplies what the lines above have not set.
  fillMandatory(pdu.m_uuie);
  return pdu;
}

std::string_view SignalPdu::bodyName() const {
  const AsnValue* uu = findUuPdu();
  const AsnValue* b = uu ? uu->find("h323-message-body") : nullptr;
  return b ? b->choiceName() : std::string_view();
}

AsnValue& SignalPdu::body() {
  AsnValue& b = uuPdu().field("h323-message-body");
  // choiceIndex() is negative when nothing is chosen; the clamp then selects alternative 0, so
  // such a call changes the message instead of just reading it.
  return b.selectIndex(static_cast<size_t>(std::max(b.choiceIndex(), 0)));
}

const AsnValue* SignalPdu::body(std::string_view name) const {
  const AsnValue* uu = findUuPdu();
  const AsnValue* b = uu ? uu->find("h323-message-body") : nullptr;
  return b ? b->alternative(name) : nullptr;
}

bool SignalPdu::encode(std::vector<uint8_t>& out, std::string* error) const {
  // The element is added to a copy, which keeps this method const and m_q931 free of a second,
  // soon outdated encoding.
  Q931 q931 = m_q931;
  // Only decode() clears this flag, so a message received without user information is encoded
  // without it again.
  if (m_hasUuie) {
    std::vector<uint8_t> uuie;
    if (!perEncode(m_uuie, uuie, error)) return false;
    q931.setUserUser(std::move(uuie));
  }
  out = q931.encode();
  return true;
}

bool SignalPdu::decode(std::span<const uint8_t> data, SignalPdu& out, std::string* error) {
  // Everything is parsed into a local value; `out` is replaced only once both layers have decoded.
  SignalPdu pdu;
  if (!Q931::decode(data, pdu.m_q931, error)) return false;
  auto uuie = pdu.m_q931.userUser();
  pdu.m_hasUuie = uuie.has_value();
  if (uuie) {
    std::string why;
    if (!perDecode(h225::H323_UserInformation, *uuie, pdu.m_uuie, &why)) {
      if (error) *error = "H323-UserInformation: " + why;
      return false;
    }
  }
  // From here on m_uuie is the one source of the user information, and later changes to it reach
  // the wire through encode().
  pdu.m_q931.remove(Q931::kUserUserIe);
  out = std::move(pdu);
  return true;
}

}  // namespace h323
