// Test helper: fills a value of any table type with random but valid contents, so that round trips and
// the wire check reach optional components, extension additions and every kind of constraint.
#pragma once

#include "h323stack/asn_value.h"
#include "h323stack/per_codec.h"

#include <functional>
#include <random>
#include <string_view>

namespace h323::test {

struct PopulateOptions {
  int maxDepth = 7;             // below this depth optional components are added
  unsigned optionalPercent = 60;
  bool outsideRoot = true;      // sometimes use values outside extensible constraints
  /// For an OCTET STRING type that carries the encoding of another type (fastStart, h245Control ...):
  /// that type, so the octets hold a valid random value of it; nullptr for plain octets.
  std::function<const AsnType*(const AsnType&)> embed;
  /// Optional components and alternatives (by name and type) for which this is true are left out.
  std::function<bool(std::string_view, const AsnType&)> skip;
};

inline uint64_t pick(std::mt19937_64& rng, uint64_t lo, uint64_t hi) {
  return lo + (hi > lo ? rng() % (hi - lo + 1) : 0);
}

inline void populate(AsnValue& v, std::mt19937_64& rng, const PopulateOptions& o = {}, int depth = 0) {
  const AsnType* t = v.type();
  bool deep = depth >= o.maxDepth;
  auto sizeIn = [&](uint64_t cap) {
    uint64_t lb = t->hasLb ? static_cast<uint64_t>(t->lb) : 0;
    uint64_t ub = t->hasUb ? static_cast<uint64_t>(t->ub) : lb + cap;
    if (!deep && t->extensible && o.outsideRoot && t->hasUb && rng() % 8 == 0) return ub + 1 + rng() % 3;
    return pick(rng, lb, std::min(ub, lb + cap));
  };
  switch (t->kind) {
    case AsnKind::Null: break;
    case AsnKind::Boolean: v.setBoolean(rng() & 1); break;
    case AsnKind::Integer:
      if (t->hasLb && t->hasUb) {
        v.setInteger(t->lb + static_cast<int64_t>(pick(rng, 0, static_cast<uint64_t>(t->ub - t->lb))));
        if (t->extensible && o.outsideRoot && rng() % 8 == 0) v.setInteger(t->ub + 1 + static_cast<int64_t>(rng() % 300));
      } else if (t->hasLb) {
        v.setInteger(t->lb + static_cast<int64_t>(rng() % 100000));
      } else {
        v.setInteger(static_cast<int64_t>(rng() % 200000) - 100000);
      }
      break;
    case AsnKind::Enumerated: v.setInteger(static_cast<int64_t>(rng() % t->count)); break;
    case AsnKind::OctetString: {
      if (const AsnType* inner = o.embed ? o.embed(*t) : nullptr) {
        AsnValue value(*inner);
        populate(value, rng, o, depth + 1);
        std::vector<uint8_t> encoded;
        perEncode(value, encoded);
        v.setOctets(std::move(encoded));
        break;
      }
      std::vector<uint8_t> bytes(sizeIn(6));
      for (auto& b : bytes) b = static_cast<uint8_t>('a' + rng() % 26);  // printable: some are shown as text
      v.setOctets(std::move(bytes));
      break;
    }
    case AsnKind::BitString: {
      uint64_t n = sizeIn(20);
      std::vector<uint8_t> bytes((n + 7) / 8);
      for (auto& b : bytes) b = static_cast<uint8_t>(rng());
      v.setBits(std::move(bytes), n);
      break;
    }
    case AsnKind::CharString: {
      std::u32string alphabet;
      if (t->alphabet) {
        for (const char* p = t->alphabet; *p; ++p) alphabet.push_back(static_cast<unsigned char>(*p));
      } else if (t->charSet == CharSet::Numeric) {
        alphabet = U" 0123456789";
      } else if (t->charSet == CharSet::Bmp) {
        alphabet = U"abcXYZ 019#*Диспетчер";
      } else {
        alphabet = U"abcdefXYZ 0123456789";
      }
      std::u32string chars(sizeIn(8), U'a');
      for (auto& c : chars) c = alphabet[rng() % alphabet.size()];
      v.setChars(std::move(chars));
      break;
    }
    case AsnKind::ObjectId: v.setArcs({0, 0, 8, static_cast<uint32_t>(2250 + rng() % 3), 0, static_cast<uint32_t>(rng() % 8)}); break;
    case AsnKind::Sequence:
      for (uint16_t i = 0; i < t->count; ++i) {
        bool mandatory = !(t->fields[i].flags & kOptional);
        if (!mandatory && o.skip && o.skip(t->fields[i].name, *t->fields[i].type)) continue;
        if (mandatory || (!deep && rng() % 100 < o.optionalPercent)) {
          AsnValue& c = v.componentAt(i);
          c.setPresent(true);
          populate(c, rng, o, depth + 1);
        }
      }
      break;
    case AsnKind::SequenceOf: {
      uint64_t n = deep ? (t->hasLb ? static_cast<uint64_t>(t->lb) : 0) : sizeIn(2);
      for (uint64_t i = 0; i < n; ++i) populate(v.append(), rng, o, depth + 1);
      break;
    }
    case AsnKind::Choice: {
      size_t index = rng() % t->count;
      for (size_t tries = 0; o.skip && tries < t->count && o.skip(t->fields[index].name, *t->fields[index].type); ++tries)
        index = (index + 1) % t->count;
      if (deep) {
        index = 0;
        for (uint16_t i = 0; i < t->count; ++i)
          if (t->fields[i].type->kind != AsnKind::Sequence && t->fields[i].type->kind != AsnKind::Choice &&
              t->fields[i].type->kind != AsnKind::SequenceOf) {
            index = i;
            break;
          }
      }
      populate(v.selectIndex(index), rng, o, depth + 1);
      break;
    }
    case AsnKind::OpenType:
      if (t->element) {
        populate(v.contents(), rng, o, depth + 1);
      } else {
        v.setOctets(std::vector<uint8_t>{0x00});
      }
      break;
  }
}

}  // namespace h323::test
