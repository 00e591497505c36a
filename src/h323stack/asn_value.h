// h323stack/asn_value.h - A generic ASN.1 value tree that the PER codec encodes and decodes.
//
// An AsnValue is bound to one AsnType and holds what that kind needs: a whole number, a boolean, octets,
// bits, characters, an object identifier, the components of a SEQUENCE (each present or absent), the chosen
// alternative of a CHOICE or the elements of a SEQUENCE OF. Components are reached by their ASN.1 names:
//
//   AsnValue uu(h225::H323_UserInformation);
//   AsnValue& setup = uu.field("h323-uu-pdu").field("h323-message-body").select("setup");
//   setup.field("conferenceGoal").select("create");
//
// Mutating accessors (field, select, append) create what they name; the const finders (find, alternative)
// return nullptr when the component is absent or another alternative is chosen, which is how decoded
// messages are read. Naming a component the type does not have is a programming error and throws
// std::logic_error. Values are plain data: copyable, movable, not shared between threads.
//
// A value is 16 bytes and allocates only what it holds: octets, bits, characters of at most 8 bits or an
// identifier that fit in 7 bytes live in the value itself (longer ones on the heap, behind their count);
// the components of a SEQUENCE lie side by side in blocks, or alone on the heap when there is one; the
// elements of a SEQUENCE OF lie in one block; and a CHOICE or open type holds its one inner value. The
// decoder charges each of these allocations to its budget through the *HeapBytes functions below, so they
// must match what is allocated.
#pragma once

#include "h323stack/asn_type.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace h323 {

class AsnValue {
public:
  AsnValue() = default;
  explicit AsnValue(const AsnType& type);
  AsnValue(const AsnValue& other);
  AsnValue(AsnValue&& other) noexcept;
  /// Assignment replaces the value and keeps its place: a component assigned from another message stays
  /// the component it was.
  AsnValue& operator=(const AsnValue& other);
  AsnValue& operator=(AsnValue&& other) noexcept;
  ~AsnValue() { release(); }

  const AsnType* type() const { return reinterpret_cast<const AsnType*>(m_word & kTypeBits); }
  const char* typeName() const { return type() ? type()->name : ""; }

  // INTEGER, BOOLEAN, ENUMERATED (by name or by index of the type's items).
  int64_t integer() const { return store() == Store::Plain ? m_u.integer : 0; }
  void setInteger(int64_t v);
  bool boolean() const { return integer() != 0; }
  void setBoolean(bool v) { setInteger(v ? 1 : 0); }
  std::string_view enumName() const;
  void setEnum(std::string_view name);

