#include "h323stack/per_codec.h"

#include <algorithm>
#include <string_view>
#include <type_traits>

namespace h323 {

namespace {

constexpr std::string_view kPrintable = " '()+,-./0123456789:=?ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kNumeric = " 0123456789";

/// The index of extension addition `k` after `rootCount` root items, held at INT32_MAX: `k` comes from the
/// input and may be as large as 2^64 - 1, which added to the root count would wrap into the root.
uint64_t extensionIndex(uint16_t rootCount, uint64_t k) {
  return k >= static_cast<uint64_t>(INT32_MAX) - rootCount ? INT32_MAX : rootCount + k;
}

/// The effective permitted alphabet of a known-multiplier character string and how each character is
/// written: by its code when the largest code fits the character width, else by its index (X.691 30.5).
struct Alphabet {
  std::u32string chars;  // sorted; empty for the contiguous range first..last
  char32_t first = 0;
  char32_t last = 0;
  unsigned width = 8;  // bits per character in the aligned variant
  bool indexed = false;

  uint64_t size() const { return chars.empty() ? uint64_t{last} - first + 1 : chars.size(); }
  char32_t maxCode() const { return chars.empty() ? last : chars.back(); }

  bool contains(char32_t c) const {
    if (chars.empty()) return c >= first && c <= last;
    return std::binary_search(chars.begin(), chars.end(), c);
  }
  uint64_t indexOf(char32_t c) const {
    if (chars.empty()) return c - first;
    return static_cast<uint64_t>(std::lower_bound(chars.begin(), chars.end(), c) - chars.begin());
  }
  char32_t at(uint64_t i) const { return chars.empty() ? static_cast<char32_t>(first + i) : chars[i]; }
};

Alphabet alphabetOf(const AsnType& t) {
  Alphabet a;
  auto fromText = [&a](std::string_view text) {
    for (char c : text) a.chars.push_back(static_cast<unsigned char>(c));
    std::sort(a.chars.begin(), a.chars.end());
    a.chars.erase(std::unique(a.chars.begin(), a.chars.end()), a.chars.end());
  };
  if (t.alphabet) {
    fromText(t.alphabet);
  } else {
    switch (t.charSet) {
      case CharSet::Printable: fromText(kPrintable); break;
      case CharSet::Numeric: fromText(kNumeric); break;
      case CharSet::Visible: a.first = 32; a.last = 126; break;
      case CharSet::Bmp: a.first = 0; a.last = 0xFFFF; break;
      default: a.first = 0; a.last = 127; break;
    }
  }
  unsigned b = perBitsFor(a.size());
  unsigned width = 1;
  while (width < b) width *= 2;
  a.width = width;
  a.indexed = width < 32 && a.maxCode() > (char32_t{1} << width) - 1;
  return a;
}

bool isKnownMultiplier(CharSet s) {
  return s != CharSet::General && s != CharSet::Utf8;
}

struct SizeRule {
  bool bounded = false;  // an upper bound applies to this value's length
  uint64_t lb = 0;
  uint64_t ub = 0;
  bool fixed() const { return bounded && lb == ub; }
};

/// Whether the characters of a known-multiplier string start on an octet boundary: not for a fixed size
/// of at most 16 bits, nor for a variable size of at most one character; otherwise they do (as the
/// H.323 implementations in the field read them, also for short variable-size strings of narrow
/// characters such as TBCD-STRING (SIZE (1..4))).
bool charsAligned(const SizeRule& rule, const Alphabet& a) {
  if (rule.fixed()) return rule.ub * a.width > 16;
  return !(rule.bounded && rule.ub < 2);
}

class Encoder {
public:
  Encoder(PerEncoder& out, std::string* error) : m_out(out), m_error(error) {}

  bool encode(const AsnValue& v, int depth) {
    const AsnType* t = v.type();
    if (!t) return fail("value without a type");
    if (depth > kPerMaxDepth) return fail("nesting too deep");
    switch (t->kind) {
      case AsnKind::Null: return true;
      case AsnKind::Boolean: m_out.putBit(v.boolean()); return true;
      case AsnKind::Integer: return encodeInteger(*t, v.integer());
      case AsnKind::Enumerated: return encodeEnumerated(*t, v.integer());
      case AsnKind::OctetString: return encodeOctets(*t, v.octets());
      case AsnKind::BitString: return encodeBits(*t, v);
      case AsnKind::CharString: return encodeChars(*t, v);
      case AsnKind::ObjectId: return encodeOid(v);
      case AsnKind::Sequence: return encodeSequence(*t, v, depth);
      case AsnKind::SequenceOf: return encodeSequenceOf(*t, v, depth);
      case AsnKind::Choice: return encodeChoice(*t, v, depth);
      case AsnKind::OpenType: return encodeOpenValue(v, depth);
    }
    return fail("unknown type kind");
  }

private:
  bool fail(const std::string& why) {
    if (m_error && m_error->empty()) *m_error = why;
    return false;
  }
  bool failIn(const AsnType& t, const char* why) { return fail(std::string(t.name) + ": " + why); }

