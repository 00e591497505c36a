// h323stack/h245_codec.h - H.245 messages to and from MultimediaSystemControlMessage in aligned PER.
//
// The decoder never trusts the input: a malformed message gives nullopt and the reason in `error`.
#pragma once

#include "h323stack/h245_message.h"

#include <optional>
#include <span>
#include <string>

namespace h323 {

/// The PER encoding of an H.245 message; empty when it cannot be encoded (traced).
Octets encodeH245(const H245Message& message);
/// The TPKT packet of an H.245 message for the separate H.245 channel.
Octets encodeH245Packet(const H245Message& message);
std::optional<H245Message> decodeH245(std::span<const uint8_t> encoded, std::string& error);

/// A bare OpenLogicalChannel, as the fastStart elements of H.225.0 carry it.
Octets encodeFastStartChannel(const LogicalChannelParameters& channel);
/// Nullopt when the element is malformed or proposes something other than G.711 audio.
std::optional<LogicalChannelParameters> decodeFastStartChannel(std::span<const uint8_t> encoded, std::string& error);

}  // namespace h323
