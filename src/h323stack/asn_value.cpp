#include "h323stack/asn_value.h"

#include <charconv>
#include <stdexcept>

namespace h323 {

std::u32string utf8ToChars(std::string_view s) {
  std::u32string out;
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
    out.push_back(cp);
    i += len;
  }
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

AsnValue::AsnValue(const AsnValue& other)
    : m_type(other.m_type),
      m_int(other.m_int),
      m_index(other.m_index),
      m_present(other.m_present),
      m_payload(other.m_payload ? std::make_unique<Payload>(*other.m_payload) : nullptr),
      m_children(other.m_children) {
  m_components.reserve(other.m_components.size());
  for (const auto& c : other.m_components) m_components.push_back(std::make_unique<AsnValue>(*c));
}

AsnValue& AsnValue::operator=(const AsnValue& other) {
  if (this != &other) *this = AsnValue(other);
  return *this;
}

AsnValue& AsnValue::operator=(AsnValue&& other) noexcept {
  m_type = other.m_type;
  m_int = other.m_int;
  m_present = other.m_present;
  m_payload = std::move(other.m_payload);
  m_children = std::move(other.m_children);
  m_components = std::move(other.m_components);
  return *this;
}

AsnValue::Payload& AsnValue::payload() {
  if (!m_payload) m_payload = std::make_unique<Payload>();
  return *m_payload;
}

const std::vector<uint8_t>& AsnValue::octets() const {
  static const std::vector<uint8_t> none;
  return m_payload ? m_payload->bytes : none;
}

void AsnValue::setOctets(std::vector<uint8_t> bytes) {
  Payload& p = payload();
  p.bytes = std::move(bytes);
  p.bitCount = p.bytes.size() * 8;
}

const std::u32string& AsnValue::chars() const {
  static const std::u32string none;
  return m_payload ? m_payload->chars : none;
}

const std::vector<uint32_t>& AsnValue::arcs() const {
  static const std::vector<uint32_t> none;
  return m_payload ? m_payload->arcs : none;
}

int AsnValue::indexOrThrow(std::string_view name) const {
  int i = m_type ? m_type->indexOf(name) : -1;
  if (i < 0) throw std::logic_error(std::string(typeName()) + " has no component " + std::string(name));
  return i;
}

std::string_view AsnValue::enumName() const {
  if (!m_type || m_int < 0 || m_int >= m_type->count) return {};
  return m_type->fields[m_int].name;
}

void AsnValue::setEnum(std::string_view name) {
  m_int = indexOrThrow(name);
}

void AsnValue::setBits(std::vector<uint8_t> bytes, uint64_t bitCount) {
  bytes.resize((bitCount + 7) / 8);
  Payload& p = payload();
  p.bytes = std::move(bytes);
  p.bitCount = bitCount;
}

bool AsnValue::bit(uint64_t index) const {
  if (index >= bitCount()) return false;
  return (m_payload->bytes[index / 8] >> (7 - index % 8)) & 1u;
}

std::string AsnValue::text() const {
  return charsToUtf8(chars());
}

void AsnValue::setText(std::string_view utf8) {
  payload().chars = utf8ToChars(utf8);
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
  payload().arcs = std::move(arcs);
  return true;
}

AsnValue* AsnValue::slot(size_t index) const {
  for (const auto& c : m_components)
    if (c->m_index == index) return c.get();
  return nullptr;
}

AsnValue& AsnValue::componentAt(size_t index) {
  if (AsnValue* existing = slot(index)) return *existing;
  if (!m_type || m_type->kind != AsnKind::Sequence || index >= m_type->count)
    throw std::logic_error(std::string(typeName()) + ": no component " + std::to_string(index));
  auto component = std::make_unique<AsnValue>(*m_type->fields[index].type);
  component->m_index = static_cast<uint16_t>(index);
  component->m_present = false;
  m_components.push_back(std::move(component));
  return *m_components.back();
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
  const auto i = static_cast<uint16_t>(indexOrThrow(name));
  std::erase_if(m_components, [i](const auto& c) { return c->m_index == i; });
}

AsnValue& AsnValue::select(std::string_view name) {
  return selectIndex(static_cast<size_t>(indexOrThrow(name)));
}

AsnValue& AsnValue::selectIndex(size_t index) {
  if (!m_type || index >= m_type->count) throw std::logic_error(std::string(typeName()) + ": no such alternative");
  if (m_int != static_cast<int64_t>(index) || m_children.empty()) {
    m_children.clear();
    m_children.emplace_back(*m_type->fields[index].type);
    m_payload.reset();
    m_int = static_cast<int64_t>(index);
  }
  return m_children[0];
}

std::string_view AsnValue::choiceName() const {
  if (!m_type || m_int < 0 || m_int >= m_type->count) return {};
  return m_type->fields[m_int].name;
}

const AsnValue* AsnValue::alternative(std::string_view name) const {
  if (m_children.empty() || choiceName() != name) return nullptr;
  return &m_children[0];
}

AsnValue* AsnValue::alternative(std::string_view name) {
  return const_cast<AsnValue*>(static_cast<const AsnValue*>(this)->alternative(name));
}

void AsnValue::setUnknownAlternative(size_t index, std::vector<uint8_t> contents) {
  m_children.clear();
  m_int = static_cast<int64_t>(index);
  payload().bytes = std::move(contents);
}

AsnValue& AsnValue::append() {
  if (!m_type || !m_type->element) throw std::logic_error(std::string(typeName()) + " is not a SEQUENCE OF");
  m_children.emplace_back(*m_type->element);
  return m_children.back();
}

AsnValue& AsnValue::contents() {
  if (!m_type || !m_type->element) throw std::logic_error(std::string(typeName()) + " has no contents type");
  if (m_children.empty()) m_children.emplace_back(*m_type->element);
  return m_children[0];
}

}  // namespace h323