  bool encodeInteger(const AsnType& t, int64_t v) {
    bool inRoot = (!t.hasLb || v >= t.lb) && (!t.hasUb || v <= t.ub);
    if (t.extensible) {
      m_out.putBit(!inRoot);
      if (!inRoot) {
        m_out.putUnconstrained(v);
        return true;
      }
    } else if (!inRoot) {
      return failIn(t, "number outside its range");
    }
    if (t.hasLb && t.hasUb) {
      m_out.putConstrained(static_cast<uint64_t>(v - t.lb), static_cast<uint64_t>(t.ub - t.lb) + 1);
    } else if (t.hasLb) {
      m_out.putSemiConstrained(static_cast<uint64_t>(v - t.lb));
    } else {
      m_out.putUnconstrained(v);
    }
    return true;
  }

  bool encodeEnumerated(const AsnType& t, int64_t index) {
    if (index < 0) return failIn(t, "no enumeration set");
    auto i = static_cast<uint64_t>(index);
    if (t.extensible) {
      m_out.putBit(i >= t.rootCount);
      if (i >= t.rootCount) {
        m_out.putSmall(i - t.rootCount);
        return true;
      }
    } else if (i >= t.rootCount) {
      return failIn(t, "enumeration outside the type");
    }
    m_out.putConstrained(i, t.rootCount);
    return true;
  }

  /// Writes the extension bit of a size constraint and says how the length is constrained.
  bool sizeRule(const AsnType& t, uint64_t n, SizeRule& rule) {
    bool inRoot = (!t.hasLb || n >= static_cast<uint64_t>(t.lb)) && (!t.hasUb || n <= static_cast<uint64_t>(t.ub));
    if (t.extensible) {
      m_out.putBit(!inRoot);
    } else if (!inRoot) {
      return failIn(t, "size outside its constraint");
    }
    if (inRoot) {
      rule.bounded = t.hasUb;
      rule.lb = t.hasLb ? static_cast<uint64_t>(t.lb) : 0;
      rule.ub = t.hasUb ? static_cast<uint64_t>(t.ub) : 0;
    }
    return true;
  }

  /// Writes `total` items in length-prefixed chunks; `item(from, count)` writes the items of one chunk.
  template <typename ItemWriter>
  void chunked(uint64_t total, const SizeRule& rule, bool alignItems, ItemWriter item) {
    uint64_t done = 0;
    bool more = false;
    do {
      uint64_t n = m_out.putLength(total - done, rule.lb, rule.ub, rule.bounded, more);
      if (alignItems && n > 0) m_out.align();
      item(done, n);
      done += n;
    } while (more);
  }

  bool encodeOctets(const AsnType& t, std::span<const uint8_t> bytes) {
    SizeRule rule;
    if (!sizeRule(t, bytes.size(), rule)) return false;
    if (rule.fixed() && rule.ub < 65536) {
      if (rule.ub > 2) m_out.align();
      m_out.putOctets(bytes);
      return true;
    }
    chunked(bytes.size(), rule, true, [&](uint64_t from, uint64_t n) {
      m_out.putOctets(bytes.subspan(from, n));
    });
    return true;
  }

  bool encodeBits(const AsnType& t, const AsnValue& v) {
    SizeRule rule;
    if (!sizeRule(t, v.bitCount(), rule)) return false;
    auto putRange = [&](uint64_t from, uint64_t n) {
      for (uint64_t i = from; i < from + n; ++i) m_out.putBit(v.bit(i));
    };
    if (rule.fixed() && rule.ub < 65536) {
      if (rule.ub > 16) m_out.align();
      putRange(0, v.bitCount());
      return true;
    }
    chunked(v.bitCount(), rule, true, putRange);
    return true;
  }

