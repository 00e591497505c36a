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
#pragma once

#include "h323stack/asn_type.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace h323 {

class AsnValue {
public:
  AsnValue() = default;
  explicit AsnValue(const AsnType& type) : m_type(&type), m_int(type.kind == AsnKind::Choice ? -1 : 0) {}
  AsnValue(const AsnValue& other);
  AsnValue(AsnValue&&) noexcept = default;
  /// Assignment replaces the value and keeps its place: a component assigned from another message stays
  /// the component it was.
  AsnValue& operator=(const AsnValue& other);
  AsnValue& operator=(AsnValue&& other) noexcept;
  ~AsnValue() = default;

  const AsnType* type() const { return m_type; }
  const char* typeName() const { return m_type ? m_type->name : ""; }

  // INTEGER, BOOLEAN, ENUMERATED (by name or by index of the type's items).
  int64_t integer() const { return m_int; }
  void setInteger(int64_t v) { m_int = v; }
  bool boolean() const { return m_int != 0; }
  void setBoolean(bool v) { m_int = v ? 1 : 0; }
  std::string_view enumName() const;
  void setEnum(std::string_view name);

  // OCTET STRING, BIT STRING (octets hold the bits, first bit in the top bit), General/UTF8 strings,
  // an opaque open type, or the raw encoding of an unknown CHOICE extension.
  const std::vector<uint8_t>& octets() const;
  void setOctets(std::vector<uint8_t> bytes);
  void setOctets(std::string_view bytes) { setOctets(std::vector<uint8_t>(bytes.begin(), bytes.end())); }
  uint64_t bitCount() const { return m_payload ? m_payload->bitCount : 0; }
  void setBits(std::vector<uint8_t> bytes, uint64_t bitCount);
  bool bit(uint64_t index) const;

  // Character strings, as UTF-8 text (BMPString keeps any character of the Basic Multilingual Plane).
  std::string text() const;
  void setText(std::string_view utf8);
  const std::u32string& chars() const;
  void setChars(std::u32string chars) { payload().chars = std::move(chars); }

  // OBJECT IDENTIFIER, as arcs or dotted text ("0.0.8.2250.0.4").
  const std::vector<uint32_t>& arcs() const;
  void setArcs(std::vector<uint32_t> arcs) { payload().arcs = std::move(arcs); }
  std::string oidText() const;
  /// False (and no change) when the text is not a dotted list of at least two numbers.
  bool setOidText(std::string_view dotted);

  // SEQUENCE components.
  /// The named component, created and marked present if it was absent.
  AsnValue& field(std::string_view name);
  /// The named component if present, else nullptr.
  const AsnValue* find(std::string_view name) const;
  AsnValue* find(std::string_view name);
  bool has(std::string_view name) const { return find(name) != nullptr; }
  void remove(std::string_view name);
  /// Component by index (as the codec walks them); creates it, absent, when it has never been set.
  AsnValue& componentAt(size_t index);
  /// Makes room for `count` more components without moving the ones there are (the decoder knows how many).
  void reserveComponents(size_t count) { m_components.reserve(m_components.size() + count); }
  const AsnValue* componentIfPresent(size_t index) const;
  bool isPresent() const { return m_present; }
  void setPresent(bool present) { m_present = present; }

  // CHOICE.
  /// Chooses the named alternative (keeping its value if it is already chosen) and returns it.
  AsnValue& select(std::string_view name);
  AsnValue& selectIndex(size_t index);
  /// The chosen alternative's name, "" when none is chosen or it is an extension we do not know.
  std::string_view choiceName() const;
  int choiceIndex() const { return static_cast<int>(m_int); }
  bool is(std::string_view name) const { return choiceName() == name; }
  /// The chosen alternative if it is the named one, else nullptr.
  const AsnValue* alternative(std::string_view name) const;
  AsnValue* alternative(std::string_view name);
  const AsnValue* chosen() const { return m_children.empty() ? nullptr : &m_children[0]; }
  /// Marks an alternative beyond the known ones, carrying its open-type contents as octets.
  void setUnknownAlternative(size_t index, std::vector<uint8_t> contents);

  // SEQUENCE OF elements; an open type with a known contents type keeps the decoded value as element 0.
  size_t size() const { return m_children.size(); }
  AsnValue& append();
  const AsnValue& operator[](size_t i) const { return m_children.at(i); }
  AsnValue& operator[](size_t i) { return m_children.at(i); }
  const std::vector<AsnValue>& elements() const { return m_children; }
  void clear() { m_children.clear(); }
  /// Makes room for `count` more elements (the decoder knows how many before it reads them).
  void reserveElements(size_t count) { m_children.reserve(m_children.size() + count); }

  /// The open type's contents value (created on first use).
  AsnValue& contents();
  const AsnValue* contentsIfSet() const { return m_children.empty() ? nullptr : &m_children[0]; }

private:
  /// What only strings, bit strings and identifiers need; most values never allocate one.
  struct Payload {
    uint64_t bitCount = 0;
    std::vector<uint8_t> bytes;
    std::u32string chars;
    std::vector<uint32_t> arcs;
  };

  int indexOrThrow(std::string_view name) const;
  Payload& payload();
  AsnValue* slot(size_t index) const;

  const AsnType* m_type = nullptr;
  int64_t m_int = 0;
  uint16_t m_index = 0;  ///< position among the components of the SEQUENCE that holds it
  bool m_present = true;
  std::unique_ptr<Payload> m_payload;
  std::vector<AsnValue> m_children;  ///< SEQUENCE OF elements, the chosen alternative or the open type's contents
  /// SEQUENCE: only the components that were set or decoded, each on its own, so that a reference to one
  /// stays valid while others are added and absent ones cost nothing.
  std::vector<std::unique_ptr<AsnValue>> m_components;
};

/// UTF-8 helpers shared with the Q.931 layer. Invalid sequences become U+FFFD.
std::u32string utf8ToChars(std::string_view utf8);
std::string charsToUtf8(std::u32string_view chars);

}  // namespace h323