  // OCTET STRING, BIT STRING (octets hold the bits, first bit in the top bit), an opaque open type, or the
  // raw encoding of an unknown CHOICE extension.
  std::span<const uint8_t> octets() const;
  std::vector<uint8_t> octetCopy() const { return {octets().begin(), octets().end()}; }
  void setOctets(std::span<const uint8_t> bytes);
  void setOctets(std::string_view bytes) {
    setOctets(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  }
  uint64_t bitCount() const;
  /// The first `bitCount` bits of `bytes`, padded with zero bits where `bytes` is shorter.
  void setBits(std::span<const uint8_t> bytes, uint64_t bitCount);
  bool bit(uint64_t index) const;

  // Character strings, as UTF-8 text (BMPString keeps any character of the Basic Multilingual Plane).
  std::string text() const;
  void setText(std::string_view utf8);
  std::u32string chars() const;
  void setChars(std::u32string_view chars);

  // OBJECT IDENTIFIER, as arcs or dotted text ("0.0.8.2250.0.4").
  std::span<const uint32_t> arcs() const;
  void setArcs(std::span<const uint32_t> arcs);
  void setArcs(std::initializer_list<uint32_t> arcs) { setArcs(std::span(arcs.begin(), arcs.size())); }
  std::string oidText() const;
  /// False (and no change) when the text is not a dotted list of at least two numbers.
  bool setOidText(std::string_view dotted);

  /// Room for `count` octets, bits, characters or arcs (by the value's kind), replacing what the value held,
  /// for the decoder to fill in place. Characters below 256 may be given one octet each.
  uint8_t* octetRoom(size_t count);
  uint8_t* bitRoom(uint64_t bitCount);
  char32_t* charRoom(size_t count);
  uint8_t* narrowCharRoom(size_t count);
  uint32_t* arcRoom(size_t count);

  // SEQUENCE components.
  /// The named component, created and marked present if it was absent.
  AsnValue& field(std::string_view name);
  /// The named component if present, else nullptr.
  const AsnValue* find(std::string_view name) const;
  AsnValue* find(std::string_view name);
  bool has(std::string_view name) const { return find(name) != nullptr; }
  void remove(std::string_view name);
  /// Component by index (as the codec walks them); creates it, absent, when it has never been set. A
  /// component keeps its place while others are added, so a reference to it stays valid.
  AsnValue& componentAt(size_t index);
  /// Makes room for `count` more components in one block (the decoder knows how many).
  void reserveComponents(size_t count);
  const AsnValue* componentIfPresent(size_t index) const;
  bool isPresent() const { return !(m_word & kAbsent); }
  void setPresent(bool present) { m_word = present ? m_word & ~kAbsent : m_word | kAbsent; }

  // CHOICE.
  /// Chooses the named alternative (keeping its value if it is already chosen) and returns it.
  AsnValue& select(std::string_view name);
  AsnValue& selectIndex(size_t index);
  /// The chosen alternative's name, "" when none is chosen or it is an extension we do not know.
  std::string_view choiceName() const;
  int choiceIndex() const;
  bool is(std::string_view name) const { return choiceName() == name; }
  /// The chosen alternative if it is the named one, else nullptr.
  const AsnValue* alternative(std::string_view name) const;
  AsnValue* alternative(std::string_view name);
  /// The chosen alternative, nullptr when none is chosen or it is an extension we do not know.
  const AsnValue* chosen() const;
  /// Marks an alternative beyond the known ones, carrying its open-type contents as octets.
  void setUnknownAlternative(size_t index, std::span<const uint8_t> contents);

  // SEQUENCE OF elements; a CHOICE or an open type shows its one inner value as its only element.
  size_t size() const { return elements().size(); }
  AsnValue& append();
  /// Throws std::out_of_range past the last element.
  const AsnValue& operator[](size_t i) const;
  AsnValue& operator[](size_t i);
  std::span<const AsnValue> elements() const;
  void clear();
  /// Makes room for `count` more elements (the decoder knows how many before it reads them).
  void reserveElements(size_t count);

  /// The open type's contents value (created on first use).
  AsnValue& contents();
  const AsnValue* contentsIfSet() const;

  /// Heap bytes of one inner value (a CHOICE's alternative, an open type's contents, a lone component).
  static size_t nodeHeapBytes() { return sizeof(AsnValue); }
  /// Heap bytes of the value that holds an unknown CHOICE alternative (without its contents).
  static size_t unknownNodeHeapBytes();
  /// Heap bytes of a block of `count` elements of a SEQUENCE OF.
  static size_t blockHeapBytes(size_t count);
  /// Heap bytes that reserveComponents(count) allocates now.
  size_t componentRoomHeapBytes(size_t count) const;
  /// Heap bytes of `count` octets, bits, characters (one octet each when `narrowChars`) or arcs of a value of
  /// `type`.
  static size_t payloadHeapBytes(const AsnType& type, uint64_t count, bool narrowChars = false);

  struct Block;
  struct Unknown;

private:
  /// Where a value keeps what it holds: in itself (a number or a short payload), in a heap payload behind
  /// its count, in one inner value, or in blocks of components or elements.
  enum class Store : uint8_t { Plain, Heap, Node, Blocks };

  // m_word holds the type's address (8-aligned, below 2^48) with the absent flag and the store in the low
  // bits and the slot in the top 16 bits: the component's index in the SEQUENCE that holds it, or the
  // alternative's index in the CHOICE that holds it.
  static constexpr uint64_t kAbsent = 1;
  static constexpr unsigned kStoreShift = 1;
  static constexpr uint64_t kStoreBits = uint64_t{3} << kStoreShift;
  static constexpr unsigned kSlotShift = 48;
  static constexpr uint64_t kTypeBits = ((uint64_t{1} << kSlotShift) - 1) & ~uint64_t{7};
  /// A short payload's bytes; the last byte of the value counts its units.
  static constexpr size_t kInlineBytes = 7;
  /// The slot of a lone component that componentAt has yet to make.
  static constexpr uint16_t kWaitingSlot = UINT16_MAX;
  /// In a payload's count: its characters take four octets each.
  static constexpr uint32_t kWideChars = 0x80000000u;

  Store store() const { return static_cast<Store>((m_word & kStoreBits) >> kStoreShift); }
  void setStore(Store s) { m_word = (m_word & ~kStoreBits) | (uint64_t{static_cast<uint8_t>(s)} << kStoreShift); }
  uint16_t slot() const { return static_cast<uint16_t>(m_word >> kSlotShift); }
  void setSlot(size_t index) {
    m_word = (m_word & ~(~uint64_t{0} << kSlotShift)) | (static_cast<uint64_t>(index) << kSlotShift);
  }
  AsnKind kind() const { return type() ? type()->kind : AsnKind::OctetString; }

  void release() noexcept;
  void takeFrom(AsnValue& other) noexcept;
  int indexOrThrow(std::string_view name) const;
  /// Bytes the payload of `units` takes for a value of `kind`.
  static size_t payloadBytes(AsnKind kind, uint64_t units, bool wide);
  /// The payload's units and whether its characters are wide (kWideChars), as stored.
  uint32_t payloadCount() const;
  uint32_t units() const { return payloadCount() & ~kWideChars; }
  const uint8_t* payloadData() const;
  /// Drops what the value holds and makes room for a payload of `units` (characters of four octets when
  /// `wide`).
  void* payloadRoom(uint64_t units, bool wide = false);
  bool holdsPayload() const { return store() == Store::Heap || (store() == Store::Plain && units() > 0); }
  AsnValue* componentSlot(size_t index) const;
  Block* growElements(size_t room);
  /// The inner value of a CHOICE or open type, created as `type`.
  AsnValue& setNode(const AsnType& type);
  bool holdsUnknown() const;

  uint64_t m_word = 0;
  union {
    int64_t integer;
    uint8_t bytes[kInlineBytes + 1];
    uint8_t* heap;
    AsnValue* node;
    Block* blocks;
  } m_u{.integer = 0};
};

/// UTF-8 helpers shared with the Q.931 layer. Invalid sequences become U+FFFD.
std::u32string utf8ToChars(std::string_view utf8);
/// The characters of `utf8`, as utf8ToChars gives them, written to `out` (room for one per octet of
/// `utf8`) or, when `out` is nullptr, only counted; returns how many there are.
size_t utf8Decode(std::string_view utf8, char32_t* out);
std::string charsToUtf8(std::u32string_view chars);

}  // namespace h323
