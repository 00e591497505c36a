/*
 * Builds and parses Q.931 messages, held as a few header fields and a list of information
 * elements. The typed setters turn their arguments into element octets and store them through
 * set(), while the typed getters look an element up with find() and interpret its octets on each
 * call. encode() writes the header and then the list in its stored order. decode() fills a
 * separate message and hands it over only when the whole input has parsed.
 */
#include "h323stack/q931.h"

#include <algorithm>

namespace h323 {

namespace {

constexpr uint8_t kProtocolDiscriminator = 0x08;
constexpr uint8_t kUserUserDiscriminator = 0x05;

// Identifiers with the top bit set are complete in themselves: no length or contents follow, so
// encode() writes the identifier alone.
bool isSingleOctet(uint8_t id) {
  return id & 0x80;
}

// The top bit of an octet marks the last one of its group. With type 1, plan 1, presentation 0 and
// screening 1 the result starts 0x11 0x81; without presentation it starts 0x91. A negative
// presentation means that the second octet is left out.
std::vector<uint8_t> numberElement(const Q931::PartyNumber& n, bool withPresentation) {
  std::vector<uint8_t> out;
  uint8_t octet3 = static_cast<uint8_t>(((n.type & 0x07) << 4) | (n.plan & 0x0F));
  if (withPresentation && n.presentation >= 0) {
    out.push_back(octet3);
    out.push_back(static_cast<uint8_t>(0x80 | ((n.presentation & 0x03) << 5) | (n.screening & 0x03)));
  } else {
    out.push_back(static_cast<uint8_t>(0x80 | octet3));
  }
  for (char c : n.digits) out.push_back(static_cast<uint8_t>(c & 0x7F));
  return out;
}

// Reverses numberElement(). A clear top bit in the first octet announces a second one, and if that
// is absent the element is rejected. Without it, presentation and screening keep the values
// PartyNumber starts with.
std::optional<Q931::PartyNumber> parseNumber(const Q931::Element* e) {
  if (!e || e->contents.empty()) return std::nullopt;
  const auto& c = e->contents;
  Q931::PartyNumber n;
  n.plan = c[0] & 0x0F;
  n.type = (c[0] >> 4) & 0x07;
  size_t i = 1;
  if (!(c[0] & 0x80)) {
    if (c.size() < 2) return std::nullopt;
    n.presentation = (c[1] >> 5) & 0x03;
    n.screening = c[1] & 0x03;
    i = 2;
  }
  for (; i < c.size(); ++i) n.digits.push_back(static_cast<char>(c[i] & 0x7F));
  return n;
}

// An absent element gives nullopt, while an empty one gives an empty string.
std::optional<std::string> textOf(const Q931::Element* e) {
  if (!e) return std::nullopt;
  std::string s;
  for (uint8_t b : e->contents) s.push_back(static_cast<char>(b & 0x7F));
  // Some endpoints end the text with a C-style terminator; it is not part of the digits or the name.
  while (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

// Works octet by octet, so the output is as long as the input and a two-octet UTF-8 character
// becomes two question marks.
std::vector<uint8_t> ia5(std::string_view text) {
  std::vector<uint8_t> out;
  for (char c : text) out.push_back(static_cast<uint8_t>(c) < 0x80 ? static_cast<uint8_t>(c) : '?');
  return out;
}

}  // namespace

// decode() casts any 7-bit code to MsgType, so values without an enumerator do occur and end at
// "Unknown".
std::string_view Q931::typeName() const {
  switch (m_type) {
    case MsgType::Alerting: return "Alerting";
    case MsgType::CallProceeding: return "Call Proceeding";
    case MsgType::Progress: return "Progress";
    case MsgType::Setup: return "Setup";
    case MsgType::Connect: return "Connect";
    case MsgType::SetupAcknowledge: return "Setup Acknowledge";
    case MsgType::ConnectAcknowledge: return "Connect Acknowledge";
    case MsgType::ReleaseComplete: return "Release Complete";
    case MsgType::Facility: return "Facility";
    case MsgType::Notify: return "Notify";
    case MsgType::StatusEnquiry: return "Status Enquiry";
    case MsgType::Information: return "Information";
    case MsgType::Status: return "Status";
  }
  return "Unknown";
}

std::vector<uint8_t> Q931::encode() const {
  // The call reference is written with a length of two octets, whatever length a decoded message
  // had. The direction flag takes its top bit, leaving 15 bits for the number: reference 0x1234
  // from the destination becomes 0x92 0x34.
  std::vector<uint8_t> out{kProtocolDiscriminator, 2,
                           static_cast<uint8_t>((m_fromDestination ? 0x80 : 0) | (m_callReference >> 8)),
                           static_cast<uint8_t>(m_callReference & 0xFF), typeCode()};
  for (const Element& e : m_elements) {
    out.push_back(e.id);
    if (isSingleOctet(e.id)) continue;
    // User-user has a two-octet length and the others one octet; set() cuts contents to fit these
    // fields.
    if (e.id == kUserUserIe) {
      out.push_back(static_cast<uint8_t>(e.contents.size() >> 8));
      out.push_back(static_cast<uint8_t>(e.contents.size() & 0xFF));
    } else {
      out.push_back(static_cast<uint8_t>(e.contents.size()));
    }
    out.insert(out.end(), e.contents.begin(), e.contents.end());
  }
  return out;
}

bool Q931::decode(std::span<const uint8_t> data, Q931& out, std::string* error) {
  auto fail = [error](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (data.size() < 3) return fail("Q.931 message too short");
  if (data[0] != kProtocolDiscriminator) return fail("not a Q.931 message (protocol discriminator)");
  size_t refLength = data[1] & 0x0F;
  if (refLength > 2) return fail("Q.931 call reference longer than two octets");
  // Covers the discriminator, the length octet, the reference and the message type, so the reads
  // up to data[2 + refLength] stay inside. With a two-octet reference the type is at index 4 and
  // elements start at 5.
  if (data.size() < 3 + refLength) return fail("Q.931 message too short");
  Q931 msg;
  uint16_t ref = 0;
  for (size_t i = 0; i < refLength; ++i) ref = static_cast<uint16_t>((ref << 8) | data[2 + i]);
  if (refLength > 0) {
    msg.m_fromDestination = data[2] & 0x80;
    // Removes the direction flag, which is the top bit of the first reference octet whether there
    // are one or two.
    ref &= refLength == 1 ? 0x7F : 0x7FFF;
  }
  msg.m_callReference = ref;
  msg.m_type = static_cast<MsgType>(data[2 + refLength] & 0x7F);
  size_t pos = 3 + refLength;
  while (pos < data.size()) {
    uint8_t id = data[pos++];
    if (isSingleOctet(id)) {
      msg.m_elements.push_back({id, {}});
      continue;
    }
    size_t length = 0;
    if (id == kUserUserIe) {
      if (pos + 2 > data.size()) return fail("Q.931 user-user length past the end");
      length = (size_t{data[pos]} << 8) | data[pos + 1];
      pos += 2;
    } else {
      if (pos + 1 > data.size()) return fail("Q.931 element length past the end");
      length = data[pos++];
    }
    // pos is at most data.size() here, so the subtraction cannot wrap.
    if (length > data.size() - pos) return fail("Q.931 element runs past the end");
    // Elements are kept in order of arrival, duplicates included.
    msg.m_elements.push_back({id, std::vector<uint8_t>(data.begin() + static_cast<ptrdiff_t>(pos),
                                                       data.begin() + static_cast<ptrdiff_t>(pos + length))});
    pos += length;
  }
  out = std::move(msg);
  return true;
}

// Returns the first match. The pointer leads into m_elements, so do not keep it across set() or
// remove().
const Q931::Element* Q931::find(uint8_t id) const {
  auto it = std::find_if(m_elements.begin(), m_elements.end(), [id](const Element& e) { return e.id == id; });
  return it == m_elements.end() ? nullptr : &*it;
}

// Replaces the first element with this identifier in place, or inserts a new one; later duplicates
// stay. Contents too long for the length field are cut without notice, so 300 octets become 255.
void Q931::set(uint8_t id, std::vector<uint8_t> contents) {
  if (!isSingleOctet(id) && id != kUserUserIe && contents.size() > 255) contents.resize(255);
  if (id == kUserUserIe && contents.size() > 65535) contents.resize(65535);
  for (Element& e : m_elements) {
    if (e.id == id) {
      e.contents = std::move(contents);
      return;
    }
  }
  // Elements go in ascending order of identifier, as Q.931 4.5.1 requires for codeset 0.
  auto it = std::find_if(m_elements.begin(), m_elements.end(), [id](const Element& e) { return e.id > id; });
  m_elements.insert(it, Element{id, std::move(contents)});
}

// Drops every element with the identifier, unlike set(), which touches one.
void Q931::remove(uint8_t id) {
  std::erase_if(m_elements, [id](const Element& e) { return e.id == id; });
}

void Q931::setBearerCapability() {
  set(kBearerCapabilityIe, {0x88, 0x90, 0xA5});
}

// Both octets carry the top bit as the end of their group: cause 16 with location 0 gives 0x80
// 0x90.
void Q931::setCause(uint8_t cause, uint8_t location) {
  set(kCauseIe, {static_cast<uint8_t>(0x80 | (location & 0x0F)), static_cast<uint8_t>(0x80 | (cause & 0x7F))});
}

std::optional<uint8_t> Q931::cause() const {
  const Element* e = find(kCauseIe);
  if (!e || e->contents.size() < 2) return std::nullopt;
  size_t i = (e->contents[0] & 0x80) ? 1 : 2;  // octet 3a (recommendation) when octet 3 is extended
  // The size test above covers index 1 only; index 2 needs a third octet.
  if (i >= e->contents.size()) return std::nullopt;
  return static_cast<uint8_t>(e->contents[i] & 0x7F);
}

// The limit of 82 counts octets, not characters, and still holds after ia5(), which keeps the
// length.
void Q931::setDisplay(std::string_view text) {
  set(kDisplayIe, ia5(text.substr(0, 82)));
}

std::optional<std::string> Q931::display() const {
  return textOf(find(kDisplayIe));
}

void Q931::setKeypad(std::string_view digits) {
  set(kKeypadIe, ia5(digits.substr(0, 34)));
}

std::optional<std::string> Q931::keypad() const {
  return textOf(find(kKeypadIe));
}

void Q931::setProgressIndicator(uint8_t description, uint8_t location) {
  set(kProgressIndicatorIe,
      {static_cast<uint8_t>(0x80 | (location & 0x0F)), static_cast<uint8_t>(0x80 | (description & 0x7F))});
}

std::optional<uint8_t> Q931::progressDescription() const {
  const Element* e = find(kProgressIndicatorIe);
  if (!e || e->contents.size() < 2) return std::nullopt;
  return static_cast<uint8_t>(e->contents[1] & 0x7F);
}

void Q931::setSignal(uint8_t signal) {
  set(kSignalIe, {signal});
}

void Q931::setCallingPartyNumber(const PartyNumber& number) {
  set(kCallingPartyNumberIe, numberElement(number, true));
}

std::optional<Q931::PartyNumber> Q931::callingPartyNumber() const {
  return parseNumber(find(kCallingPartyNumberIe));
}

// Passing false leaves out the presentation octet, so the number's presentation and screening are
// ignored here.
void Q931::setCalledPartyNumber(const PartyNumber& number) {
  set(kCalledPartyNumberIe, numberElement(number, false));
}

std::optional<Q931::PartyNumber> Q931::calledPartyNumber() const {
  return parseNumber(find(kCalledPartyNumberIe));
}

// Takes the bare payload and puts the discriminator in front, so callers must not add it. That
// octet counts towards the 65535 that set() keeps.
void Q931::setUserUser(std::vector<uint8_t> h225) {
  h225.insert(h225.begin(), kUserUserDiscriminator);
  set(kUserUserIe, std::move(h225));
}

// Returns a copy without the discriminator. An element with a different discriminator is reported
// as absent, and one holding the discriminator alone gives an empty vector.
std::optional<std::vector<uint8_t>> Q931::userUser() const {
  const Element* e = find(kUserUserIe);
  if (!e || e->contents.empty() || e->contents[0] != kUserUserDiscriminator) return std::nullopt;
  return std::vector<uint8_t>(e->contents.begin() + 1, e->contents.end());
}

}  // namespace h323
