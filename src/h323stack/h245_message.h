// h323stack/h245_message.h - The H.245 messages the stack exchanges, as plain values.
//
// The codec (h245_codec.h) encodes them as MultimediaSystemControlMessage in aligned PER. Only the fields
// of the message's kind are meaningful.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace h323 {

using Octets = std::vector<uint8_t>;

/// An IPv4 transport address (host byte order).
struct TransportAddress {
  uint32_t ip = 0;
  uint16_t port = 0;
  bool operator==(const TransportAddress&) const = default;
};

enum class AudioCodec : uint8_t { G711Alaw64k, G711Ulaw64k };

/// One audio capability: the codec and how many 1 ms frames go in a packet.
struct AudioCapability {
  AudioCodec codec = AudioCodec::G711Alaw64k;
  unsigned framesPerPacket = 10;

  /// "G.711-ALaw-64k{sw}" or "G.711-uLaw-64k{sw}".
  std::string name() const;
  /// RTP payload type: 8 for A-law, 0 for mu-law.
  uint8_t payloadType() const { return codec == AudioCodec::G711Alaw64k ? 8 : 0; }
  bool operator==(const AudioCapability&) const = default;
};

/// The parameters of one logical channel as OpenLogicalChannel and its Ack carry them.
struct LogicalChannelParameters {
  uint16_t number = 0;
  /// The media flows towards the sender of the OpenLogicalChannel (a fast-start receive proposal): the
  /// parameters go in reverseLogicalChannelParameters and the forward data type is nullData.
  bool reverse = false;
  AudioCapability capability;
  uint8_t sessionID = 1;
  std::optional<TransportAddress> mediaChannel;
  std::optional<TransportAddress> mediaControlChannel;
  bool operator==(const LogicalChannelParameters&) const = default;
};

struct H245Message {
  enum class Kind : uint8_t {
    MasterSlaveDetermination,
    MasterSlaveDeterminationAck,
    MasterSlaveDeterminationReject,
    MasterSlaveDeterminationRelease,
    TerminalCapabilitySet,
    TerminalCapabilitySetAck,
    TerminalCapabilitySetReject,
    OpenLogicalChannel,
    OpenLogicalChannelAck,
    OpenLogicalChannelReject,
    CloseLogicalChannel,
    CloseLogicalChannelAck,
    RoundTripDelayRequest,
    RoundTripDelayResponse,
    UserInputAlphanumeric,
    UserInputSignal,
    EndSessionCommand,
    /// Our answer to a request we do not understand; carries that request.
    FunctionNotUnderstood,
    /// A request, response, command or indication the stack does not handle.
    Other,
  };

  Kind kind = Kind::Other;
  /// The CHOICE kind of an Other message: 0 request, 1 response, 2 command, 3 indication.
  uint8_t otherCategory = 3;

  // Master-slave determination.
  unsigned terminalType = 0;
  uint32_t statusDeterminationNumber = 0;
  bool decisionMaster = false;  ///< Ack: the receiver of the Ack is master

  // Capability exchange, round trip delay: sequence numbers.
  uint8_t sequenceNumber = 0;
  std::vector<AudioCapability> audioCapabilities;  ///< receive capabilities of the sender
  bool userInputBasicString = false;
  bool userInputDtmf = false;
  bool userInputHookflash = false;

  // Logical channels.
  LogicalChannelParameters channel;
  bool unsupported = false;  ///< an OpenLogicalChannel whose data type the stack cannot carry
  /// Why an OpenLogicalChannel is refused (OpenLogicalChannelReject).
  enum class RejectCause : uint8_t { Unspecified, UnsuitableReverseParameters, DataTypeNotSupported };
  RejectCause rejectCause = RejectCause::Unspecified;

  /// Other: the whole encoded message, so a request we do not understand can be named back to its sender.
  Octets encoded;

  // User input.
  std::string alphanumeric;
  char signalType = 0;
  unsigned signalDuration = 0;  ///< milliseconds, 0 when absent

  static H245Message make(Kind kind) {
    H245Message m;
    m.kind = kind;
    return m;
  }
  const char* kindName() const;
};

}  // namespace h323