  bool encodeChars(const AsnType& t, const AsnValue& v) {
    if (!isKnownMultiplier(t.charSet)) {
      std::string utf8 = t.charSet == CharSet::Utf8 ? v.text() : std::string();
      if (t.charSet == CharSet::General) {
        for (char32_t c : v.chars()) {
          if (c > 0xFF) return failIn(t, "character outside the string type");
          utf8.push_back(static_cast<char>(c));
        }
      }
      const std::vector<uint8_t> bytes(utf8.begin(), utf8.end());
      chunked(bytes.size(), SizeRule{}, true, [&](uint64_t from, uint64_t n) {
        m_out.putOctets(std::span(bytes).subspan(from, n));
      });
      return true;
    }
    const std::u32string chars = v.chars();
    Alphabet a = alphabetOf(t);
    for (char32_t c : chars)
      if (!a.contains(c)) return failIn(t, "character outside the permitted alphabet");
    SizeRule rule;
    if (!sizeRule(t, chars.size(), rule)) return false;
    auto putRange = [&](uint64_t from, uint64_t n) {
      for (uint64_t i = from; i < from + n; ++i) m_out.putBits(a.indexed ? a.indexOf(chars[i]) : chars[i], a.width);
    };
    bool alignChars = charsAligned(rule, a);
    if (rule.fixed() && rule.ub < 65536) {
      if (alignChars) m_out.align();
      putRange(0, chars.size());
      return true;
    }
    chunked(chars.size(), rule, alignChars, putRange);
    return true;
  }

  bool encodeOid(const AsnValue& v) {
    const auto arcs = v.arcs();
    if (arcs.size() < 2 || arcs[0] > 2 || (arcs[0] < 2 && arcs[1] > 39)) return fail("bad object identifier");
    std::vector<uint8_t> bytes;
    auto putArc = [&bytes](uint64_t arc) {
      uint8_t tmp[10];
      int n = 0;
      do {
        tmp[n++] = static_cast<uint8_t>(arc & 0x7F);
        arc >>= 7;
      } while (arc);
      while (n > 0) {
        --n;
        bytes.push_back(static_cast<uint8_t>(tmp[n] | (n ? 0x80 : 0)));
      }
    };
    putArc(uint64_t{arcs[0]} * 40 + arcs[1]);
    for (size_t i = 2; i < arcs.size(); ++i) putArc(arcs[i]);
    chunked(bytes.size(), SizeRule{}, true, [&](uint64_t from, uint64_t n) {
      m_out.putOctets(std::span(bytes).subspan(from, n));
    });
    return true;
  }

  /// Writes `bytes` as the contents of an open type (X.691 11.2).
  void putOpen(std::span<const uint8_t> bytes) {
    static constexpr uint8_t kEmpty[] = {0};
    const std::span<const uint8_t> data = bytes.empty() ? std::span<const uint8_t>(kEmpty) : bytes;
    chunked(data.size(), SizeRule{}, true, [&](uint64_t from, uint64_t n) { m_out.putOctets(data.subspan(from, n)); });
  }

  bool encodeAsOpen(const AsnValue& v, int depth) {
    PerEncoder sub;
    Encoder inner(sub, m_error);
    if (!inner.encode(v, depth + 1)) return false;
    putOpen(sub.take());
    return true;
  }

  bool encodeOpenValue(const AsnValue& v, int depth) {
    if (const AsnValue* c = v.contentsIfSet()) return encodeAsOpen(*c, depth);
    putOpen(v.octets());
    return true;
  }

  bool encodeSequence(const AsnType& t, const AsnValue& v, int depth) {
    bool anyExtension = false;
    for (uint16_t i = t.rootCount; i < t.count; ++i)
      if (v.componentIfPresent(i)) anyExtension = true;
    if (t.extensible) m_out.putBit(anyExtension);
    for (uint16_t i = 0; i < t.rootCount; ++i)
      if (t.fields[i].flags & kOptional) m_out.putBit(v.componentIfPresent(i) != nullptr);
    for (uint16_t i = 0; i < t.rootCount; ++i) {
      const AsnValue* c = v.componentIfPresent(i);
      if (!c) {
        if (!(t.fields[i].flags & kOptional))
          return fail(std::string(t.name) + ": mandatory component " + t.fields[i].name + " missing");
        continue;
      }
      if (!encode(*c, depth + 1)) return false;
    }
    if (!anyExtension) return true;
    m_out.putSmallLength(t.count - t.rootCount);
    for (uint16_t i = t.rootCount; i < t.count; ++i) m_out.putBit(v.componentIfPresent(i) != nullptr);
    for (uint16_t i = t.rootCount; i < t.count; ++i)
      if (const AsnValue* c = v.componentIfPresent(i); c && !encodeAsOpen(*c, depth)) return false;
    return true;
  }

  bool encodeSequenceOf(const AsnType& t, const AsnValue& v, int depth) {
    SizeRule rule;
    if (!sizeRule(t, v.size(), rule)) return false;
    bool good = true;
    auto putRange = [&](uint64_t from, uint64_t n) {
      for (uint64_t i = from; good && i < from + n; ++i) good = encode(v[i], depth + 1);
    };
    if (rule.fixed() && rule.ub < 65536) {
      putRange(0, v.size());
    } else {
      chunked(v.size(), rule, false, putRange);
    }
    return good;
  }

