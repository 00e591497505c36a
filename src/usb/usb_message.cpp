/*
 * Builds protocol frames in a byte vector and reads their fields back. The specific builders turn
 * their arguments into a payload and pass it, directly or through MakeWords, to MakeFrame, which
 * writes the header, takes the sequence number and adds the check word last. The counters belong
 * to the caller and outlive the single frame, which is what makes the numbers run on from one
 * frame to the next. Readers check the size first and give 0 for a field the bytes do not reach.
 */
#include "usb/usb_message.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace usb {

namespace {

constexpr std::uint16_t kCounterBase = 0x1000;
constexpr std::uint16_t kCounterLast = 0x1050;

// Guards each index into the counter arrays: the highest identifier, 0x1050, gives index 80,
// within the 82 entries.
bool hasEntry(std::uint16_t id) { return id >= kCounterBase && id <= kCounterLast; }

// Assembles the value from single bytes, so neither the host's byte order nor the alignment of p
// matters: bytes 2D AB give 0xAB2D.
std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t get32(const std::uint8_t* p) { return get16(p) | (static_cast<std::uint32_t>(get16(p + 2)) << 16); }
void put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
  put16(p, static_cast<std::uint16_t>(v));
  put16(p + 2, static_cast<std::uint16_t>(v >> 16));
}

}  // namespace

std::uint64_t USB_SEQUENCE_COUNTERS::GetReceived(std::uint16_t id) const {
  return hasEntry(id) ? received[id - kCounterBase] : 0;
}
void USB_SEQUENCE_COUNTERS::SetReceived(std::uint16_t id, std::uint64_t value) {
  if (hasEntry(id)) received[id - kCounterBase] = value;
}
std::uint64_t USB_SEQUENCE_COUNTERS::GetSent(std::uint16_t id) const {
  return hasEntry(id) ? sent[id - kCounterBase] : 0;
}
void USB_SEQUENCE_COUNTERS::SetSent(std::uint16_t id, std::uint64_t value) {
  if (hasEntry(id)) sent[id - kCounterBase] = value;
}
// The first frame of an identifier gets 0. The stored count has 64 bits and runs on when the
// 32-bit number sent in the frame wraps to 0.
std::uint32_t USB_SEQUENCE_COUNTERS::TakeNextSequence(std::uint16_t id) {
  if (!hasEntry(id)) return 0;
  return static_cast<std::uint32_t>(sent[id - kCounterBase]++);
}

std::uint64_t USB_SEQUENCE_COUNTERS::TakeReceived(std::uint16_t id, std::uint64_t sequence) {
  // Taking the smaller value makes a step backwards look like no step, so the unsigned subtraction
  // cannot wrap. After 5, a frame with 8 returns 3; a following 6 returns 0 and becomes the new
  // last value. The old value must be read before SetReceived replaces it.
  const std::uint64_t last = std::min(GetReceived(id), sequence);
  SetReceived(id, sequence);
  return sequence - last > 1 && last != 0 ? sequence - last : 0;
}

// Only LEN is filled in: 10 payload bytes give a 26-byte frame with LEN 5. Start word, identifier
// and check word stay 0.
CUsbMessage::CUsbMessage(std::size_t payloadBytes) : m_bytes(payloadBytes + kUsbFrameOverhead, 0) {
  put16(m_bytes.data() + 4, static_cast<std::uint16_t>(payloadBytes / 2));
}

std::uint32_t CUsbMessage::GetStart() const { return m_bytes.size() < 4 ? 0 : get32(m_bytes.data()); }
// Comes from the LEN field, not from the vector's size, so the two can differ in a frame filled
// from outside.
std::uint32_t CUsbMessage::GetLength() const { return m_bytes.size() < 6 ? 0 : 2u * get16(m_bytes.data() + 4); }
std::uint32_t CUsbMessage::GetSequence() const { return m_bytes.size() < 10 ? 0 : get32(m_bytes.data() + 6); }
std::uint16_t CUsbMessage::GetId() const { return m_bytes.size() < 12 ? 0 : get16(m_bytes.data() + 10); }
std::uint16_t CUsbMessage::GetFlag() const { return m_bytes.size() < 14 ? 0 : get16(m_bytes.data() + 12); }

