#include "h323stack/asn_value.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

namespace h323 {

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
  std::u32string out(s.size(), U'\0');
  out.resize(utf8Decode(s, out.data()));
  return out;
}

std::string charsToUtf8(std::u32string_view chars) {
  std::string out;
  for (char32_t cp : chars) {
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
/// more room than its block has gets a new block in front, which points to the older one after its items,
/// so adding a component never moves the others; a SEQUENCE OF keeps one block.
struct AsnValue::Block {
  static constexpr uint32_t kChained = 0x80000000u;

  uint32_t count;
  uint32_t room;  ///< capacity, with kChained set when an older block follows

  uint32_t capacity() const { return room & ~kChained; }
  AsnValue* items() { return reinterpret_cast<AsnValue*>(this + 1); }
  Block* next() { return room & kChained ? *reinterpret_cast<Block**>(items() + capacity()) : nullptr; }

  static size_t bytes(size_t capacity, bool chained) {
    return sizeof(Block) + capacity * sizeof(AsnValue) + (chained ? sizeof(Block*) : 0);
  }
  static Block* create(size_t capacity, Block* older = nullptr) {
    if (capacity >= kChained) throw std::length_error("too many values in one block");
    void* raw = ::operator new(bytes(capacity, older != nullptr));
    auto* block = new (raw) Block{0, static_cast<uint32_t>(capacity) | (older ? kChained : 0)};
    if (older) *reinterpret_cast<Block**>(block->items() + capacity) = older;
    return block;
  }
  static void destroy(Block* block) noexcept {
    while (block) {
      Block* older = block->next();
      std::destroy_n(block->items(), block->count);
      block->~Block();
      ::operator delete(block);
      block = older;
    }
  }
};

static_assert(sizeof(AsnValue::Block) == 8);
static_assert(sizeof(AsnValue) == 24, "a decoded value's size is what the decoder's budget is made for");

namespace {

/// Where a value that is no known alternative keeps the contents of an unknown CHOICE extension.
constexpr AsnType kUnknownAlternative{"unknown alternative", AsnKind::OpenType};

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

}  // namespace

size_t AsnValue::blockHeapBytes(size_t count) {
  return Block::bytes(count, false);
}

size_t AsnValue::componentRoomHeapBytes(size_t count) const {
  const Block* head = m_store == Store::Blocks ? m_u.blocks : nullptr;
  if (count == 0 || (head && head->capacity() - head->count >= count)) return 0;
  return Block::bytes(count, head != nullptr);
}

size_t AsnValue::payloadBytes(AsnKind kind, uint64_t count) {
  switch (kind) {
    case AsnKind::BitString: return static_cast<size_t>((count + 7) / 8);
    case AsnKind::CharString: return static_cast<size_t>(count) * sizeof(char32_t);
    case AsnKind::ObjectId: return static_cast<size_t>(count) * sizeof(uint32_t);
    default: return static_cast<size_t>(count);
  }
}

size_t AsnValue::payloadHeapBytes(const AsnType& type, uint64_t count) {
  const size_t bytes = payloadBytes(type.kind, count);
  return bytes > kInlineBytes ? bytes : 0;
}

size_t AsnValue::payloadBytes() const {
  return payloadBytes(m_type ? m_type->kind : AsnKind::OctetString, m_count);
}

AsnValue::AsnValue(const AsnValue& other)
    : m_type(other.m_type), m_count(other.m_count), m_index(other.m_index), m_present(other.m_present) {
  switch (other.m_store) {
    case Store::Plain: m_u = other.m_u; break;
    case Store::Heap: {
      const size_t n = other.payloadBytes();
      m_u.heap = static_cast<uint8_t*>(::operator new(n));
      std::memcpy(m_u.heap, other.m_u.heap, n);
      break;
    }
    case Store::Node: m_u.node = new AsnValue(*other.m_u.node); break;
    case Store::Blocks: {
      size_t total = 0;
      for (Block* b = other.m_u.blocks; b; b = b->next()) total += b->count;
      Block* copy = Block::create(total);
      try {
        for (Block* b = other.m_u.blocks; b; b = b->next())
          for (uint32_t i = 0; i < b->count; ++i, ++copy->count) new (copy->items() + copy->count) AsnValue(b->items()[i]);
      } catch (...) {
        Block::destroy(copy);
        throw;
      }
      m_u.blocks = copy;
      break;
    }
  }
  m_store = other.m_store;
}

AsnValue::AsnValue(AsnValue&& other) noexcept : m_index(other.m_index) {
  takeFrom(other);
}

AsnValue& AsnValue::operator=(const AsnValue& other) {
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

void AsnValue::takeFrom(AsnValue& other) noexcept {
  m_type = other.m_type;
  m_u = other.m_u;
  m_count = other.m_count;
  m_store = other.m_store;
  m_present = other.m_present;
  other.m_store = Store::Plain;
  other.m_u.integer = 0;
  other.m_count = other.m_type && other.m_type->kind == AsnKind::Choice ? kNoChoice : 0;
}

void AsnValue::release() noexcept {
  switch (m_store) {
    case Store::Plain: break;
    case Store::Heap: ::operator delete(m_u.heap); break;
    case Store::Node: delete m_u.node; break;
    case Store::Blocks: Block::destroy(m_u.blocks); break;
  }
  m_store = Store::Plain;
  m_u.integer = 0;
}

void AsnValue::setInteger(int64_t v) {
  release();
  m_u.integer = v;
}

const uint8_t* AsnValue::payloadData() const {
  return m_store == Store::Heap ? m_u.heap : m_u.bytes;
}

void* AsnValue::payloadRoom(uint64_t count) {
  if (count > UINT32_MAX) throw std::length_error(std::string(typeName()) + ": value too long");
  const size_t bytes = payloadBytes(m_type ? m_type->kind : AsnKind::OctetString, count);
  uint8_t* heap = bytes > kInlineBytes ? static_cast<uint8_t*>(::operator new(bytes)) : nullptr;
  release();
  m_count = static_cast<uint32_t>(count);
  if (heap) {
    m_u.heap = heap;
    m_store = Store::Heap;
    return heap;
  }
  return m_u.bytes;
}

uint8_t* AsnValue::octetRoom(size_t count) {
  return static_cast<uint8_t*>(payloadRoom(m_type && m_type->kind == AsnKind::BitString ? uint64_t{count} * 8 : count));
}

uint8_t* AsnValue::bitRoom(uint64_t bitCount) {
  return static_cast<uint8_t*>(payloadRoom(bitCount));
}

char32_t* AsnValue::charRoom(size_t count) {
  void* room = payloadRoom(count);
  return m_store == Store::Heap ? static_cast<char32_t*>(room) : m_u.chars;
}

uint32_t* AsnValue::arcRoom(size_t count) {
  void* room = payloadRoom(count);
  return m_store == Store::Heap ? static_cast<uint32_t*>(room) : m_u.arcs;
}

std::span<const uint8_t> AsnValue::octets() const {
  if (m_type && m_type->kind == AsnKind::Choice)
    return m_store == Store::Node && m_u.node->m_type == &kUnknownAlternative ? m_u.node->octets()
                                                                              : std::span<const uint8_t>();
  if (!isPayloadKind(m_type) || !holdsPayload()) return {};
  if (m_type && (m_type->kind == AsnKind::CharString || m_type->kind == AsnKind::ObjectId)) return {};
  return {payloadData(), payloadBytes()};
}

void AsnValue::setOctets(std::span<const uint8_t> bytes) {
  setBits(bytes, uint64_t{bytes.size()} * 8);
}

uint64_t AsnValue::bitCount() const {
  if (!isPayloadKind(m_type) || !holdsPayload()) return 0;
  if (m_type && m_type->kind == AsnKind::BitString) return m_count;
  return octets().size() * uint64_t{8};
}

void AsnValue::setBits(std::span<const uint8_t> bytes, uint64_t bitCount) {
  if (m_type && (m_type->kind == AsnKind::CharString || m_type->kind == AsnKind::ObjectId))
    throw std::logic_error(std::string(typeName()) + " holds no octets");
  if (bitCount > uint64_t{UINT32_MAX} * 8) throw std::length_error(std::string(typeName()) + ": value too long");
  const bool bits = m_type && m_type->kind == AsnKind::BitString;
  const auto n = static_cast<size_t>((bitCount + 7) / 8);
  if (!bits && bitCount % 8) throw std::logic_error(std::string(typeName()) + " holds whole octets");
  // `bytes` may be this value's own octets: the new ones are made before the old ones go.
  uint8_t local[kInlineBytes] = {};
  uint8_t* heap = n > kInlineBytes ? static_cast<uint8_t*>(::operator new(n)) : nullptr;
  uint8_t* to = heap ? heap : local;
  const size_t copied = std::min(n, bytes.size());
  std::copy_n(bytes.begin(), copied, to);
  std::fill(to + copied, to + n, uint8_t{0});
  release();
  m_count = static_cast<uint32_t>(bits ? bitCount : n);
  if (heap) {
    m_u.heap = heap;
    m_store = Store::Heap;
  } else {
    std::memcpy(m_u.bytes, local, kInlineBytes);
  }
}

bool AsnValue::bit(uint64_t index) const {
  if (index >= bitCount()) return false;
  return (payloadData()[index / 8] >> (7 - index % 8)) & 1u;
}

std::u32string_view AsnValue::chars() const {
  if (!m_type || m_type->kind != AsnKind::CharString || !holdsPayload()) return {};
  return {m_store == Store::Heap ? reinterpret_cast<const char32_t*>(m_u.heap) : m_u.chars, m_count};
}

void AsnValue::setChars(std::u32string_view chars) {
  const std::u32string copy(chars);
  std::copy(copy.begin(), copy.end(), charRoom(copy.size()));
}

std::span<const uint32_t> AsnValue::arcs() const {
  if (!m_type || m_type->kind != AsnKind::ObjectId || !holdsPayload()) return {};
  return {m_store == Store::Heap ? reinterpret_cast<const uint32_t*>(m_u.heap) : m_u.arcs, m_count};
}

void AsnValue::setArcs(std::span<const uint32_t> arcs) {
  const std::vector<uint32_t> copy(arcs.begin(), arcs.end());
  std::copy(copy.begin(), copy.end(), arcRoom(copy.size()));
}

int AsnValue::indexOrThrow(std::string_view name) const {
  int i = m_type ? m_type->indexOf(name) : -1;
  if (i < 0) throw std::logic_error(std::string(typeName()) + " has no component " + std::string(name));
  return i;
}

std::string_view AsnValue::enumName() const {
  const int64_t i = integer();
  if (!m_type || i < 0 || i >= m_type->count) return {};
  return m_type->fields[i].name;
}

void AsnValue::setEnum(std::string_view name) {
  setInteger(indexOrThrow(name));
}

std::string AsnValue::text() const {
  return charsToUtf8(chars());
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

AsnValue* AsnValue::slot(size_t index) const {
  if (m_store != Store::Blocks) return nullptr;
  for (Block* b = m_u.blocks; b; b = b->next())
    for (uint32_t i = 0; i < b->count; ++i)
      if (b->items()[i].m_index == index) return b->items() + i;
  return nullptr;
}

void AsnValue::reserveComponents(size_t count) {
  if (!m_type || m_type->kind != AsnKind::Sequence)
    throw std::logic_error(std::string(typeName()) + " is not a SEQUENCE");
  if (componentRoomHeapBytes(count) == 0) return;
  Block* head = m_store == Store::Blocks ? m_u.blocks : nullptr;
  Block* added = Block::create(count, head);
  if (!head) release();
  m_u.blocks = added;
  m_store = Store::Blocks;
}

AsnValue& AsnValue::componentAt(size_t index) {
  if (AsnValue* existing = slot(index)) return *existing;
  if (!m_type || m_type->kind != AsnKind::Sequence || index >= m_type->count)
    throw std::logic_error(std::string(typeName()) + ": no component " + std::to_string(index));
  Block* head = m_store == Store::Blocks ? m_u.blocks : nullptr;
  if (!head || head->count == head->capacity()) {
    size_t have = 0;
    for (Block* b = head; b; b = b->next()) have += b->count;
    reserveComponents(std::clamp<size_t>(m_type->count - have, 1, 4));
    head = m_u.blocks;
  }
  AsnValue* component = new (head->items() + head->count) AsnValue(*m_type->fields[index].type);
  ++head->count;
  component->m_index = static_cast<uint16_t>(index);
  component->m_present = false;
  return *component;
}

const AsnValue* AsnValue::componentIfPresent(size_t index) const {
  const AsnValue* c = slot(index);
  return c && c->m_present ? c : nullptr;
}

AsnValue& AsnValue::field(std::string_view name) {
  int i = indexOrThrow(name);
  AsnValue& v = componentAt(static_cast<size_t>(i));
  v.m_present = true;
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
  if (AsnValue* c = slot(static_cast<size_t>(indexOrThrow(name)))) {
    *c = AsnValue(*c->m_type);
    c->m_present = false;
  }
}

AsnValue& AsnValue::setNode(const AsnType& type) {
  auto* node = new AsnValue(type);
  release();
  m_u.node = node;
  m_store = Store::Node;
  return *node;
}

AsnValue& AsnValue::select(std::string_view name) {
  return selectIndex(static_cast<size_t>(indexOrThrow(name)));
}

AsnValue& AsnValue::selectIndex(size_t index) {
  if (!m_type || index >= m_type->count) throw std::logic_error(std::string(typeName()) + ": no such alternative");
  if (m_count != index || m_store != Store::Node) {
    setNode(*m_type->fields[index].type);
    m_count = static_cast<uint32_t>(index);
  }
  return *m_u.node;
}

std::string_view AsnValue::choiceName() const {
  if (!m_type || m_count == kNoChoice || m_count >= m_type->count) return {};
  return m_type->fields[m_count].name;
}

const AsnValue* AsnValue::chosen() const {
  if (m_store != Store::Node || !m_type || m_count >= m_type->count) return nullptr;
  return m_u.node;
}

const AsnValue* AsnValue::alternative(std::string_view name) const {
  const AsnValue* c = chosen();
  return c && choiceName() == name ? c : nullptr;
}

AsnValue* AsnValue::alternative(std::string_view name) {
  return const_cast<AsnValue*>(static_cast<const AsnValue*>(this)->alternative(name));
}

void AsnValue::setUnknownAlternative(size_t index, std::span<const uint8_t> contents) {
  if (index >= kNoChoice) throw std::logic_error(std::string(typeName()) + ": no such alternative");
  auto node = std::make_unique<AsnValue>(kUnknownAlternative);
  std::copy(contents.begin(), contents.end(), node->octetRoom(contents.size()));
  release();
  m_u.node = node.release();
  m_store = Store::Node;
  m_count = static_cast<uint32_t>(index);
}

std::span<const AsnValue> AsnValue::elements() const {
  if (m_store == Store::Node) return {m_u.node, 1};
  if (m_store != Store::Blocks || m_type->kind != AsnKind::SequenceOf) return {};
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

AsnValue::Block* AsnValue::growElements(size_t room) {
  if (!m_type || !m_type->element || m_type->kind != AsnKind::SequenceOf)
    throw std::logic_error(std::string(typeName()) + " is not a SEQUENCE OF");
  Block* old = m_store == Store::Blocks ? m_u.blocks : nullptr;
  const size_t count = old ? old->count : 0;
  if (old && old->capacity() - count >= room) return old;
  Block* grown = Block::create(count + room);
  for (size_t i = 0; i < count; ++i, ++grown->count) new (grown->items() + i) AsnValue(std::move(old->items()[i]));
  release();
  m_u.blocks = grown;
  m_store = Store::Blocks;
  return grown;
}

void AsnValue::reserveElements(size_t count) {
  if (count > 0) growElements(count);
}

AsnValue& AsnValue::append() {
  const Block* b = m_store == Store::Blocks ? m_u.blocks : nullptr;
  Block* block = growElements(b && b->count < b->capacity() ? 1 : std::max<size_t>(b ? b->count : 0, 4));
  AsnValue* element = new (block->items() + block->count) AsnValue(*m_type->element);
  ++block->count;
  return *element;
}

void AsnValue::clear() {
  if (m_store == Store::Blocks || m_store == Store::Node) release();
}

AsnValue& AsnValue::contents() {
  if (!m_type || !m_type->element) throw std::logic_error(std::string(typeName()) + " has no contents type");
  if (m_store != Store::Node) setNode(*m_type->element);
  return *m_u.node;
}

const AsnValue* AsnValue::contentsIfSet() const {
  return m_store == Store::Node ? m_u.node : nullptr;
}

}  // namespace h323