  bool encodeChoice(const AsnType& t, const AsnValue& v, int depth) {
    if (v.choiceIndex() < 0) return failIn(t, "no alternative chosen");
    auto i = static_cast<uint64_t>(v.choiceIndex());
    if (t.extensible) {
      m_out.putBit(i >= t.rootCount);
    } else if (i >= t.rootCount) {
      return failIn(t, "alternative outside the type");
    }
    if (i < t.rootCount) {
      m_out.putConstrained(i, t.rootCount);
      return encode(*v.chosen(), depth + 1);
    }
    m_out.putSmall(i - t.rootCount);
    if (const AsnValue* c = v.chosen()) return encodeAsOpen(*c, depth);
    putOpen(v.octets());
    return true;
  }

  PerEncoder& m_out;
  std::string* m_error;
};

class Decoder {
public:
  Decoder(PerDecoder& in, uint64_t budgetBytes, std::string* error) : m_in(&in), m_budget(budgetBytes), m_error(error) {}

  bool decode(const AsnType& t, AsnValue& v, int depth) {
    if (depth > kPerMaxDepth) return fail("nesting too deep");
    if (v.type() != &t) v = AsnValue(t);
    switch (t.kind) {
      case AsnKind::Null: break;
      case AsnKind::Boolean: v.setBoolean(m_in->getBit()); break;
      case AsnKind::Integer: decodeInteger(t, v); break;
      case AsnKind::Enumerated: decodeEnumerated(t, v); break;
      case AsnKind::OctetString: decodeOctets(t, v); break;
      case AsnKind::BitString: decodeBits(t, v); break;
      case AsnKind::CharString: decodeChars(t, v); break;
      case AsnKind::ObjectId: decodeOid(t, v); break;
      case AsnKind::Sequence: decodeSequence(t, v, depth); break;
      case AsnKind::SequenceOf: decodeSequenceOf(t, v, depth); break;
      case AsnKind::Choice: decodeChoice(t, v, depth); break;
      case AsnKind::OpenType: decodeOpenValue(t, v, depth); break;
    }
    if (!m_in->ok()) return fail(std::string(t.name) + ": " + m_in->error());
    return true;
  }

private:
  /// Where the octets of a run lie in the input, and a copy of them for a reader that needs them in one
  /// piece when they do not lie so; what it allocates is charged while it is kept.
  class Spill {
  public:
    explicit Spill(Decoder& decoder) : m_decoder(decoder) {}
    Spill(const Spill&) = delete;
    Spill& operator=(const Spill&) = delete;
    ~Spill() { m_decoder.m_budget += m_charged; }

    /// Charges `bytes` that this spill allocates; false (and the decoding fails) past the budget.
    bool charge(uint64_t bytes) {
      if (!m_decoder.spend(bytes)) return false;
      m_charged += bytes;
      return true;
    }

    std::span<const uint8_t> one;  // the run when it lies in one piece
    std::vector<std::span<const uint8_t>> pieces;
    std::vector<uint8_t> bytes;

  private:
    Decoder& m_decoder;
    uint64_t m_charged = 0;
  };

  bool fail(const std::string& why) {
    if (m_error && m_error->empty()) *m_error = why;
    m_in->fail("malformed");
    return false;
  }

  /// Charges `bytes` of heap to the budget before they are allocated; false (and the decoding fails) when
  /// the budget would be overdrawn.
  bool spend(uint64_t bytes) {
    if (bytes > m_budget) {
      m_in->fail("more values than the input can hold");
      return fail("more values than the input can hold");
    }
    m_budget -= bytes;
    return true;
  }

  /// Runs `pass` over a copy of the input to learn what it counts, leaving the input where it was (or
  /// failed as the pass found it).
  template <typename Pass>
  uint64_t countAhead(Pass pass) {
    PerDecoder copy = *m_in;
    PerDecoder* real = m_in;
    m_in = &copy;
    const uint64_t counted = pass();
    m_in = real;
    if (!copy.ok()) *m_in = copy;
    return counted;
  }

  void decodeInteger(const AsnType& t, AsnValue& v) {
    if (t.extensible && m_in->getBit()) {
      v.setInteger(m_in->getUnconstrained());
      return;
    }
    if (t.hasLb && t.hasUb) {
      v.setInteger(t.lb + static_cast<int64_t>(m_in->getConstrained(static_cast<uint64_t>(t.ub - t.lb) + 1)));
    } else if (t.hasLb) {
      uint64_t off = m_in->getSemiConstrained();
      if (off > static_cast<uint64_t>(INT64_MAX - std::max<int64_t>(t.lb, 0))) {
        m_in->fail("whole number too large");
        return;
      }
      v.setInteger(t.lb + static_cast<int64_t>(off));
    } else {
      v.setInteger(m_in->getUnconstrained());
    }
  }

