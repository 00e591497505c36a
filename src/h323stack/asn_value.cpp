/*
 * Implements the storage behind AsnValue: one word packs type address, flags and slot, and the
 * store bits in it say how the eight-byte union is to be read. Payload setters all go through
 * payloadRoom, SEQUENCE components through componentAt and reserveComponents, SEQUENCE OF elements
 * through growElements, and single inner values through setNode or setUnknownAlternative.
 * release() frees whichever form is held and returns the value to Plain. Code that changes the
 * union must set the store bits to match, because copying, moving and releasing rely on them.
 */
#include "h323stack/asn_value.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>

namespace h323 {

// A malformed sequence costs one octet and yields one U+FFFD, after which decoding resumes at the
// next octet. For E2 82 41 the third octet is no continuation, so E2 and then 82 each give U+FFFD
// and 41 gives "A". There is never more than one character per octet, which bounds the room `out`
// needs.
size_t utf8Decode(std::string_view s, char32_t* out) {
  size_t count = 0;
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<uint8_t>(s[i]);
    char32_t cp = 0xFFFD;
    size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
    }
    if (len > 1) {
      bool good = i + len <= s.size();
      // Keeps the lead octet's own bits: the mask is 1F for two octets, 0F for three and 07 for
      // four.
      char32_t v = c & (0x7F >> len);
      for (size_t k = 1; good && k < len; ++k) {
        auto cc = static_cast<uint8_t>(s[i + k]);
        if ((cc & 0xC0) != 0x80) good = false;
        v = (v << 6) | (cc & 0x3F);
      }
      if (good) {
        cp = v;
      } else {
        len = 1;
      }
    }
    if (out) out[count] = cp;
    ++count;
    i += len;
  }
  return count;
}

std::u32string utf8ToChars(std::string_view s) {
  // Starts with room for the worst case, one character per octet, and then trims to the number
  // decoded.
  std::u32string out(s.size(), U'\0');
  out.resize(utf8Decode(s, out.data()));
  return out;
}

