// h323stack/asn_type.h - Static descriptors of ASN.1 types, as the aligned-PER codec needs them.
//
// Each type the stack speaks is one constant `AsnType`; the tables in the `*_types.cpp` files describe the
// H.225.0, H.235, H.245 and H.450 types and are walked by the generic codec in per_codec.h. Tags are not
// kept: every module we use has automatic tags or tags in textual order, so PER needs only the order.
#pragma once

#include <cstdint>
#include <string_view>

namespace h323 {

enum class AsnKind : uint8_t {
  Null,
  Boolean,
  Integer,
  Enumerated,
  BitString,
  OctetString,
  CharString,
  ObjectId,
  Sequence,
  SequenceOf,
  Choice,
  OpenType,
};

/// Character string types. The known-multiplier ones are encoded character by character; General and
/// Utf8 are carried as octets with a length.
enum class CharSet : uint8_t { None, Ia5, Printable, Visible, Numeric, Bmp, General, Utf8 };

struct AsnType;

enum AsnFieldFlag : uint8_t {
  kOptional = 1,  ///< OPTIONAL, or DEFAULT (PER encodes both as a presence bit)
  kDefault = 2,
};

/// A component of a SEQUENCE or an alternative of a CHOICE; for ENUMERATED, one enumeration (no type).
struct AsnField {
  const char* name;
  const AsnType* type;
  uint8_t flags;
};

struct AsnType {
  const char* name;
  AsnKind kind;
  /// SEQUENCE, CHOICE, ENUMERATED: has the extension marker. INTEGER, strings, SEQUENCE OF: the value or
  /// size constraint is extensible.
  bool extensible = false;
  bool hasLb = false;
  bool hasUb = false;
  /// INTEGER: value range. Strings and SEQUENCE OF: size range.
  int64_t lb = 0;
  int64_t ub = 0;
  /// SEQUENCE / CHOICE components and ENUMERATED items: the root ones first, then the extension additions.
  const AsnField* fields = nullptr;
  uint16_t rootCount = 0;
  uint16_t count = 0;
  /// SEQUENCE OF: the element type. Open type: the type it carries (nullptr when opaque).
  const AsnType* element = nullptr;
  CharSet charSet = CharSet::None;
  /// Permitted alphabet of a character string (FROM constraint), nullptr for the whole character set.
  const char* alphabet = nullptr;

  /// Index of the named component/alternative/enumeration, or -1.
  int indexOf(std::string_view component) const {
    for (uint16_t i = 0; i < count; ++i)
      if (component == fields[i].name) return i;
    return -1;
  }
};

}  // namespace h323