  void decodeEnumerated(const AsnType& t, AsnValue& v) {
    if (t.extensible && m_in->getBit()) {
      uint64_t k = m_in->getSmall();
      v.setInteger(static_cast<int64_t>(extensionIndex(t.rootCount, k)));
      return;
    }
    v.setInteger(static_cast<int64_t>(m_in->getConstrained(t.rootCount)));
  }

  SizeRule sizeRule(const AsnType& t) {
    SizeRule rule;
    if (t.extensible && m_in->getBit()) return rule;
    rule.bounded = t.hasUb;
    rule.lb = t.hasLb ? static_cast<uint64_t>(t.lb) : 0;
    rule.ub = t.hasUb ? static_cast<uint64_t>(t.ub) : 0;
    return rule;
  }

  /// Reads length-prefixed chunks; `item(count)` reads the items of one chunk. `bitsPerItem` is the least
  /// input one item takes, to refuse lengths the input cannot hold before anything is read (0 when an
  /// item may take no input at all: the item reader then charges each chunk before it allocates).
  template <typename ItemReader>
  void chunked(const SizeRule& rule, bool alignItems, uint64_t bitsPerItem, ItemReader item) {
    bool more = false;
    uint64_t total = 0;
    do {
      uint64_t n = m_in->getLength(rule.lb, rule.ub, rule.bounded, more);
      if (!m_in->ok()) return;
      if (bitsPerItem && n > m_in->remainingBits() / bitsPerItem) {
        m_in->fail("length beyond the end of the input");
        return;
      }
      if (alignItems && n > 0) m_in->align();
      item(n);
      total += n;
    } while (more && m_in->ok());
    if (total < rule.lb || (rule.bounded && total > rule.ub)) m_in->fail("size outside its constraint");
  }

  /// The octets of a length-prefixed run, without a copy: the pieces of the input they lie in, one unless
  /// the run comes in fragments or crosses from one fragment of an enclosing open type to the next.
  std::span<const std::span<const uint8_t>> octetPieces(const SizeRule& rule, Spill& spill) {
    uint64_t pieces = 0;
    auto eachPiece = [&](auto use) {
      chunked(rule, true, 8, [&](uint64_t count) {
        while (count > 0 && m_in->ok()) {
          const auto piece = m_in->viewOctets(count);
          count -= piece.size();
          use(piece);
        }
      });
    };
    // A first pass counts the pieces on a copy of the input. A run in one piece is then read: the input
    // goes on from where the copy stopped. Several pieces are listed by a second pass.
    PerDecoder ahead = *m_in;
    PerDecoder* real = m_in;
    m_in = &ahead;
    eachPiece([&](std::span<const uint8_t> piece) {
      if (++pieces == 1) spill.one = piece;
    });
    m_in = real;
    if (pieces <= 1 || !ahead.ok()) {
      *m_in = ahead;
      if (pieces == 0 || !m_in->ok()) return {};
      return {&spill.one, 1};
    }
    if (!spill.charge(pieces * sizeof(std::span<const uint8_t>))) return {};
    spill.pieces.reserve(pieces);
    eachPiece([&](std::span<const uint8_t> piece) { spill.pieces.push_back(piece); });
    if (!m_in->ok()) return {};
    return spill.pieces;
  }

  /// The octets of a length-prefixed run in one piece: where they lie in the input when they do, else
  /// gathered into `spill`.
  std::span<const uint8_t> octetRun(const SizeRule& rule, Spill& spill) {
    const auto pieces = octetPieces(rule, spill);
    if (pieces.size() <= 1) return pieces.empty() ? std::span<const uint8_t>() : pieces.front();
    uint64_t total = 0;
    for (const auto& piece : pieces) total += piece.size();
    if (!spill.charge(total)) return {};
    spill.bytes.reserve(total);
    for (const auto& piece : pieces) spill.bytes.insert(spill.bytes.end(), piece.begin(), piece.end());
    return spill.bytes;
  }

  /// Moves the value's payload of `count` units into place, charged first: `fill(room)` writes it.
  template <typename Room, typename Fill>
  void payload(const AsnType& t, uint64_t count, Room room, Fill fill, bool narrowChars = false) {
    if (!m_in->ok() || !spend(AsnValue::payloadHeapBytes(t, count, narrowChars))) return;
    fill(room(count));
  }

