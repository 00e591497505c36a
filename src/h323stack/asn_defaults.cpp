/*
 * Walks a value tree depth first beside its type descriptors and raises each node in place to the
 * least its type accepts. What the caller has set survives, except an integer outside its range.
 * Short strings are extended rather than replaced.
 */
#include "h323stack/asn_defaults.h"

namespace h323 {

namespace {

void fill(AsnValue& v, int depth) {
  const AsnType* t = v.type();
  // Type descriptors may refer to themselves, so the depth limit ends the recursion; deeper values
  // stay as they are.
  if (!t || depth > 64) return;
  switch (t->kind) {
    case AsnKind::Integer:
      // A fresh integer holds 0, so a range of 1 to 255 turns it into 1.
      if ((t->hasLb && v.integer() < t->lb) || (t->hasUb && v.integer() > t->ub)) v.setInteger(t->hasLb ? t->lb : 0);
      break;
    case AsnKind::OctetString:
      if (t->hasLb && v.octets().size() < static_cast<uint64_t>(t->lb)) {
        std::vector<uint8_t> bytes = v.octetCopy();
        bytes.resize(static_cast<size_t>(t->lb));
        v.setOctets(std::move(bytes));
      }
      break;
    case AsnKind::BitString:
      if (t->hasLb && v.bitCount() < static_cast<uint64_t>(t->lb))
        v.setBits(v.octets(), static_cast<uint64_t>(t->lb));
      break;
    case AsnKind::CharString:
      if (t->hasLb && v.chars().size() < static_cast<uint64_t>(t->lb)) {
        char32_t pad = t->alphabet ? static_cast<unsigned char>(t->alphabet[0]) : t->charSet == CharSet::Numeric ? U'0' : U' ';
        std::u32string chars(v.chars());
        chars.resize(static_cast<size_t>(t->lb), pad);
        v.setChars(chars);
      }
      break;
    case AsnKind::Sequence:
      for (uint16_t i = 0; i < t->count; ++i) {
        bool mandatory = !(t->fields[i].flags & kOptional);
        if (mandatory || v.componentIfPresent(i)) {
          AsnValue& c = v.componentAt(i);
          // componentAt creates a component as absent, so it must be marked here.
          c.setPresent(true);
          fill(c, depth + 1);
        }
      }
      break;
    case AsnKind::SequenceOf:
      while (t->hasLb && v.size() < static_cast<uint64_t>(t->lb)) v.append();
      for (size_t i = 0; i < v.size(); ++i) fill(v[i], depth + 1);
      break;
    case AsnKind::Choice:
      if (v.choiceIndex() < 0 && t->count > 0) v.selectIndex(0);
      // chosen() is null for an unknown extension, which is thus left alone. Selecting the index
      // already chosen keeps the value and only gives mutable access.
      if (v.chosen()) fill(v.selectIndex(static_cast<size_t>(v.choiceIndex())), depth + 1);
      break;
    case AsnKind::OpenType:
      if (t->element && v.contentsIfSet()) fill(v.contents(), depth + 1);
      break;
    default:
      break;
  }
}

}  // namespace

void fillMandatory(AsnValue& value) {
  fill(value, 0);
}

}  // namespace h323
