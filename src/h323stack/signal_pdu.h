// h323stack/signal_pdu.h - An H.225.0 call signalling message: a Q.931 message whose user-user element
// carries the PER-encoded H323-UserInformation.
//
//   SignalPdu setup = SignalPdu::build(Q931::MsgType::Setup, callReference, false);
//   AsnValue& body = setup.body();                          // the Setup-UUIE
//   setAlias(body.field("destinationAddress").append(), "11*radio control#st1");
//   body.field("conferenceGoal").select("invite");
//   std::vector<uint8_t> wire;
//   if (setup.encode(wire)) send(tpktFrame(wire));
//
// Decoding accepts a Q.931 message without a user-user element (hasUserInformation() is then false)
// and rejects one whose user-user element is not a valid H323-UserInformation.
#pragma once

#include "h323stack/asn_value.h"
#include "h323stack/q931.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace h323 {

class SignalPdu {
public:
  SignalPdu();

  /// A message of the given Q.931 type with the matching H323-UU-PDU body chosen (Setup -> setup,
  /// Release Complete -> releaseComplete, Status Enquiry -> statusInquiry ...; empty for a type without a
  /// body) and every mandatory field filled: protocolIdentifier kH225ProtocolId, h245Tunnelling FALSE,
  /// Setup conferenceGoal create and callType pointToPoint, GUIDs all zero (the caller sets the real
  /// conference and call identifiers).
  static SignalPdu build(Q931::MsgType type, uint16_t callReference, bool fromDestination);

  Q931& q931() { return m_q931; }
  const Q931& q931() const { return m_q931; }
  /// The H323-UserInformation (h225::H323_UserInformation).
  AsnValue& userInformation() { return m_uuie; }
  const AsnValue& userInformation() const { return m_uuie; }
  /// The h323-uu-pdu component (created when absent); findUuPdu() gives nullptr instead.
  AsnValue& uuPdu() { return m_uuie.field("h323-uu-pdu"); }
  const AsnValue* findUuPdu() const { return m_uuie.find("h323-uu-pdu"); }
  /// The chosen message body ("setup", "connect" ... or "" when none).
  std::string_view bodyName() const;
  /// The chosen body value; selects `bodyName()` again, so it must not be called on a PDU without body.
  AsnValue& body();
  /// The body if it is the named one, else nullptr.
  const AsnValue* body(std::string_view name) const;
  bool hasUserInformation() const { return m_hasUuie; }

  /// Encodes the user information into the user-user element and returns the whole Q.931 message
  /// (without TPKT header). False with `error` set when the user information breaks its type.
  bool encode(std::vector<uint8_t>& out, std::string* error = nullptr) const;
  static bool decode(std::span<const uint8_t> data, SignalPdu& out, std::string* error = nullptr);

private:
  Q931 m_q931;
  AsnValue m_uuie;
  bool m_hasUuie = true;
};

/// The H323-UU-PDU body alternative that goes with a Q.931 message type, or "" when there is none.
std::string_view uuieBodyFor(Q931::MsgType type);

}  // namespace h323
