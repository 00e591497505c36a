/*
 * Gives H.245 values their text: a capability's name, and a fixed label for each message kind,
 * which the session puts in its traces.
 */
#include "h323stack/h245_message.h"

namespace h323 {

std::string AudioCapability::name() const {
  // Whatever is not A-law is named mu-law, so a further codec needs its own case here and in
  // payloadType().
  return codec == AudioCodec::G711Alaw64k ? "G.711-ALaw-64k{sw}" : "G.711-uLaw-64k{sw}";
}

const char* H245Message::kindName() const {
  // Without a default label, compilers that check enum switches can point out a kind added without
  // a name. The results are string literals, so callers need not free or copy them.
  switch (kind) {
    case Kind::MasterSlaveDetermination: return "MasterSlaveDetermination";
    case Kind::MasterSlaveDeterminationAck: return "MasterSlaveDeterminationAck";
    case Kind::MasterSlaveDeterminationReject: return "MasterSlaveDeterminationReject";
    case Kind::MasterSlaveDeterminationRelease: return "MasterSlaveDeterminationRelease";
    case Kind::TerminalCapabilitySet: return "TerminalCapabilitySet";
    case Kind::TerminalCapabilitySetAck: return "TerminalCapabilitySetAck";
    case Kind::TerminalCapabilitySetReject: return "TerminalCapabilitySetReject";
    case Kind::OpenLogicalChannel: return "OpenLogicalChannel";
    case Kind::OpenLogicalChannelAck: return "OpenLogicalChannelAck";
    case Kind::OpenLogicalChannelReject: return "OpenLogicalChannelReject";
    case Kind::CloseLogicalChannel: return "CloseLogicalChannel";
    case Kind::CloseLogicalChannelAck: return "CloseLogicalChannelAck";
    case Kind::RoundTripDelayRequest: return "RoundTripDelayRequest";
    case Kind::RoundTripDelayResponse: return "RoundTripDelayResponse";
    // Both user input kinds are one H.245 message, told apart by the variant in parentheses.
    case Kind::UserInputAlphanumeric: return "UserInputIndication(alphanumeric)";
    case Kind::UserInputSignal: return "UserInputIndication(signal)";
    case Kind::EndSessionCommand: return "EndSessionCommand";
    case Kind::FunctionNotUnderstood: return "FunctionNotUnderstood";
    case Kind::Other: return "Other";
  }
  // Reached only when kind holds a value outside the enumerators.
  return "Other";
}

}  // namespace h323