std::uint16_t CUsbMessage::GetWord(std::size_t index) const {
  const std::size_t offset = kUsbHeaderBytes + 2 * index;
  // The first test keeps the subtraction from wrapping on a short frame; the second keeps the
  // check word from being read as payload. A 20-byte frame has words 0 and 1, and index 2 gives 0.
  if (m_bytes.size() < kUsbFrameOverhead || offset + 2 > m_bytes.size() - 2) return 0;
  return get16(m_bytes.data() + offset);
}

// XOR each little-endian word into the value, then rotate it left by one bit.
std::uint16_t CUsbMessage::CalcChecksum() const {
  std::uint16_t sum = 0xAAAA;
  if (m_bytes.size() < 2) return sum;
  const std::size_t end = m_bytes.size() - 2;
  // Stops before the check word, so the sum is the same whether or not that word is already filled
  // in. The start word 0xE4E5AB2D begins with AB2D: 0xAAAA XOR 0xAB2D is 0x0187, rotated to
  // 0x030E.
  for (std::size_t i = 0; i + 2 <= end; i += 2) {
    sum ^= get16(m_bytes.data() + i);
    sum = static_cast<std::uint16_t>((sum << 1) | (sum >> 15));
  }
  return sum;
}

// Needed again after any change made through data(), since the stored word does not follow the
// content by itself.
void CUsbMessage::UpdateChecksum() {
  if (m_bytes.size() >= 2) put16(m_bytes.data() + m_bytes.size() - 2, CalcChecksum());
}

bool CUsbMessage::IsChecksumValid() const {
  return m_bytes.size() >= kUsbFrameOverhead && get16(m_bytes.data() + m_bytes.size() - 2) == CalcChecksum();
}

// The payload must not point into this frame's own bytes, because the assign below overwrites them
// before the copy.
bool CUsbMessage::MakeFrame(std::uint16_t id, std::uint16_t flag, std::span<const std::uint8_t> payload,
                            USB_SEQUENCE_COUNTERS& counters) {
  const std::size_t words = payload.size() / 2;
  // Refused before the counter is touched, so a rejected frame uses up no sequence number and
  // leaves the old content in place.
  if (words > kUsbMaxPayloadWords) return false;
  m_bytes.assign(2 * words + kUsbFrameOverhead, 0);
  std::uint8_t* p = m_bytes.data();
  put32(p, kUsbStartWord);
  put16(p + 4, static_cast<std::uint16_t>(words));
  put32(p + 6, counters.TakeNextSequence(id));
  put16(p + 10, id);
  put16(p + 12, flag);
  if (words > 0) std::memcpy(p + kUsbHeaderBytes, payload.data(), 2 * words);
  // Has to be the last step, as the sum covers the header and the payload.
  UpdateChecksum();
  return true;
}

// Stores each word low byte first, so 0x0102 goes out as 02 01, and sends the frame with flag 0.
bool CUsbMessage::MakeWords(std::uint16_t id, std::span<const std::uint16_t> words, USB_SEQUENCE_COUNTERS& counters) {
  std::array<std::uint8_t, 2 * 16> payload{};
  for (std::size_t i = 0; i < words.size() && i < 16; ++i) put16(payload.data() + 2 * i, words[i]);
  return MakeFrame(id, 0, std::span(payload.data(), 2 * words.size()), counters);
}

bool CUsbMessage::MakeAudioData(const void* samples, std::size_t bytes, USB_SEQUENCE_COUNTERS& counters) {
  return MakeFrame(msgid::AUDIO_DATA, 0, std::span(static_cast<const std::uint8_t*>(samples), bytes), counters);
}

bool CUsbMessage::MakeGroup1ChannelKey(bool press, std::uint16_t channel, USB_SEQUENCE_COUNTERS& counters) {
  const std::uint16_t w[] = {channel};
  return MakeWords(press ? msgid::GROUP1_CHANNEL_PRESS : msgid::GROUP1_CHANNEL_RELEASE, w, counters);
}
bool CUsbMessage::MakeGroup2ChannelKey(bool press, std::uint16_t channel, USB_SEQUENCE_COUNTERS& counters) {
  const std::uint16_t w[] = {channel};
  return MakeWords(press ? msgid::GROUP2_CHANNEL_PRESS : msgid::GROUP2_CHANNEL_RELEASE, w, counters);
}
bool CUsbMessage::MakeGroup3ChannelKey(bool press, std::uint16_t channel, USB_SEQUENCE_COUNTERS& counters) {
  const std::uint16_t w[] = {channel};
  return MakeWords(press ? msgid::GROUP3_CHANNEL_PRESS : msgid::GROUP3_CHANNEL_RELEASE, w, counters);
}
bool CUsbMessage::MakeGroup4ChannelKey(bool press, std::uint16_t channel, USB_SEQUENCE_COUNTERS& counters) {
  const std::uint16_t w[] = {channel};
  return MakeWords(press ? msgid::GROUP4_CHANNEL_PRESS : msgid::GROUP4_CHANNEL_RELEASE, w, counters);
}