  void decodeOctets(const AsnType& t, AsnValue& v) {
    SizeRule rule = sizeRule(t);
    if (rule.fixed() && rule.ub < 65536) {
      if (rule.ub > 2) m_in->align();
      if (rule.ub > m_in->remainingBits() / 8) {
        m_in->fail("truncated input");
        return;
      }
      payload(t, rule.ub, [&](uint64_t n) { return v.octetRoom(n); },
              [&](uint8_t* room) { m_in->getOctetsInto(room, rule.ub); });
      return;
    }
    Spill spill(*this);
    const auto bytes = octetRun(rule, spill);
    payload(t, bytes.size(), [&](uint64_t n) { return v.octetRoom(n); },
            [&](uint8_t* room) { std::copy(bytes.begin(), bytes.end(), room); });
  }

  void decodeBits(const AsnType& t, AsnValue& v) {
    SizeRule rule = sizeRule(t);
    const bool fixed = rule.fixed() && rule.ub < 65536;
    if (fixed && rule.ub > 16) m_in->align();
    const uint64_t total = fixed ? rule.ub : countAhead([&] {
      uint64_t n = 0;
      chunked(rule, true, 1, [&](uint64_t count) {
        m_in->skipBits(count);
        n += count;
      });
      return n;
    });
    if (fixed && total > m_in->remainingBits()) {
      m_in->fail("truncated input");
      return;
    }
    payload(t, total, [&](uint64_t n) { return v.bitRoom(n); }, [&](uint8_t* room) {
      std::fill_n(room, (total + 7) / 8, uint8_t{0});
      uint64_t at = 0;
      auto getRange = [&](uint64_t n) {
        for (uint64_t i = 0; i < n && m_in->ok(); ++i, ++at) {
          if (m_in->getBit()) room[at / 8] |= static_cast<uint8_t>(0x80u >> (at % 8));
        }
      };
      if (fixed) {
        getRange(total);
      } else {
        chunked(rule, true, 1, getRange);
      }
    });
  }

  void decodeChars(const AsnType& t, AsnValue& v) {
    if (!isKnownMultiplier(t.charSet)) {
      Spill spill(*this);
      const auto bytes = octetRun(SizeRule{}, spill);
      const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      const bool utf8 = t.charSet == CharSet::Utf8;
      if (utf8) {
        payload(t, utf8Decode(text, nullptr), [&](uint64_t n) { return v.charRoom(n); },
                [&](char32_t* room) { utf8Decode(text, room); });
      } else {
        payload(t, bytes.size(), [&](uint64_t n) { return v.narrowCharRoom(n); },
                [&](uint8_t* room) { std::copy(bytes.begin(), bytes.end(), room); }, true);
      }
      return;
    }
    Alphabet a = alphabetOf(t);
    SizeRule rule = sizeRule(t);
    const bool alignChars = charsAligned(rule, a);
    const bool fixed = rule.fixed() && rule.ub < 65536;
    if (fixed && alignChars) m_in->align();
    const uint64_t total = fixed ? rule.ub : countAhead([&] {
      uint64_t n = 0;
      chunked(rule, alignChars, a.width, [&](uint64_t count) {
        m_in->skipBits(count * a.width);
        n += count;
      });
      return n;
    });
    if (fixed && total * a.width > m_in->remainingBits()) {
      m_in->fail("truncated input");
      return;
    }
    auto fill = [&](auto* room) {
      std::fill_n(room, total, 0);
      auto getRange = [&](uint64_t n) {
        for (uint64_t i = 0; i < n && m_in->ok(); ++i) {
          uint64_t code = m_in->getBits(a.width);
          if (a.indexed ? code >= a.size() : !a.contains(static_cast<char32_t>(code))) {
            m_in->fail(a.indexed ? "character index outside the alphabet" : "character outside the permitted alphabet");
            return;
          }
          *room++ = static_cast<std::remove_reference_t<decltype(*room)>>(a.indexed ? a.at(code) : code);
        }
      };
      if (fixed) {
        getRange(total);
      } else {
        chunked(rule, alignChars, a.width, getRange);
      }
    };
    // An alphabet of codes below 256 needs one octet a character.
    if (a.maxCode() < 0x100) {
      payload(t, total, [&](uint64_t n) { return v.narrowCharRoom(n); }, fill, true);
    } else {
      payload(t, total, [&](uint64_t n) { return v.charRoom(n); }, fill);
    }
  }

