/*
 * Translates H245Message and LogicalChannelParameters to and from PER-encoded H.245. Encoding
 * fills an AsnValue tree through the build functions and passes it to perEncode; decoding runs
 * perDecode and picks the wanted fields out of the tree with the read functions. H.245 messages
 * and fast start elements share the same open-channel builder and reader. Encoders signal failure
 * by a trace and empty octets, decoders by std::nullopt and an error text. A message the reader
 * has no branch for comes back as kind Other with its raw octets, from which a
 * functionNotUnderstood reply can be built.
 */
#include "h323stack/h245_codec.h"

#include "h323stack/h225_fields.h"
#include "h323stack/h245_types.h"
#include "h323stack/per_codec.h"
#include "h323stack/tpkt.h"
#include "platform/trace.h"

#include <algorithm>

namespace h323 {

namespace {

// ----- H.245 helpers.

void setUnicast(AsnValue& v, const TransportAddress& address) {
  // The address is held as a number with its first octet on top, so 0x0A0B0C0D is written as 0A 0B
  // 0C 0D.
  AsnValue& ip = v.select("unicastAddress").select("iPAddress");
  ip.field("network").setOctets(Octets{static_cast<uint8_t>(address.ip >> 24), static_cast<uint8_t>(address.ip >> 16),
                                       static_cast<uint8_t>(address.ip >> 8), static_cast<uint8_t>(address.ip)});
  ip.field("tsapIdentifier").setInteger(address.port);
}

// Takes a pointer so that the result of find() can be passed straight in. A missing field, a
// multicast address, another address kind or a network part that is not four octets long all give
// std::nullopt.
std::optional<TransportAddress> getUnicast(const AsnValue* v) {
  if (!v) return std::nullopt;
  const AsnValue* unicast = v->alternative("unicastAddress");
  const AsnValue* ip = unicast ? unicast->alternative("iPAddress") : nullptr;
  if (!ip) return std::nullopt;
  const AsnValue* network = ip->find("network");
  const AsnValue* port = ip->find("tsapIdentifier");
  if (!network || !port || network->octets().size() != 4) return std::nullopt;
  const auto& b = network->octets();
  // The octets are widened to uint32_t before shifting; as plain ints, an octet of 0x80 or more
  // would be shifted into the sign bit.
  return TransportAddress{(uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3],
                          static_cast<uint16_t>(port->integer())};
}

// Any codec other than G711Alaw64k is written as mu-law, so a new AudioCodec needs a branch here
// and one in getAudio. The frame count is held to 1 through 256: 0 becomes 1 and 300 becomes 256.
void setAudio(AsnValue& audio, const AudioCapability& capability) {
  audio.select(capability.codec == AudioCodec::G711Alaw64k ? "g711Alaw64k" : "g711Ulaw64k")
      .setInteger(std::clamp<unsigned>(capability.framesPerPacket, 1, 256));
}

// Knows the two G.711 64k variants only. Callers treat std::nullopt as an unsupported codec: the
// capability reader skips the entry and the channel reader refuses the channel.
std::optional<AudioCapability> getAudio(const AsnValue* audio) {
  if (!audio) return std::nullopt;
  if (const AsnValue* a = audio->alternative("g711Alaw64k"))
    return AudioCapability{AudioCodec::G711Alaw64k, static_cast<unsigned>(a->integer())};
  if (const AsnValue* u = audio->alternative("g711Ulaw64k"))
    return AudioCapability{AudioCodec::G711Ulaw64k, static_cast<unsigned>(u->integer())};
  return std::nullopt;
}

// Addresses that are not set are left out of the message, as for a transmit channel whose media
// address the other side has to supply.
void setH2250Parameters(AsnValue& p, const LogicalChannelParameters& channel) {
  p.field("sessionID").setInteger(channel.sessionID);
  if (channel.mediaChannel) setUnicast(p.field("mediaChannel"), *channel.mediaChannel);
  if (channel.mediaControlChannel) setUnicast(p.field("mediaControlChannel"), *channel.mediaControlChannel);
}

// Without a sessionID the value already in the struct stays, whereas both addresses are always
// overwritten and become empty when the message has none.
void readH2250Parameters(const AsnValue* p, LogicalChannelParameters& channel) {
  if (!p) return;
  if (const AsnValue* session = p->find("sessionID")) channel.sessionID = static_cast<uint8_t>(session->integer());
  channel.mediaChannel = getUnicast(p->find("mediaChannel"));
  channel.mediaControlChannel = getUnicast(p->find("mediaControlChannel"));
}

/// A GeneralString carried byte for byte, so user input in any encoding (UTF-8 included) goes through as sent.
void setByteString(AsnValue& v, std::string_view bytes) {
  std::u32string chars;
  chars.reserve(bytes.size());
  // Going through unsigned char keeps a byte such as 0xE9 at that value; where char is signed, a
  // direct conversion would sign-extend it to 0xFFFFFFE9.
  for (char c : bytes) chars.push_back(static_cast<unsigned char>(c));
  v.setChars(std::move(chars));
}

// Reverses setByteString by keeping the low eight bits of each character.
std::string byteString(const AsnValue& v) {
  std::string bytes;
  bytes.reserve(v.chars().size());
  for (char32_t c : v.chars()) bytes.push_back(static_cast<char>(c));
  return bytes;
}

void setMultipoint(AsnValue& v) {
  v.field("multicastCapability").setBoolean(false);
  v.field("multiUniCastConference").setBoolean(false);
  // Called for its effect: it puts the list into the value, left empty, because H.245 makes this
  // field mandatory.
  v.field("mediaDistributionCapability");
}

// Writes the fixed multiplex part, with all conference and optional features declared absent, and
// then one table entry per audio codec and per kind of user input. The descriptor at the end
// refers to these entries by number, so the table has to be built first.
void buildCapabilitySet(AsnValue& tcs, const H245Message& m) {
  tcs.field("sequenceNumber").setInteger(m.sequenceNumber);
  tcs.field("protocolIdentifier").setOidText(kH245ProtocolId);
  AsnValue& h2250 = tcs.field("multiplexCapability").select("h2250Capability");
  h2250.field("maximumAudioDelayJitter").setInteger(60);
  setMultipoint(h2250.field("receiveMultipointCapability"));
  setMultipoint(h2250.field("transmitMultipointCapability"));
  setMultipoint(h2250.field("receiveAndTransmitMultipointCapability"));
  AsnValue& mc = h2250.field("mcCapability");
  mc.field("centralizedConferenceMC").setBoolean(false);
  mc.field("decentralizedConferenceMC").setBoolean(false);
  h2250.field("rtcpVideoControlCapability").setBoolean(false);
  h2250.field("mediaPacketizationCapability").field("h261aVideoPacketization").setBoolean(false);
  h2250.field("logicalChannelSwitchingCapability").setBoolean(false);
  h2250.field("t120DynamicPortCapability").setBoolean(false);

  AsnValue& table = tcs.field("capabilityTable");
  // The entry numbers are kept apart by group because each group becomes its own alternative set
  // in the descriptor.
  std::vector<int64_t> audioEntries;
  std::vector<int64_t> inputEntries;
  int64_t number = 0;
  for (const AudioCapability& capability : m.audioCapabilities) {
    AsnValue& entry = table.append();
    // Incremented before use, since table entry numbers start at 1 in H.245.
    entry.field("capabilityTableEntryNumber").setInteger(++number);
    setAudio(entry.field("capability").select("receiveAudioCapability"), capability);
    audioEntries.push_back(number);
  }
  // Continues the numbering of the audio entries through the captured counter, so numbers stay
  // unique across the whole table.
  auto addInput = [&](bool wanted, const char* kind) {
    if (!wanted) return;
    AsnValue& entry = table.append();
    entry.field("capabilityTableEntryNumber").setInteger(++number);
    entry.field("capability").select("receiveUserInputCapability").select(kind);
    inputEntries.push_back(number);
  };
  addInput(m.userInputBasicString, "basicString");
  addInput(m.userInputDtmf, "dtmf");
  addInput(m.userInputHookflash, "hookflash");
  // field() has already created the table, and H.245 does not allow it to be present but empty. A
  // descriptor would have no entry to refer to, so it is left out as well.
  if (table.size() == 0) {
    tcs.remove("capabilityTable");
    return;
  }
  AsnValue& descriptor = tcs.field("capabilityDescriptors").append();
  descriptor.field("capabilityDescriptorNumber").setInteger(0);
  AsnValue& simultaneous = descriptor.field("simultaneousCapabilities");
  // Each set means one of its entries at a time, and the sets apply together. Two codecs with
  // basicString and dtmf give {1, 2} and {3, 4}: either codec along with either input kind. An
  // empty group adds no set.
  for (const auto* entries : {&audioEntries, &inputEntries}) {
    if (entries->empty()) continue;
    AsnValue& alternatives = simultaneous.append();
    for (int64_t n : *entries) alternatives.append().setInteger(n);
  }
}

// Collects what the other side can receive. Transmit-only entries are passed over and the
// descriptors are not read, so which entries may be combined is not passed on.
void readCapabilitySet(const AsnValue& tcs, H245Message& m) {
  if (const AsnValue* seq = tcs.find("sequenceNumber")) m.sequenceNumber = static_cast<uint8_t>(seq->integer());
  const AsnValue* table = tcs.find("capabilityTable");
  if (!table) return;
  for (const AsnValue& entry : table->elements()) {
    const AsnValue* capability = entry.find("capability");
    // H.245 lets an entry carry a number alone, without a capability; there is nothing to collect
    // from it.
    if (!capability) continue;
    const std::string_view kind = capability->choiceName();
    if (kind == "receiveAudioCapability" || kind == "receiveAndTransmitAudioCapability") {
      // Codecs that getAudio does not know are left out silently; the others keep the order of the
      // table.
      if (auto audio = getAudio(capability->chosen())) m.audioCapabilities.push_back(*audio);
    } else if (kind == "receiveUserInputCapability" || kind == "receiveAndTransmitUserInputCapability") {
      const std::string_view input = capability->chosen() ? capability->chosen()->choiceName() : std::string_view();
      // The three text forms are folded into one flag, so the result does not tell which of them
      // was declared.
      if (input == "basicString" || input == "iA5String" || input == "generalString") m.userInputBasicString = true;
      if (input == "dtmf") m.userInputDtmf = true;
      if (input == "hookflash") m.userInputHookflash = true;
    }
  }
}

// Describes one audio channel in either direction. The sender of the message transmits on a
// forward channel and receives on a reverse one.
void buildOpenLogicalChannel(AsnValue& olc, const LogicalChannelParameters& c) {
  olc.field("forwardLogicalChannelNumber").setInteger(c.number);
  AsnValue& forward = olc.field("forwardLogicalChannelParameters");
  if (c.reverse) {
    // The forward part is mandatory even when only the reverse channel is wanted, so it is filled
    // with nullData and no multiplex parameters. The reader recognises a reverse proposal by
    // finding no audio here.
    forward.field("dataType").select("nullData");
    forward.field("multiplexParameters").select("none");
    AsnValue& reverse = olc.field("reverseLogicalChannelParameters");
    setAudio(reverse.field("dataType").select("audioData"), c.capability);
    setH2250Parameters(reverse.field("multiplexParameters").select("h2250LogicalChannelParameters"), c);
  } else {
    setAudio(forward.field("dataType").select("audioData"), c.capability);
    setH2250Parameters(forward.field("multiplexParameters").select("h2250LogicalChannelParameters"), c);
  }
}

// Reads one audio channel, trying the forward part first and the reverse part only if the forward
// one carries no audio. A message with audio in both is therefore read as a forward channel, and
// the reverse half is not reported.
bool readOpenLogicalChannel(const AsnValue& olc, LogicalChannelParameters& c, std::string& error) {
  // Set before anything can fail, so the number is known for a refusal even when the channel
  // itself is unsupported.
  c.number = static_cast<uint16_t>(olc.find("forwardLogicalChannelNumber")->integer());
  const AsnValue* forward = olc.find("forwardLogicalChannelParameters");
  const AsnValue* reverse = olc.find("reverseLogicalChannelParameters");
  const AsnValue* forwardType = forward ? forward->find("dataType") : nullptr;
  if (forwardType && forwardType->alternative("audioData")) {
    auto audio = getAudio(forwardType->alternative("audioData"));
    // A forward audio type with an unknown codec ends the search; the reverse part is not tried as
    // a substitute.
    if (!audio) {
      error = "unsupported audio data type";
      return false;
    }
    c.capability = *audio;
    if (const AsnValue* mux = forward->find("multiplexParameters"))
      readH2250Parameters(mux->alternative("h2250LogicalChannelParameters"), c);
    return true;
  }
  if (reverse) {
    const AsnValue* reverseType = reverse->find("dataType");
    auto audio = reverseType ? getAudio(reverseType->alternative("audioData")) : std::nullopt;
    if (!audio) {
      error = "unsupported reverse data type";
      return false;
    }
    // Set only once the codec is known, so a refused channel keeps the flag at its initial value.
    c.reverse = true;
    c.capability = *audio;
    if (const AsnValue* mux = reverse->find("multiplexParameters"))
      readH2250Parameters(mux->alternative("h2250LogicalChannelParameters"), c);
    return true;
  }
  error = "no audio channel";
  return false;
}

// Selects the category, then the message, and fills in its fields from the members that belong to
// the kind. False means the kind cannot be sent, and is returned before root has been given any
// content.
bool buildH245(AsnValue& root, const H245Message& m) {
  using K = H245Message::Kind;
  switch (m.kind) {
    case K::MasterSlaveDetermination: {
      AsnValue& v = root.select("request").select("masterSlaveDetermination");
      v.field("terminalType").setInteger(m.terminalType);
      v.field("statusDeterminationNumber").setInteger(m.statusDeterminationNumber);
      return true;
    }
    case K::MasterSlaveDeterminationAck:
      root.select("response").select("masterSlaveDeterminationAck").field("decision").select(m.decisionMaster ? "master" : "slave");
      return true;
    case K::MasterSlaveDeterminationReject:
      root.select("response").select("masterSlaveDeterminationReject").field("cause").select("identicalNumbers");
      return true;
    case K::MasterSlaveDeterminationRelease: root.select("indication").select("masterSlaveDeterminationRelease"); return true;
    case K::TerminalCapabilitySet: buildCapabilitySet(root.select("request").select("terminalCapabilitySet"), m); return true;
    case K::TerminalCapabilitySetAck:
      root.select("response").select("terminalCapabilitySetAck").field("sequenceNumber").setInteger(m.sequenceNumber);
      return true;
    case K::TerminalCapabilitySetReject: {
      AsnValue& v = root.select("response").select("terminalCapabilitySetReject");
      v.field("sequenceNumber").setInteger(m.sequenceNumber);
      v.field("cause").select("unspecified");
      return true;
    }
    case K::OpenLogicalChannel: buildOpenLogicalChannel(root.select("request").select("openLogicalChannel"), m.channel); return true;
    case K::OpenLogicalChannelAck: {
      AsnValue& v = root.select("response").select("openLogicalChannelAck");
      v.field("forwardLogicalChannelNumber").setInteger(m.channel.number);
      AsnValue& ack = v.field("forwardMultiplexAckParameters").select("h2250LogicalChannelAckParameters");
      // The request may carry session 0, but the acknowledgement's sessionID begins at 1, so 0 is
      // raised to 1.
      ack.field("sessionID").setInteger(std::max<uint8_t>(m.channel.sessionID, 1));
      if (m.channel.mediaChannel) setUnicast(ack.field("mediaChannel"), *m.channel.mediaChannel);
      if (m.channel.mediaControlChannel) setUnicast(ack.field("mediaControlChannel"), *m.channel.mediaControlChannel);
      ack.field("flowControlToZero").setBoolean(false);
      return true;
    }
    case K::OpenLogicalChannelReject: {
      AsnValue& v = root.select("response").select("openLogicalChannelReject");
      v.field("forwardLogicalChannelNumber").setInteger(m.channel.number);
      using Cause = H245Message::RejectCause;
      // Every cause without a name of its own here goes out as unspecified, which matches how the
      // reader maps causes it does not know.
      v.field("cause").select(m.rejectCause == Cause::DataTypeNotSupported        ? "dataTypeNotSupported"
                              : m.rejectCause == Cause::UnsuitableReverseParameters ? "unsuitableReverseParameters"
                                                                                    : "unspecified");
      return true;
    }
    case K::CloseLogicalChannel: {
      AsnValue& v = root.select("request").select("closeLogicalChannel");
      v.field("forwardLogicalChannelNumber").setInteger(m.channel.number);
      v.field("source").select("user");
      return true;
    }
    case K::CloseLogicalChannelAck:
      root.select("response").select("closeLogicalChannelAck").field("forwardLogicalChannelNumber").setInteger(m.channel.number);
      return true;
    case K::RoundTripDelayRequest:
      root.select("request").select("roundTripDelayRequest").field("sequenceNumber").setInteger(m.sequenceNumber);
      return true;
    case K::RoundTripDelayResponse:
      root.select("response").select("roundTripDelayResponse").field("sequenceNumber").setInteger(m.sequenceNumber);
      return true;
    case K::UserInputAlphanumeric:
      setByteString(root.select("indication").select("userInput").select("alphanumeric"), m.alphanumeric);
      return true;
    case K::UserInputSignal: {
      AsnValue& signal = root.select("indication").select("userInput").select("signal");
      signal.field("signalType").setText(std::string(1, m.signalType));
      // A duration of 0 means none was given and leaves the field out. Longer values are capped at
      // the field's limit, so 70000 is sent as 65535.
      if (m.signalDuration > 0) signal.field("duration").setInteger(std::min(m.signalDuration, 65535u));
      return true;
    }
    case K::EndSessionCommand: root.select("command").select("endSessionCommand").select("disconnect"); return true;
    case K::FunctionNotUnderstood: {
      // The reply returns the whole request that was not understood, so m.encoded has to hold a
      // complete encoded control message, as decodeH245 stores it for kind Other. Octets that do
      // not decode, or that hold a response, command or indication, give false.
      AsnValue request;
      if (!perDecode(h245::MultimediaSystemControlMessage, m.encoded, request) || !request.is("request")) return false;
      // Copies the request without its outer category choice, since the alternative selected here
      // already stands for that category.
      root.select("indication").select("functionNotUnderstood").select("request") = *request.chosen();
      return true;
    }
    case K::Other: return false;
  }
  return false;
}

// Dispatches on the category and then on the message name, and fills only the members that belong
// to that kind. A name without a branch leaves the kind at Other, which is not an error: the
// caller still gets a message and can decide how to respond.
bool readH245(const AsnValue& root, H245Message& m, std::string& error) {
  using K = H245Message::Kind;
  const AsnValue* category = root.chosen();
  const std::string_view group = root.choiceName();
  m.kind = K::Other;
  // A negative index is raised to 0 first, because the cast to uint8_t would turn -1 into 255.
  m.otherCategory = static_cast<uint8_t>(std::max(root.choiceIndex(), 0));
  if (!category) return true;
  const std::string_view name = category->choiceName();
  const AsnValue* v = category->chosen();
  if (!v) return true;
  if (group == "request") {
    if (name == "masterSlaveDetermination") {
      m.kind = K::MasterSlaveDetermination;
      m.terminalType = static_cast<unsigned>(v->find("terminalType")->integer());
      m.statusDeterminationNumber = static_cast<uint32_t>(v->find("statusDeterminationNumber")->integer());
    } else if (name == "terminalCapabilitySet") {
      m.kind = K::TerminalCapabilitySet;
      readCapabilitySet(*v, m);
    } else if (name == "openLogicalChannel") {
      m.kind = K::OpenLogicalChannel;
      // An unusable channel does not fail the decoding. The message is returned with unsupported
      // set and the channel number filled in, which is what a reject needs.
      m.unsupported = !readOpenLogicalChannel(*v, m.channel, error);
    } else if (name == "closeLogicalChannel") {
      m.kind = K::CloseLogicalChannel;
      m.channel.number = static_cast<uint16_t>(v->find("forwardLogicalChannelNumber")->integer());
    } else if (name == "roundTripDelayRequest") {
      m.kind = K::RoundTripDelayRequest;
      m.sequenceNumber = static_cast<uint8_t>(v->find("sequenceNumber")->integer());
    }
  } else if (group == "response") {
    if (name == "masterSlaveDeterminationAck") {
      m.kind = K::MasterSlaveDeterminationAck;
      // Any decision other than master is read as slave.
      m.decisionMaster = v->find("decision")->choiceName() == "master";
    } else if (name == "masterSlaveDeterminationReject") {
      m.kind = K::MasterSlaveDeterminationReject;
    } else if (name == "terminalCapabilitySetAck") {
      m.kind = K::TerminalCapabilitySetAck;
      m.sequenceNumber = static_cast<uint8_t>(v->find("sequenceNumber")->integer());
    } else if (name == "terminalCapabilitySetReject") {
      m.kind = K::TerminalCapabilitySetReject;
      m.sequenceNumber = static_cast<uint8_t>(v->find("sequenceNumber")->integer());
    } else if (name == "openLogicalChannelAck") {
      m.kind = K::OpenLogicalChannelAck;
      m.channel.number = static_cast<uint16_t>(v->find("forwardLogicalChannelNumber")->integer());
      // Addresses are taken from the H.225.0 acknowledgement parameters only; without them the
      // channel carries just its number.
      if (const AsnValue* mux = v->find("forwardMultiplexAckParameters"))
        readH2250Parameters(mux->alternative("h2250LogicalChannelAckParameters"), m.channel);
    } else if (name == "openLogicalChannelReject") {
      m.kind = K::OpenLogicalChannelReject;
      m.channel.number = static_cast<uint16_t>(v->find("forwardLogicalChannelNumber")->integer());
      const std::string_view cause = v->find("cause")->choiceName();
      using Cause = H245Message::RejectCause;
      // Causes without a counterpart in RejectCause are reported as Unspecified.
      m.rejectCause = cause == "dataTypeNotSupported"          ? Cause::DataTypeNotSupported
                      : cause == "unsuitableReverseParameters" ? Cause::UnsuitableReverseParameters
                                                               : Cause::Unspecified;
    } else if (name == "closeLogicalChannelAck") {
      m.kind = K::CloseLogicalChannelAck;
      m.channel.number = static_cast<uint16_t>(v->find("forwardLogicalChannelNumber")->integer());
    } else if (name == "roundTripDelayResponse") {
      m.kind = K::RoundTripDelayResponse;
      m.sequenceNumber = static_cast<uint8_t>(v->find("sequenceNumber")->integer());
    }
  } else if (group == "command") {
    // Other commands stay at kind Other and keep their category in otherCategory.
    if (name == "endSessionCommand") m.kind = K::EndSessionCommand;
  } else if (group == "indication") {
    if (name == "masterSlaveDeterminationRelease") {
      m.kind = K::MasterSlaveDeterminationRelease;
    } else if (name == "userInput") {
      // The other forms of user input, such as a signal update, match neither branch and stay at
      // Other.
      if (const AsnValue* text = v->alternative("alphanumeric")) {
        m.kind = K::UserInputAlphanumeric;
        m.alphanumeric = byteString(*text);
      } else if (const AsnValue* signal = v->alternative("signal")) {
        const std::string type = signal->find("signalType")->text();
        // signalType holds a single character, so a text of any other length is not reported as a
        // signal.
        if (type.size() == 1) {
          m.kind = K::UserInputSignal;
          m.signalType = type[0];
          // Without a duration the member keeps its initial value; the builder in turn omits the
          // field when the value is 0.
          if (const AsnValue* duration = signal->find("duration")) m.signalDuration = static_cast<unsigned>(duration->integer());
        }
      }
    }
  }
  return true;
}

}  // namespace

// ----- H.245.

Octets encodeH245(const H245Message& message) {
  // Fails in two separate ways, each with its own trace: the kind has no encoding, or perEncode
  // rejects the finished tree. Both return empty octets, so callers need a single check.
  AsnValue root(h245::MultimediaSystemControlMessage);
  if (!buildH245(root, message)) {
    CTRACE(1, "H245\tCannot encode a message of kind {}", message.kindName());
    return {};
  }
  Octets encoded;
  std::string error;
  if (!perEncode(root, encoded, &error)) {
    CTRACE(1, "H245\tCannot encode {}: {}", message.kindName(), error);
    return {};
  }
  return encoded;
}

// Encodes a bare OpenLogicalChannel without the control message around it, the form in which each
// fastStart element is carried.
Octets encodeFastStartChannel(const LogicalChannelParameters& channel) {
  AsnValue olc(h245::OpenLogicalChannel);
  buildOpenLogicalChannel(olc, channel);
  Octets encoded;
  std::string error;
  if (!perEncode(olc, encoded, &error)) {
    CTRACE(1, "H245\tCannot encode a fast start channel: {}", error);
    return {};
  }
  return encoded;
}

// Both failures, octets that do not decode and a channel that is not supported audio, put their
// reason in the same error text. Unlike decodeH245, which returns a message with a flag, this
// gives no channel at all for an unsupported one.
std::optional<LogicalChannelParameters> decodeFastStartChannel(std::span<const uint8_t> encoded, std::string& error) {
  AsnValue olc;
  if (!perDecode(h245::OpenLogicalChannel, encoded, olc, &error)) return std::nullopt;
  LogicalChannelParameters channel;
  if (!readOpenLogicalChannel(olc, channel, error)) return std::nullopt;
  return channel;
}

Octets encodeH245Packet(const H245Message& message) {
  Octets encoded = encodeH245(message);
  // A failed encoding is passed on empty instead of being framed, so it cannot be mistaken for a
  // packet with no content.
  return encoded.empty() ? encoded : tpktFrame(encoded);
}

// The error text can be filled although a message is returned: an open-channel request with an
// unsupported codec sets both. Success is shown by the optional, not by an empty error.
std::optional<H245Message> decodeH245(std::span<const uint8_t> encoded, std::string& error) {
  AsnValue root;
  if (!perDecode(h245::MultimediaSystemControlMessage, encoded, root, &error)) return std::nullopt;
  H245Message message;
  if (!readH245(root, message, error)) return std::nullopt;
  // The raw octets are kept for unrecognised messages only, since the functionNotUnderstood reply
  // has to repeat the request; for the other kinds the decoded members are the whole result.
  if (message.kind == H245Message::Kind::Other) message.encoded.assign(encoded.begin(), encoded.end());
  return message;
}

}  // namespace h323