bool CUsbMessage::MakeGroup1ChannelVolume(std::uint16_t level, std::uint16_t channel, USB_SEQUENCE_COUNTERS& counters) {
  const std::uint16_t w[] = {channel, level};
  return MakeWords(msgid::GROUP1_CHANNEL_VOLUME, w, counters);
}
bool CUsbMessage::MakeGroup2ChannelVolume(std::uint16_t level, std::uint16_t channel, USB_SEQUENCE_COUNTERS& counters) {
  const std::uint16_t w[] = {channel, level};
  return MakeWords(msgid::GROUP2_CHANNEL_VOLUME, w, counters);
}
bool CUsbMessage::MakeGroup4ChannelVolume(std::uint16_t level, std::uint16_t channel, USB_SEQUENCE_COUNTERS& counters) {
  const std::uint16_t w[] = {channel, level};
  return MakeWords(msgid::GROUP4_CHANNEL_VOLUME, w, counters);
}

bool CUsbMessage::MakeDeviceCommand18(USB_SEQUENCE_COUNTERS& counters) {
  return MakeWords(msgid::DEVICE_COMMAND_18, {}, counters);
}
bool CUsbMessage::MakeDeviceCommand17(USB_SEQUENCE_COUNTERS& counters) {
  return MakeWords(msgid::DEVICE_COMMAND_17, {}, counters);
}

// The mask fills the first of six payload bytes and the rest stay 0, giving LEN 3. Of the builders
// here, this one alone sets the flag to 1.
bool CUsbMessage::MakeLineFlags(std::uint8_t lineMask, float /*value*/, USB_SEQUENCE_COUNTERS& counters) {
  std::uint8_t payload[6] = {};
  payload[0] = lineMask;
  return MakeFrame(msgid::LINE_FLAGS, 1, payload, counters);
}

bool CUsbMessage::MakePttState(bool pressed, USB_SEQUENCE_COUNTERS& counters) {
  const std::uint16_t w[] = {static_cast<std::uint16_t>(pressed ? 1 : 0)};
  return MakeWords(msgid::PTT_STATE, w, counters);
}

// The two switches pick one of four identifiers; the payload is the line number alone, passed on
// without a range check.
bool CUsbMessage::MakeLineKey(bool press, std::uint16_t line, bool group2, USB_SEQUENCE_COUNTERS& counters) {
  const std::uint16_t w[] = {line};
  const std::uint16_t id = group2 ? (press ? msgid::GROUP2_LINE_KEY_PRESS : msgid::GROUP2_LINE_KEY_RELEASE)
                                  : (press ? msgid::LINE_KEY_PRESS : msgid::LINE_KEY_RELEASE);
  return MakeWords(id, w, counters);
}

bool CUsbMessage::MakeDeviceInfo(std::span<const float, kUsbDeviceInfoLevels> levels, USB_SEQUENCE_COUNTERS& counters) {
  std::uint8_t payload[4 * kUsbDeviceInfoLevels];
  for (std::size_t i = 0; i < levels.size(); ++i) {
    std::uint32_t bits;
    // Copies the float's bits unchanged, and put32 then fixes the byte order: with IEEE floats 1.0
    // is 0x3F800000 and goes out as 00 00 80 3F.
    std::memcpy(&bits, &levels[i], sizeof bits);
    put32(payload + 4 * i, bits);
  }
  return MakeFrame(msgid::DEVICE_INFO, 0, payload, counters);
}

// The span's fixed extent makes the compiler hold callers to exactly kUsbLineStateWords words, so
// no length check is needed at run time.
bool CUsbMessage::MakeLineState(std::span<const std::uint16_t, kUsbLineStateWords> words,
                                USB_SEQUENCE_COUNTERS& counters) {
  return MakeWords(msgid::LINE_STATE, words, counters);
}

bool CUsbMessage::MakeGgsTermState(std::span<const std::uint16_t, kUsbGgsStateWords> words,
                                   USB_SEQUENCE_COUNTERS& counters) {
  return MakeWords(msgid::GGS_TERM_STATE, words, counters);
}

}  // namespace usb