  /// The arcs of an object identifier's contents octets, written to `out` when it is not nullptr;
  /// 0 when the contents are no valid identifier.
  static size_t oidArcs(std::span<const uint8_t> bytes, uint32_t* out, const char*& why) {
    size_t count = 0;
    uint64_t arc = 0;
    bool pending = false;
    for (uint8_t b : bytes) {
      if (!pending && b == 0x80) {
        why = "object identifier arc with a leading zero octet";
        return 0;
      }
      arc = (arc << 7) | (b & 0x7F);
      pending = true;
      if (arc > UINT32_MAX + uint64_t{80}) {
        why = "object identifier arc too large";
        return 0;
      }
      if (b & 0x80) continue;
      if (count == 0) {
        uint64_t first = arc < 40 ? 0 : arc < 80 ? 1 : 2;
        if (out) {
          out[0] = static_cast<uint32_t>(first);
          out[1] = static_cast<uint32_t>(arc - 40 * first);
        }
        count = 2;
      } else {
        if (out) out[count] = static_cast<uint32_t>(arc);
        ++count;
      }
      arc = 0;
      pending = false;
    }
    if (pending || count < 2) {
      why = "bad object identifier";
      return 0;
    }
    return count;
  }

  void decodeOid(const AsnType& t, AsnValue& v) {
    Spill spill(*this);
    const auto bytes = octetRun(SizeRule{}, spill);
    if (!m_in->ok()) return;
    const char* why = "";
    const size_t count = oidArcs(bytes, nullptr, why);
    if (count == 0) {
      m_in->fail(why);
      return;
    }
    payload(t, count, [&](uint64_t n) { return v.arcRoom(n); }, [&](uint32_t* room) { oidArcs(bytes, room, why); });
  }

  /// Decodes a value from the contents of an open type, reading them where they lie in the input: a value
  /// in fragments is read across them without being gathered first.
  bool decodeFromOpen(const AsnType& t, AsnValue& v, int depth) {
    Spill spill(*this);
    const auto pieces = octetPieces(SizeRule{}, spill);
    if (!m_in->ok()) return false;
    PerDecoder sub(pieces);
    PerDecoder* outer = m_in;
    m_in = &sub;
    bool good = decode(t, v, depth + 1);
    m_in = outer;
    if (!good) m_in->fail("malformed open type contents");
    return good;
  }

  void decodeOpenValue(const AsnType& t, AsnValue& v, int depth) {
    if (t.element) {
      if (spend(AsnValue::nodeHeapBytes())) decodeFromOpen(*t.element, v.contents(), depth);
      return;
    }
    Spill spill(*this);
    const auto bytes = octetRun(SizeRule{}, spill);
    payload(t, bytes.size(), [&](uint64_t n) { return v.octetRoom(n); },
            [&](uint8_t* room) { std::copy(bytes.begin(), bytes.end(), room); });
  }

  /// Reads `count` presence bits and says how many are set; the bits stay in the input to be looked at
  /// again by position.
  uint64_t presenceBits(uint64_t count) {
    uint64_t set = 0;
    for (uint64_t i = 0; i < count && m_in->ok(); ++i) set += m_in->getBit();
    return set;
  }

  void decodeSequence(const AsnType& t, AsnValue& v, int depth) {
    bool extended = t.extensible && m_in->getBit();
    const size_t presenceAt = m_in->bitPosition();
    const auto optionals = static_cast<uint64_t>(
        std::count_if(t.fields, t.fields + t.rootCount, [](const AsnField& f) { return f.flags & kOptional; }));
    const uint64_t presentCount = t.rootCount - optionals + presenceBits(optionals);
    if (!m_in->ok() || !spend(v.componentRoomHeapBytes(presentCount))) return;
    v.reserveComponents(presentCount);
    for (uint16_t i = 0, optional = 0; i < t.rootCount && m_in->ok(); ++i) {
      if ((t.fields[i].flags & kOptional) && !m_in->peekBit(presenceAt + optional++)) continue;
      AsnValue& c = v.componentAt(i);
      if (!decode(*t.fields[i].type, c, depth + 1)) return;
      c.setPresent(true);
    }
    if (!extended || !m_in->ok()) return;
    uint64_t n = m_in->getSmallLength();
    if (n > m_in->remainingBits()) {
      m_in->fail("extension bit map beyond the end of the input");
      return;
    }
    const size_t addedAt = m_in->bitPosition();
    const uint64_t known = std::min<uint64_t>(n, t.count - t.rootCount);
    const uint64_t addedKnown = presenceBits(known);
    presenceBits(n - known);
    if (!m_in->ok() || !spend(v.componentRoomHeapBytes(addedKnown))) return;
    v.reserveComponents(addedKnown);
    for (uint64_t i = 0; i < n && m_in->ok(); ++i) {
      if (!m_in->peekBit(addedAt + i)) continue;
      uint64_t index = t.rootCount + i;
      if (index >= t.count) {
        Spill spill(*this);
        octetPieces(SizeRule{}, spill);  // an addition of a later version: skipped
        continue;
      }
      AsnValue& c = v.componentAt(index);
      if (!decodeFromOpen(*t.fields[index].type, c, depth)) return;
      c.setPresent(true);
    }
  }

