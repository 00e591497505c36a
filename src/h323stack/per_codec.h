// h323stack/per_codec.h - The schema-driven aligned-PER (X.691 ALIGNED variant) encoder and decoder.
//
// One encoder and one decoder walk an AsnType descriptor and an AsnValue tree. The decoder reads any valid
// encoding of the type: unknown SEQUENCE extension additions are skipped, an unknown CHOICE extension
// alternative is kept as opaque octets (and re-encoded unchanged), an unknown ENUMERATED extension keeps its
// index. Malformed input (truncation, values outside their constraints, lengths past the end, nesting deeper
// than kPerMaxDepth, more values than the input could hold) makes it return false with a reason; it never
// reads outside the input. An open type that comes in fragments is decoded where its fragments lie, without
// a copy. Every allocation it makes (the values it builds, the list of where a run in fragments lies and the
// copy of such a run for a value read in one piece, such as an octet string) is charged to a heap budget of
// kPerDecodeBudgetFixed plus kPerDecodeBudgetPerOctet bytes per input octet before it is made, and input
// that would need more is refused, so what a peer sends can never make the heap in use much larger than the
// message. Real messages take far less than the budget (at most about 16 bytes per octet, also long lists of
// the smallest values such as one-digit aliases or empty octet strings, in an extension addition of any
// size); only values packed a few bits each come near it.
#pragma once

#include "h323stack/asn_value.h"
#include "h323stack/per_stream.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace h323 {

inline constexpr int kPerMaxDepth = 96;
inline constexpr uint64_t kPerDecodeBudgetFixed = 8192;
inline constexpr uint64_t kPerDecodeBudgetPerOctet = 96;

/// Encodes `value` (its own type) as a complete PER encoding: padded to whole octets, and a single zero
/// octet when the encoding has no bits at all. False with `error` set when the value breaks its type
/// (a mandatory component absent, a number or size outside its constraint, a character not permitted, no
/// alternative chosen).
bool perEncode(const AsnValue& value, std::vector<uint8_t>& out, std::string* error = nullptr);

/// Appends `value` to an encoder at its current bit position (for building larger structures).
bool perEncodeInto(PerEncoder& encoder, const AsnValue& value, std::string* error = nullptr);

/// Decodes one value of `type` from `data`. Trailing octets after the value are allowed (padding, or data
/// that an outer layer frames); `consumedOctets` (optional) receives how many octets the value used.
bool perDecode(const AsnType& type, std::span<const uint8_t> data, AsnValue& out, std::string* error = nullptr,
               size_t* consumedOctets = nullptr);

}  // namespace h323