std::string charsToUtf8(std::u32string_view chars) {
  std::string out;
  for (char32_t cp : chars) {
    // Four-octet characters can hold numbers beyond Unicode, which the four-octet form below is
    // not meant to carry.
    if (cp > 0x10FFFF) cp = 0xFFFD;
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

/// Components or elements side by side, after this header in the same allocation. A SEQUENCE that needs
/// more room than it has gets a new block in front, which links to the older block (or the older lone
/// component) after its items, so adding a component never moves the others; a SEQUENCE OF keeps one block.
struct AsnValue::Block {
  // Shares a word with the capacity, which is why create() refuses capacities of 2^31 and more.
  static constexpr uint32_t kChained = 0x80000000u;
  /// In the link to older storage: it is a lone component, not a block.
  static constexpr uintptr_t kLoneComponent = 1;

  uint32_t count;
  uint32_t room;  ///< capacity, with kChained set when older storage follows

  uint32_t capacity() const { return room & ~kChained; }
  // Only the first `count` items are constructed; the rest up to capacity() is raw memory and must
  // be filled by placement new.
  AsnValue* items() { return reinterpret_cast<AsnValue*>(this + 1); }
  // Lies behind the full capacity, not behind the last constructed item. It exists only when
  // kChained is set, so that bit must be tested before this is read.
  uintptr_t& link() { return *reinterpret_cast<uintptr_t*>(items() + capacity()); }
  Block* next() { return room & kChained && !(link() & kLoneComponent) ? reinterpret_cast<Block*>(link()) : nullptr; }
  AsnValue* loneComponent() {
    return room & kChained && (link() & kLoneComponent) ? reinterpret_cast<AsnValue*>(link() & ~kLoneComponent)
                                                        : nullptr;
  }

  // With 8 bytes of header and 16 per value, four items take 72 bytes, or 80 with a link.
  static size_t bytes(size_t capacity, bool chained) {
    return sizeof(Block) + capacity * sizeof(AsnValue) + (chained ? sizeof(uintptr_t) : 0);
  }
  /// A block in front of `older` storage: a block, or a lone component with kLoneComponent set.
  static Block* create(size_t capacity, uintptr_t older = 0) {
    if (capacity >= kChained) throw std::length_error("too many values in one block");
    void* raw = ::operator new(bytes(capacity, older != 0));
    auto* block = new (raw) Block{0, static_cast<uint32_t>(capacity) | (older ? kChained : 0)};
    if (older) block->link() = older;
    return block;
  }
  // A block owns all the older storage it links to. The link is read before the block is freed,
  // and the loop keeps a long chain from recursing.
  static void destroy(Block* block) noexcept {
    while (block) {
      Block* older = block->next();
      delete block->loneComponent();
      std::destroy_n(block->items(), block->count);
      block->~Block();
      ::operator delete(block);
      block = older;
    }
  }
};

/// The value of an unknown CHOICE alternative with the alternative's index, which may be too large for a
/// slot.
struct AsnValue::Unknown {
  // Must stay the first member: the owning CHOICE stores the address of `contents` and casts it
  // back to Unknown, which works only while both share one address.
  AsnValue contents;
  uint32_t index;
};

static_assert(sizeof(AsnValue::Block) == 8);
static_assert(sizeof(AsnValue) == 16, "a decoded value's size is what the decoder's budget is made for");
static_assert(alignof(AsnType) >= 8, "the low bits of a type's address hold the value's flags");
static_assert(std::is_standard_layout_v<AsnValue> && std::is_standard_layout_v<AsnValue::Unknown>);

namespace {

/// Where a value that is no known alternative keeps the contents of an unknown CHOICE extension.
constexpr AsnType kUnknownAlternative{"unknown alternative", AsnKind::OpenType};

// Integers and containers must be excluded, since the last byte of their union would otherwise be
// read as the count of an inline payload. A value without a type counts as octets, in line with
// kind().
bool isPayloadKind(const AsnType* type) {
  if (!type) return true;
  switch (type->kind) {
    case AsnKind::OctetString:
    case AsnKind::BitString:
    case AsnKind::CharString:
    case AsnKind::ObjectId:
    case AsnKind::OpenType: return true;
    default: return false;
  }
}

/// The heap payload's count sits in front of its units.
constexpr size_t kCountBytes = sizeof(uint32_t);

}  // namespace

// The address must leave the three low bits and the top 16 free, as flags, store and slot are
// packed around it.
AsnValue::AsnValue(const AsnType& type) {
  const auto address = reinterpret_cast<uintptr_t>(&type);
  if ((address & ~kTypeBits) != 0) throw std::logic_error(std::string(type.name) + ": type outside the usable addresses");
  m_word = address;
}

size_t AsnValue::unknownNodeHeapBytes() {
  return sizeof(Unknown);
}

size_t AsnValue::blockHeapBytes(size_t count) {
  return Block::bytes(count, false);
}

// Mirrors the choices of reserveComponents and must change with it. With nothing stored, one
// component costs 16 bytes and three cost 8 + 48 = 56; if a lone component already exists, three
// cost 64 because of the link. A head block with enough free items costs nothing.
size_t AsnValue::componentRoomHeapBytes(size_t count) const {
  if (count == 0) return 0;
  switch (store()) {
    case Store::Blocks: {
      const Block* head = m_u.blocks;
      return head->capacity() - head->count >= count ? 0 : Block::bytes(count, true);
    }
    case Store::Node: return Block::bytes(count, true);
    default: return count == 1 ? nodeHeapBytes() : Block::bytes(count, false);
  }
}

size_t AsnValue::payloadBytes(AsnKind kind, uint64_t units, bool wide) {
  switch (kind) {
    case AsnKind::BitString: return static_cast<size_t>((units + 7) / 8);
    case AsnKind::CharString: return static_cast<size_t>(units) * (wide ? sizeof(char32_t) : 1);
    case AsnKind::ObjectId: return static_cast<size_t>(units) * sizeof(uint32_t);
    default: return static_cast<size_t>(units);
  }
}

// Uses the same inline limit as payloadRoom: 7 octets cost nothing, while 8 cost 12 with the count
// in front.
size_t AsnValue::payloadHeapBytes(const AsnType& type, uint64_t count, bool narrowChars) {
  const size_t bytes = payloadBytes(type.kind, count, !narrowChars);
  return bytes > kInlineBytes ? kCountBytes + bytes : 0;
}

uint32_t AsnValue::payloadCount() const {
  if (store() == Store::Heap) {
    uint32_t count;
    std::memcpy(&count, m_u.heap, kCountBytes);
    return count;
  }
  // Seven inline bytes hold at most 56 units, those of a bit string, so seven bits suffice for the
  // count. The top bit marks wide characters and is moved to where the heap count has it: 0x81
  // means one wide character.
  const uint8_t inlined = m_u.bytes[kInlineBytes];
  return (inlined & 0x7Fu) | (inlined & 0x80u ? kWideChars : 0);
}

// The slot and the absent flag are copied along with the type, because componentSlot finds the
// components of a copied SEQUENCE by their slots.
AsnValue::AsnValue(const AsnValue& other) : m_word(other.m_word & ~kStoreBits) {
  switch (other.store()) {
    case Store::Plain: m_u = other.m_u; break;
    case Store::Heap: {
      const uint32_t count = other.payloadCount();
      const size_t n = kCountBytes + payloadBytes(other.kind(), count & ~kWideChars, count & kWideChars);
      m_u.heap = static_cast<uint8_t*>(::operator new(n));
      std::memcpy(m_u.heap, other.m_u.heap, n);
      break;
    }
    case Store::Node:
      if (other.holdsUnknown()) {
        const auto* unknown = reinterpret_cast<const Unknown*>(other.m_u.node);
        m_u.node = &(new Unknown{unknown->contents, unknown->index})->contents;
      } else {
        m_u.node = new AsnValue(*other.m_u.node);
      }
      break;
    case Store::Blocks: {
      // A chain of blocks is flattened into one block of exact size. This may change the order in
      // which components lie in memory, which is harmless since they are found by slot; a SEQUENCE
      // OF has a single block and keeps its order.
      size_t total = 0;
      for (Block* b = other.m_u.blocks; b; b = b->next()) total += b->count + (b->loneComponent() ? 1 : 0);
      Block* copy = Block::create(total);
      try {
        for (Block* b = other.m_u.blocks; b; b = b->next()) {
          for (uint32_t i = 0; i < b->count; ++i, ++copy->count) new (copy->items() + copy->count) AsnValue(b->items()[i]);
          if (AsnValue* lone = b->loneComponent()) new (copy->items() + copy->count++) AsnValue(*lone);
        }
      } catch (...) {
        Block::destroy(copy);
        throw;
      }
      m_u.blocks = copy;
      break;
    }
  }
  setStore(other.store());
}

// Only the slot, the top 16 bits, is taken here. takeFrom preserves the slot of its target and
// brings over the rest.
AsnValue::AsnValue(AsnValue&& other) noexcept : m_word(other.m_word & ~(~uint64_t{0} >> (64 - kSlotShift))) {
  takeFrom(other);
}

AsnValue& AsnValue::operator=(const AsnValue& other) {
  // The copy is complete before the old content goes, so a failed allocation leaves this value
  // unchanged and `other` may lie inside it.
  if (this != &other) *this = AsnValue(other);
  return *this;
}

AsnValue& AsnValue::operator=(AsnValue&& other) noexcept {
  if (this != &other) {
    AsnValue taken(std::move(other));  // `other` may lie inside this value, which release() frees
    release();
    takeFrom(taken);
  }
  return *this;
}

// Takes type, store and absent flag with the content but keeps this value's slot, so a component
// in slot 2 assigned from one in slot 5 stays in slot 2. The target must hold nothing on the heap,
// as its union is overwritten without being freed. The source is left Plain with its type, so its
// destructor frees nothing.
void AsnValue::takeFrom(AsnValue& other) noexcept {
  const uint64_t kept = m_word & ~(~uint64_t{0} >> (64 - kSlotShift));
  m_word = kept | (other.m_word & (~uint64_t{0} >> (64 - kSlotShift)));
  m_u = other.m_u;
  other.m_word &= ~kStoreBits;
  other.m_u.integer = 0;
}

// Recognises the marker type by its address. This decides whether the node is copied and deleted
// as an Unknown or as a plain AsnValue, so the marker must not be used for any other node.
bool AsnValue::holdsUnknown() const {
  return store() == Store::Node && kind() == AsnKind::Choice && m_u.node->type() == &kUnknownAlternative;
}

// Frees inner values recursively through their destructors. Type, slot and absent flag stay, so
// the value can be filled again in the same place; references into it become invalid.
void AsnValue::release() noexcept {
  switch (store()) {
    case Store::Plain: break;
    case Store::Heap: ::operator delete(m_u.heap); break;
    case Store::Node:
      if (holdsUnknown()) {
        delete reinterpret_cast<Unknown*>(m_u.node);
      } else {
        delete m_u.node;
      }
      break;
    case Store::Blocks: Block::destroy(m_u.blocks); break;
  }
  setStore(Store::Plain);
  m_u.integer = 0;
}

void AsnValue::setInteger(int64_t v) {
  release();
  m_u.integer = v;
}

const uint8_t* AsnValue::payloadData() const {
  return store() == Store::Heap ? m_u.heap + kCountBytes : m_u.bytes;
}

// The new room is allocated before the old content is released, so a failure leaves the value as
// it was. Heap room comes back uninitialised, and a caller whose source may lie in the old payload
// must copy it first. A bit string of 56 bits stays inline, while 57 bits need 8 bytes and go to
// the heap.
void* AsnValue::payloadRoom(uint64_t units, bool wide) {
  if (units >= kWideChars) throw std::length_error(std::string(typeName()) + ": value too long");
  const size_t bytes = payloadBytes(kind(), units, wide);
  const uint32_t count = static_cast<uint32_t>(units) | (wide ? kWideChars : 0);
  uint8_t* heap = bytes > kInlineBytes ? static_cast<uint8_t*>(::operator new(kCountBytes + bytes)) : nullptr;
  release();
  if (heap) {
    std::memcpy(heap, &count, kCountBytes);
    m_u.heap = heap;
    setStore(Store::Heap);
    // The count's four bytes keep the data aligned for arcs and wide characters, which are four
    // octets each.
    return heap + kCountBytes;
  }
  m_u.bytes[kInlineBytes] = static_cast<uint8_t>(units | (wide ? 0x80u : 0));
  return m_u.bytes;
}

uint8_t* AsnValue::octetRoom(size_t count) {
  // A BIT STRING counts its units in bits, so its octets are converted to keep the stored count
  // right.
  return static_cast<uint8_t*>(payloadRoom(kind() == AsnKind::BitString ? uint64_t{count} * 8 : count));
}

uint8_t* AsnValue::bitRoom(uint64_t bitCount) {
  return static_cast<uint8_t*>(payloadRoom(bitCount));
}

char32_t* AsnValue::charRoom(size_t count) {
  return static_cast<char32_t*>(payloadRoom(count, true));
}

uint8_t* AsnValue::narrowCharRoom(size_t count) {
  return static_cast<uint8_t*>(payloadRoom(count));
}

std::span<const uint8_t> AsnValue::octets() const {
  // The raw encoding of an unknown alternative sits one level down, in the inner open type, and is
  // shown as if the CHOICE held it.
  if (kind() == AsnKind::Choice) return holdsUnknown() ? m_u.node->octets() : std::span<const uint8_t>();
  if (!isPayloadKind(type()) || !holdsPayload()) return {};
  if (kind() == AsnKind::CharString || kind() == AsnKind::ObjectId) return {};
  return {payloadData(), payloadBytes(kind(), units(), false)};
}

void AsnValue::setOctets(std::span<const uint8_t> bytes) {
  setBits(bytes, uint64_t{bytes.size()} * 8);
}

uint64_t AsnValue::bitCount() const {
  if (!isPayloadKind(type()) || !holdsPayload()) return 0;
  if (kind() == AsnKind::BitString) return units();
  return octets().size() * uint64_t{8};
}

// Twelve bits given as the single octet AB need n = 2 octets and are stored as AB 00 with a count
// of 12. Kinds other than BIT STRING count octets, so a bit count that is no multiple of 8 is
// refused for them.
void AsnValue::setBits(std::span<const uint8_t> bytes, uint64_t bitCount) {
  if (kind() == AsnKind::CharString || kind() == AsnKind::ObjectId)
    throw std::logic_error(std::string(typeName()) + " holds no octets");
  const bool bits = kind() == AsnKind::BitString;
  if (!bits && bitCount % 8) throw std::logic_error(std::string(typeName()) + " holds whole octets");
  const auto n = static_cast<size_t>((bitCount + 7) / 8);
  bytes = bytes.first(std::min(n, bytes.size()));
  // `bytes` may be this value's own octets: they are then copied before the room for the new ones is made.
  std::vector<uint8_t> own;
  const std::span<const uint8_t> held = octets();
  // std::less gives a total order even for pointers into unrelated storage, where the built-in
  // comparison promises none.
  if (!bytes.empty() && !held.empty() && !std::less<>()(bytes.data(), held.data()) &&
      std::less<>()(bytes.data(), held.data() + held.size())) {
    own.assign(bytes.begin(), bytes.end());
    bytes = own;
  }
  uint8_t* to = static_cast<uint8_t*>(payloadRoom(bits ? bitCount : n));
  std::copy(bytes.begin(), bytes.end(), to);
  // Needed because heap room is uninitialised and the source may be shorter than the bits asked
  // for.
  std::fill(to + bytes.size(), to + n, uint8_t{0});
}

bool AsnValue::bit(uint64_t index) const {
  if (index >= bitCount()) return false;
  // Bit 0 is the top bit of the first octet, so index 9 reads the second octet shifted right by 6.
  return (payloadData()[index / 8] >> (7 - index % 8)) & 1u;
}

std::u32string AsnValue::chars() const {
  if (kind() != AsnKind::CharString || !type() || !holdsPayload()) return {};
  const uint32_t count = payloadCount();
  const size_t n = count & ~kWideChars;
  std::u32string out(n, U'\0');
  if (count & kWideChars) {
    std::memcpy(out.data(), payloadData(), n * sizeof(char32_t));
  } else {
    std::copy_n(payloadData(), n, out.begin());
  }
  return out;
}

void AsnValue::setChars(std::u32string_view chars) {
  const std::u32string copy(chars);
  // One character of 0x100 or more makes the whole string take four octets per character.
  // Otherwise each takes one, and up to seven characters fit in the value itself.
  if (std::all_of(copy.begin(), copy.end(), [](char32_t c) { return c < 0x100; })) {
    std::copy(copy.begin(), copy.end(), narrowCharRoom(copy.size()));
  } else {
    std::memcpy(charRoom(copy.size()), copy.data(), copy.size() * sizeof(char32_t));
  }
}

// The span points into the value or its heap payload, so it ends with the next change of the
// value.
std::span<const uint32_t> AsnValue::arcs() const {
  if (kind() != AsnKind::ObjectId || !type() || !holdsPayload()) return {};
  return {reinterpret_cast<const uint32_t*>(payloadData()), units()};
}

void AsnValue::setArcs(std::span<const uint32_t> arcs) {
  // Copied first because the arcs may be this value's own, which arcRoom releases.
  const std::vector<uint32_t> copy(arcs.begin(), arcs.end());
  std::memcpy(arcRoom(copy.size()), copy.data(), copy.size() * sizeof(uint32_t));
}

uint32_t* AsnValue::arcRoom(size_t count) {
  return static_cast<uint32_t*>(payloadRoom(count));
}

int AsnValue::indexOrThrow(std::string_view name) const {
  int i = type() ? type()->indexOf(name) : -1;
  if (i < 0) throw std::logic_error(std::string(typeName()) + " has no component " + std::string(name));
  return i;
}

std::string_view AsnValue::enumName() const {
  const int64_t i = integer();
  if (!type() || i < 0 || i >= type()->count) return {};
  return type()->fields[i].name;
}

void AsnValue::setEnum(std::string_view name) {
  setInteger(indexOrThrow(name));
}

std::string AsnValue::text() const {
  if (kind() != AsnKind::CharString || !type() || !holdsPayload()) return {};
  if (payloadCount() & kWideChars) return charsToUtf8(chars());
  std::string out;
  const std::span<const uint8_t> narrow(payloadData(), units());
  out.reserve(narrow.size());
  // Narrow characters are code points below 256, not UTF-8, so those from 0x80 on need two octets:
  // E9 becomes C3 A9.
  for (uint8_t c : narrow) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

void AsnValue::setText(std::string_view utf8) {
  setChars(utf8ToChars(utf8));
}

std::string AsnValue::oidText() const {
  std::string out;
  for (uint32_t arc : arcs()) {
    if (!out.empty()) out.push_back('.');
    out += std::to_string(arc);
  }
  return out;
}

// The value is set only after the whole text has been parsed. An empty part, a trailing dot, an
// arc that does not fit 32 bits or fewer than two arcs end in false: "1.2." fails at its last dot,
// while "0.0.8" gives three arcs.
bool AsnValue::setOidText(std::string_view dotted) {
  std::vector<uint32_t> arcs;
  const char* p = dotted.data();
  const char* end = p + dotted.size();
  while (p < end) {
    uint32_t arc = 0;
    auto [next, ec] = std::from_chars(p, end, arc);
    if (ec != std::errc() || next == p) return false;
    arcs.push_back(arc);
    p = next;
    if (p < end) {
      if (*p != '.') return false;
      ++p;
      if (p == end) return false;
    }
  }
  if (arcs.size() < 2) return false;
  setArcs(arcs);
  return true;
}

// Searches by slot through the whole chain, as components lie in the order they were added and not
// in type order. Absent components are found too, so callers that care must check isPresent().
AsnValue* AsnValue::componentSlot(size_t index) const {
  if (kind() != AsnKind::Sequence) return nullptr;
  if (store() == Store::Node) return m_u.node->slot() == index ? m_u.node : nullptr;
  if (store() != Store::Blocks) return nullptr;
  for (Block* b = m_u.blocks; b; b = b->next()) {
    for (uint32_t i = 0; i < b->count; ++i)
      if (b->items()[i].slot() == index) return b->items() + i;
    if (AsnValue* lone = b->loneComponent(); lone && lone->slot() == index) return lone;
  }
  return nullptr;
}

void AsnValue::reserveComponents(size_t count) {
  if (kind() != AsnKind::Sequence || !type()) throw std::logic_error(std::string(typeName()) + " is not a SEQUENCE");
  if (componentRoomHeapBytes(count) == 0) return;
  switch (store()) {
    // The old storage is linked rather than moved, which keeps references to its components valid.
    // From here on only the new head block is filled.
    case Store::Blocks: m_u.blocks = Block::create(count, reinterpret_cast<uintptr_t>(m_u.blocks)); break;
    case Store::Node:
      m_u.blocks = Block::create(count, reinterpret_cast<uintptr_t>(m_u.node) | Block::kLoneComponent);
      break;
    default:
      // A lone component waits, without a type, for componentAt to make it.
      if (count == 1) {
        auto* lone = new AsnValue;
        // No component index of a type reaches this value, since the count is a uint16_t, so
        // searches pass the waiting component by.
        lone->setSlot(kWaitingSlot);
        lone->setPresent(false);
        release();
        m_u.node = lone;
        setStore(Store::Node);
        return;
      }
      m_u.blocks = Block::create(count);
      break;
  }
  setStore(Store::Blocks);
}

AsnValue& AsnValue::componentAt(size_t index) {
  if (AsnValue* existing = componentSlot(index)) return *existing;
  if (kind() != AsnKind::Sequence || !type() || index >= type()->count)
    throw std::logic_error(std::string(typeName()) + ": no component " + std::to_string(index));
  // Only a lone component made by reserveComponents(1) has no type yet; it is filled in place
  // instead of adding storage.
  const bool loneWaits = store() == Store::Node && m_u.node->type() == nullptr;
  if (!loneWaits && (store() != Store::Blocks || m_u.blocks->count == m_u.blocks->capacity())) {
    size_t have = 0;
    if (store() == Store::Node) have = 1;
    for (Block* b = store() == Store::Blocks ? m_u.blocks : nullptr; b; b = b->next())
      have += b->count + (b->loneComponent() ? 1 : 0);
    // Grows by what the type can still need, at most four at a time: a type with six components
    // gets a block of four and later one of two. A type with just one gets a lone component, so
    // the store has to be looked at again below.
    reserveComponents(std::clamp<size_t>(type()->count - have, 1, 4));
  }
  AsnValue* component = nullptr;
  if (store() == Store::Node) {
    component = m_u.node;
    *component = AsnValue(*type()->fields[index].type);
  } else {
    Block* head = m_u.blocks;
    component = new (head->items() + head->count) AsnValue(*type()->fields[index].type);
    ++head->count;
  }
  // Set last, because the value was just constructed or assigned from a fresh one, which counts as
  // present.
  component->setSlot(index);
  component->setPresent(false);
  return *component;
}

const AsnValue* AsnValue::componentIfPresent(size_t index) const {
  const AsnValue* c = componentSlot(index);
  return c && c->isPresent() ? c : nullptr;
}

AsnValue& AsnValue::field(std::string_view name) {
  int i = indexOrThrow(name);
  AsnValue& v = componentAt(static_cast<size_t>(i));
  v.setPresent(true);
  return v;
}

const AsnValue* AsnValue::find(std::string_view name) const {
  return componentIfPresent(static_cast<size_t>(indexOrThrow(name)));
}

AsnValue* AsnValue::find(std::string_view name) {
  return const_cast<AsnValue*>(static_cast<const AsnValue*>(this)->find(name));
}

void AsnValue::remove(std::string_view name) {
  // The component keeps its place (others may be referred to) and becomes absent and empty.
  if (AsnValue* c = componentSlot(static_cast<size_t>(indexOrThrow(name)))) {
    *c = AsnValue(*c->type());
    // The assignment above also brought in the present flag of a fresh value, so absence must be
    // marked after it.
    c->setPresent(false);
  }
}

AsnValue& AsnValue::setNode(const AsnType& type) {
  // Allocated before the release, so a failure keeps the old inner value.
  auto* node = new AsnValue(type);
  release();
  m_u.node = node;
  setStore(Store::Node);
  return *node;
}

AsnValue& AsnValue::select(std::string_view name) {
  return selectIndex(static_cast<size_t>(indexOrThrow(name)));
}

AsnValue& AsnValue::selectIndex(size_t index) {
  if (!type() || index >= type()->count) throw std::logic_error(std::string(typeName()) + ": no such alternative");
  // Choosing the current alternative again keeps its value, while another index frees it and ends
  // references to it. An unknown alternative is replaced whatever its index, since its node has
  // the marker type and not that of the alternative.
  if (choiceIndex() != static_cast<int>(index) || holdsUnknown()) setNode(*type()->fields[index].type).setSlot(index);
  return *m_u.node;
}

int AsnValue::choiceIndex() const {
  if (kind() != AsnKind::Choice || store() != Store::Node) return -1;
  // An index such as 70000 would not fit the 16-bit slot, so unknown alternatives keep theirs
  // beside the contents.
  return holdsUnknown() ? static_cast<int>(reinterpret_cast<const Unknown*>(m_u.node)->index) : m_u.node->slot();
}

std::string_view AsnValue::choiceName() const {
  const int i = choiceIndex();
  if (i < 0 || i >= type()->count) return {};
  return type()->fields[i].name;
}

const AsnValue* AsnValue::chosen() const {
  const int i = choiceIndex();
  return i >= 0 && i < type()->count ? m_u.node : nullptr;
}

const AsnValue* AsnValue::alternative(std::string_view name) const {
  const AsnValue* c = chosen();
  return c && choiceName() == name ? c : nullptr;
}

AsnValue* AsnValue::alternative(std::string_view name) {
  return const_cast<AsnValue*>(static_cast<const AsnValue*>(this)->alternative(name));
}

// The index should be at or past the type's count, because chosen() tells an unknown alternative
// by that alone. The octets are copied before the release, so they may come from this value, and
// the unique_ptr frees the node if making room throws.
void AsnValue::setUnknownAlternative(size_t index, std::span<const uint8_t> contents) {
  if (index > INT32_MAX) throw std::logic_error(std::string(typeName()) + ": no such alternative");
  auto unknown = std::make_unique<Unknown>(Unknown{AsnValue(kUnknownAlternative), static_cast<uint32_t>(index)});
  std::copy(contents.begin(), contents.end(), unknown->contents.octetRoom(contents.size()));
  release();
  m_u.node = &unknown.release()->contents;
  setStore(Store::Node);
}

// A SEQUENCE is left out because its storage may be chained, unordered and hold absent components.
// A SEQUENCE OF keeps one block so that a single span can cover it.
std::span<const AsnValue> AsnValue::elements() const {
  if (store() == Store::Node && kind() != AsnKind::Sequence) return {m_u.node, 1};
  if (store() != Store::Blocks || kind() != AsnKind::SequenceOf) return {};
  return {m_u.blocks->items(), m_u.blocks->count};
}

const AsnValue& AsnValue::operator[](size_t i) const {
  const auto all = elements();
  if (i >= all.size()) throw std::out_of_range(std::string(typeName()) + ": no element " + std::to_string(i));
  return all[i];
}

AsnValue& AsnValue::operator[](size_t i) {
  return const_cast<AsnValue&>(static_cast<const AsnValue*>(this)->operator[](i));
}

// `room` counts the free items wanted beyond those in use. When the block is too small, the
// elements move to a new one, so references to elements do not survive growth, unlike those to
// SEQUENCE components.
AsnValue::Block* AsnValue::growElements(size_t room) {
  if (!type() || !type()->element || kind() != AsnKind::SequenceOf)
    throw std::logic_error(std::string(typeName()) + " is not a SEQUENCE OF");
  Block* old = store() == Store::Blocks ? m_u.blocks : nullptr;
  const size_t count = old ? old->count : 0;
  if (old && old->capacity() - count >= room) return old;
  Block* grown = Block::create(count + room);
  for (size_t i = 0; i < count; ++i, ++grown->count) new (grown->items() + i) AsnValue(std::move(old->items()[i]));
  release();
  m_u.blocks = grown;
  setStore(Store::Blocks);
  return grown;
}

void AsnValue::reserveElements(size_t count) {
  if (count > 0) growElements(count);
}

AsnValue& AsnValue::append() {
  const Block* b = store() == Store::Blocks ? m_u.blocks : nullptr;
  // A full block doubles, with four as the least: capacities run 4, 8, 16 when elements are only
  // appended. With an item free, asking for 1 returns the block as it is.
  Block* block = growElements(b && b->count < b->capacity() ? 1 : std::max<size_t>(b ? b->count : 0, 4));
  AsnValue* element = new (block->items() + block->count) AsnValue(*type()->element);
  ++block->count;
  return *element;
}

void AsnValue::clear() {
  // Payloads and numbers are left untouched; only inner values, components and elements are
  // dropped.
  if (store() == Store::Blocks || store() == Store::Node) release();
}

AsnValue& AsnValue::contents() {
  if (!type() || !type()->element) throw std::logic_error(std::string(typeName()) + " has no contents type");
  // Created only when no inner value exists, so repeated calls return the same one and keep what
  // it holds.
  if (store() != Store::Node) setNode(*type()->element);
  return *m_u.node;
}

const AsnValue* AsnValue::contentsIfSet() const {
  // The Node store of a SEQUENCE means a lone component, possibly absent or still waiting, and so
  // must not pass for contents.
  return store() == Store::Node && kind() != AsnKind::Sequence ? m_u.node : nullptr;
}

}  // namespace h323