  /// How many elements a list that comes in fragments has, learnt by decoding it once on a copy of the input
  /// with each element thrown away after it is read: the list then gets one block of its full size instead
  /// of one per fragment. The elements are charged as the real pass charges them, so the look-ahead stops
  /// where the real pass would.
  uint64_t fragmentedLength(const SizeRule& rule, const AsnType& element, int depth) {
    const uint64_t budget = m_budget;
    const uint64_t total = countAhead([&] {
      uint64_t n = 0;
      chunked(rule, false, 0, [&](uint64_t count) {
        for (uint64_t i = 0; i < count && m_in->ok(); ++i) {
          AsnValue scratch;
          if (!spend(sizeof(AsnValue)) || !decode(element, scratch, depth + 1)) return;
        }
        n += count;
      });
      return n;
    });
    m_budget = budget;
    return total;
  }

  void decodeSequenceOf(const AsnType& t, AsnValue& v, int depth) {
    SizeRule rule = sizeRule(t);
    const bool fixed = rule.fixed() && rule.ub < 65536;
    uint64_t total = rule.ub;
    if (!fixed) {
      PerDecoder ahead = *m_in;
      bool more = false;
      total = ahead.getLength(rule.lb, rule.ub, rule.bounded, more);
      if (more) total = fragmentedLength(rule, *t.element, depth);
    }
    if (!m_in->ok() || !spend(total ? AsnValue::blockHeapBytes(total) : 0)) return;
    v.reserveElements(total);
    auto getRange = [&](uint64_t n) {
      for (uint64_t i = 0; i < n && m_in->ok(); ++i)
        if (!decode(*t.element, v.append(), depth + 1)) return;
    };
    if (fixed) {
      getRange(rule.ub);
    } else {
      chunked(rule, false, 0, getRange);
    }
  }

  void decodeChoice(const AsnType& t, AsnValue& v, int depth) {
    if (t.extensible && m_in->getBit()) {
      uint64_t k = m_in->getSmall();
      if (!m_in->ok()) return;
      if (k >= static_cast<uint64_t>(t.count - t.rootCount)) {
        Spill spill(*this);
        const auto bytes = octetRun(SizeRule{}, spill);
        if (m_in->ok() && spend(AsnValue::unknownNodeHeapBytes() + AsnValue::payloadHeapBytes(t, bytes.size())))
          v.setUnknownAlternative(extensionIndex(t.rootCount, k), bytes);
        return;
      }
      if (!spend(AsnValue::nodeHeapBytes())) return;
      AsnValue& alt = v.selectIndex(t.rootCount + k);
      decodeFromOpen(*alt.type(), alt, depth);
      return;
    }
    if (t.rootCount == 0) {
      m_in->fail("choice without root alternatives");
      return;
    }
    uint64_t i = m_in->getConstrained(t.rootCount);
    if (!m_in->ok() || !spend(AsnValue::nodeHeapBytes())) return;
    AsnValue& alt = v.selectIndex(i);
    decode(*alt.type(), alt, depth + 1);
  }

  PerDecoder* m_in;
  uint64_t m_budget;
  std::string* m_error;
};

}  // namespace

bool perEncodeInto(PerEncoder& encoder, const AsnValue& value, std::string* error) {
  Encoder enc(encoder, error);
  return enc.encode(value, 0);
}

bool perEncode(const AsnValue& value, std::vector<uint8_t>& out, std::string* error) {
  PerEncoder encoder;
  if (!perEncodeInto(encoder, value, error)) return false;
  out = encoder.take();
  if (out.empty()) out.push_back(0);
  return true;
}

bool perDecode(const AsnType& type, std::span<const uint8_t> data, AsnValue& out, std::string* error,
               size_t* consumedOctets) {
  PerDecoder in(data);
  out = AsnValue(type);
  std::string why;
  Decoder dec(in, kPerDecodeBudgetFixed + kPerDecodeBudgetPerOctet * data.size(), &why);
  bool good = dec.decode(type, out, 0) && in.ok();
  if (!good) {
    if (error) *error = why.empty() ? in.error() : why;
    return false;
  }
  if (consumedOctets) *consumedOctets = (in.bitPosition() + 7) / 8;
  return true;
}

}  // namespace h323
