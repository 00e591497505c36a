/*
 * Converts between typed values and the fixed 1472-byte datagram. The Make functions fill a zeroed
 * StateDatagram through its setters, and the Read functions take the same offsets apart again. The
 * meaning of an offset depends on the type, so a received datagram should pass CheckDatagram, and
 * its type be looked at, before a reader is chosen. The numeric accessors do no bounds check;
 * their offsets must lie inside the buffer.
 */
#include "notify/state_datagram.h"

#include "platform/text_encoding.h"
#include "platform/trace.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

namespace notify {

namespace {

constexpr std::uint32_t kLastType = 22;

// Squelch datagrams do not use this, because their record starts at 16 and covers the places of
// the sender and the fields after it.
StateDatagram header(const Header& h, std::uint32_t type, std::uint32_t usedLength) {
  StateDatagram d;
  d.setU32(offset::UsedLength, usedLength);
  d.setU32(offset::Type, type);
  d.setI64(offset::SendTime, h.sendTime);
  d.setAddress(offset::Sender, h.sender);
  d.setU32(offset::UpTime, h.upTime);
  d.setU32(offset::Living, 1);
  return d;
}

// Parses the leading decimal digits: "12" and "12a" both give 12, while text that does not start
// with a number leaves 0. The wire field is one signed byte.
std::int8_t stationNumber(std::string_view id) {
  int number = 0;
  std::from_chars(id.data(), id.data() + id.size(), number);
  return static_cast<std::int8_t>(number);
}

}  // namespace

StateDatagram StateDatagram::fromReceived(std::span<const std::byte> received) {
  StateDatagram d;
  // Excess bytes are cut off here, so the true length can only be judged from the received span.
  const std::size_t n = std::min(received.size(), kDatagramSize);
  std::memcpy(d.m_bytes.data(), received.data(), n);
  return d;
}

std::uint16_t StateDatagram::u16(std::size_t at) const {
  // Low byte first whatever the host's byte order: 0x34, 0x12 gives 0x1234.
  return static_cast<std::uint16_t>(u8(at) | u8(at + 1) << 8);
}

std::uint32_t StateDatagram::u32(std::size_t at) const {
  // Widened to unsigned before the shift, since a 16-bit value would otherwise be promoted to int
  // and could reach its sign bit.
  return static_cast<std::uint32_t>(u16(at)) | static_cast<std::uint32_t>(u16(at + 2)) << 16;
}

std::int64_t StateDatagram::i64(std::size_t at) const {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(u32(at)) | static_cast<std::uint64_t>(u32(at + 4)) << 32);
}

float StateDatagram::f32(std::size_t at) const { return std::bit_cast<float>(u32(at)); }

// Copied without going through u32, so the octets keep their memory order and the value stays in
// network order on any host.
std::uint32_t StateDatagram::address(std::size_t at) const {
  std::uint32_t v;
  std::memcpy(&v, m_bytes.data() + at, sizeof v);
  return v;
}

std::string StateDatagram::id4(std::size_t at) const {
  return text(at, kIdFieldSize);
}

std::string StateDatagram::text(std::size_t at, std::size_t maxBytes) const {
  // Needed before the unsigned subtraction below, which would wrap for an offset past the end. At
  // 1470 with maxBytes 10, two bytes remain to be read.
  if (at >= kDatagramSize) return {};
  const char* start = reinterpret_cast<const char*>(m_bytes.data() + at);
  return platform::cp1251ToUtf8(platform::fixedFieldText(start, std::min(maxBytes, kDatagramSize - at)));
}

void StateDatagram::setU16(std::size_t at, std::uint16_t v) {
  setU8(at, static_cast<std::uint8_t>(v));
  setU8(at + 1, static_cast<std::uint8_t>(v >> 8));
}

void StateDatagram::setU32(std::size_t at, std::uint32_t v) {
  setU16(at, static_cast<std::uint16_t>(v));
  setU16(at + 2, static_cast<std::uint16_t>(v >> 16));
}

void StateDatagram::setI64(std::size_t at, std::int64_t v) {
  const auto u = static_cast<std::uint64_t>(v);
  setU32(at, static_cast<std::uint32_t>(u));
  setU32(at + 4, static_cast<std::uint32_t>(u >> 32));
}

void StateDatagram::setF32(std::size_t at, float v) { setU32(at, std::bit_cast<std::uint32_t>(v)); }

void StateDatagram::setAddress(std::size_t at, std::uint32_t networkOrder) {
  std::memcpy(m_bytes.data() + at, &networkOrder, sizeof networkOrder);
}

void StateDatagram::setId4(std::size_t at, std::string_view id) {
  const std::string cp = platform::utf8ToCp1251(id);
  // Cut after the conversion, so the limit counts Windows-1251 bytes and cannot split a multi-byte
  // UTF-8 character.
  const std::size_t n = std::min(cp.size(), kIdFieldSize);
  // Clears the whole field first, so a shorter id leaves nothing of an earlier value behind it.
  std::memset(m_bytes.data() + at, 0, kIdFieldSize);
  std::memcpy(m_bytes.data() + at, cp.data(), n);
}

void StateDatagram::setBytes(std::size_t at, std::span<const std::byte> data) {
  // The bound holds only for an offset within the buffer; a larger one would wrap the subtraction.
  std::memcpy(m_bytes.data() + at, data.data(), std::min(data.size(), kDatagramSize - at));
}

StateDatagram MakeFullState(const Header& h, bool busy, bool forwarding, std::uint32_t target,
                            const FullStateLists& lists) {
  StateDatagram d = header(h, STATE_FULL, kUsedLengthFull);
  d.setU32(offset::Busy, busy ? 1 : 0);
  d.setU32(offset::Forwarding, forwarding ? 1 : 0);
  d.setAddress(offset::ForwardTarget, target);

  // The cap keeps each list inside its area: 64 ids of 4 bytes from 41 end at 297, where the
  // station count lies. Likewise 64 entries of 8 bytes from 300 end at 812, the taken count.
  const std::size_t lines = std::min(lists.busyLines.size(), kMaxListed);
  d.setU8(offset::LineCount, static_cast<std::uint8_t>(lines));
  for (std::size_t i = 0; i < lines; ++i) d.setId4(offset::Lines + i * kIdFieldSize, lists.busyLines[i]);

  const std::size_t stations = std::min(lists.stations.size(), kMaxListed);
  d.setU8(offset::StationEntryCount, static_cast<std::uint8_t>(stations));
  for (std::size_t i = 0; i < stations; ++i) {
    const StationEntry& e = lists.stations[i];
    // The slot stays zeroed but is still counted, so later entries keep their positions.
    if (e.id.empty()) continue;
    const std::size_t at = offset::StationEntries + i * kStationEntrySize;
    d.setU8(at, static_cast<std::uint8_t>(stationNumber(e.id)));
    d.setU8(at + 1, e.state);
    d.setU8(at + 2, e.flags);
    // The byte at +3 stays zero; the frequency fills the last four of the entry's eight bytes.
    d.setF32(at + 4, e.frequency);
  }

  const std::size_t taken = std::min(lists.taken.size(), kMaxListed);
  d.setU8(offset::TakenCount, static_cast<std::uint8_t>(taken));
  // Ids and priorities lie in two parallel arrays joined by index: entry 2 has its id at 813 + 8
  // and its priority at 1069 + 2.
  for (std::size_t i = 0; i < taken; ++i) {
    d.setId4(offset::Taken + i * kIdFieldSize, lists.taken[i].first);
    d.setU8(offset::TakenPriorities + i, lists.taken[i].second);
  }
  d.setU8(offset::StationTableFlag, lists.stationTable ? 1 : 0);
  return d;
}

// The type is taken as given and not compared with busy, so the caller must pass a matching pair.
StateDatagram MakeBusyState(const Header& h, std::uint32_t type, bool busy) {
  StateDatagram d = header(h, type, kUsedLengthFull);
  d.setU32(offset::Busy, busy ? 1 : 0);
  return d;
}

StateDatagram MakeForwarding(const Header& h, bool busy, bool on, std::uint32_t target) {
  StateDatagram d = header(h, on ? STATE_FORWARDING_ON : STATE_FORWARDING_OFF, kUsedLengthFull);
  d.setU32(offset::Busy, busy ? 1 : 0);
  d.setU32(offset::Forwarding, on ? 1 : 0);
  // Switching off sends a zero target, whatever the caller passed.
  d.setAddress(offset::ForwardTarget, on ? target : 0);
  return d;
}

// The priority lies at 32, where the full-length types hold the forwarding flag.
StateDatagram MakeStationDown(const Header& h, std::string_view station, std::uint8_t priority) {
  StateDatagram d = header(h, STATE_STATION_DOWN, kUsedLengthShort);
  d.setU8(offset::Priority, priority);
  d.setId4(offset::Id, station);
  return d;
}

StateDatagram MakeStationUp(const Header& h, std::string_view station) {
  StateDatagram d = header(h, STATE_STATION_UP, kUsedLengthShort);
  d.setId4(offset::Id, station);
  return d;
}

StateDatagram MakeExtLine(const Header& h, bool busy, std::string_view line) {
  StateDatagram d = header(h, busy ? STATE_LINE_BUSY : STATE_LINE_FREE, kUsedLengthShort);
  d.setId4(offset::Id, line);
  return d;
}

StateDatagram MakeSquelch(const Header& h, bool on, const SQUELCH_STATE_MSG& record) {
  StateDatagram d;
  d.setU32(offset::UsedLength, kUsedLengthSquelch);
  d.setU32(offset::Type, on ? STATE_SQUELCH_ON : STATE_SQUELCH_OFF);
  d.setI64(offset::SendTime, h.sendTime);
  // The caller's record is const, so the sender's address is put into a copy.
  SQUELCH_STATE_MSG copy = record;
  copy.hostAddress = h.sender;
  d.setBytes(offset::Squelch, std::as_bytes(std::span(&copy, 1)));
  return d;
}

StateDatagram MakeStationReport(const Header& h, std::uint32_t type, std::string_view station,
                                std::uint8_t priority, std::uint8_t state, std::uint8_t flags, float frequency) {
  StateDatagram d = header(h, type, kUsedLengthShort);
  d.setU8(offset::Priority, priority);
  d.setId4(offset::Id, station);
  d.setU8(offset::StationState, state);
  d.setU8(offset::StationFlags, flags);
  // For the other types a frequency passed in is ignored and the field stays zero.
  if (type == STATE_FREQ_CHANGED) d.setF32(offset::Frequency, frequency);
  return d;
}

FullStateLists ReadFullStateLists(const StateDatagram& d) {
  FullStateLists lists;
  // The count byte comes from the peer and can say up to 255; the cap keeps the loop within the 64
  // slots of the layout.
  const std::size_t lines = std::min<std::size_t>(d.u8(offset::LineCount), kMaxListed);
  for (std::size_t i = 0; i < lines; ++i) lists.busyLines.push_back(d.id4(offset::Lines + i * kIdFieldSize));

  const std::size_t stations = std::min<std::size_t>(d.u8(offset::StationEntryCount), kMaxListed);
  for (std::size_t i = 0; i < stations; ++i) {
    const std::size_t at = offset::StationEntries + i * kStationEntrySize;
    StationEntry e;
    // Reverses stationNumber through the same signed byte: 0xFF reads as "-1", and a slot left
    // zeroed reads as "0".
    e.id = std::to_string(static_cast<std::int8_t>(d.u8(at)));
    e.state = d.u8(at + 1);
    e.flags = d.u8(at + 2);
    e.frequency = d.f32(at + 4);
    lists.stations.push_back(std::move(e));
  }

  const std::size_t taken = std::min<std::size_t>(d.u8(offset::TakenCount), kMaxListed);
  for (std::size_t i = 0; i < taken; ++i)
    lists.taken.emplace_back(d.id4(offset::Taken + i * kIdFieldSize), d.u8(offset::TakenPriorities + i));
  lists.stationTable = d.u8(offset::StationTableFlag) != 0;
  return lists;
}

SQUELCH_STATE_MSG ReadSquelch(const StateDatagram& d) {
  SQUELCH_STATE_MSG record;
  // Relies on the record being trivially copyable and fitting between offset 16 and the end of the
  // buffer.
  std::memcpy(&record, d.bytes().data() + offset::Squelch, sizeof record);
  // The id field comes from a peer: make sure it ends within the record.
  record.szStationId[sizeof record.szStationId - 1] = '\0';
  return record;
}

std::string ReadGatewayLineId(const StateDatagram& d) {
  // The id has no fixed width, so it may run to its zero byte or to the end of the datagram.
  return d.text(offset::GatewayLineId, kDatagramSize - offset::GatewayLineId);
}

std::vector<LineStateEntry> ReadLineStates(const StateDatagram& d) {
  std::vector<LineStateEntry> entries;
  const std::size_t count = std::min<std::size_t>(d.u32(offset::LineStateCount), kMaxLineStates);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = offset::LineStates + i * kLineStateSize;
    // With the present constants 120 entries end at 28 + 1440 = 1468, so the cap on the count is
    // what limits the loop; this check holds the bound if the constants change.
    if (at + kLineStateSize > kDatagramSize) break;
    LineStateEntry e;
    e.id = d.text(at, kLineStateIdSize);
    // Skipped entries make the result shorter than the count, so an index in it is not a position
    // in the datagram.
    if (e.id.empty()) continue;
    e.state = static_cast<std::int8_t>(d.u8(at + kLineStateIdSize));
    e.flags = static_cast<std::int8_t>(d.u8(at + kLineStateIdSize + 1));
    entries.push_back(std::move(e));
  }
  return entries;
}

std::array<std::byte, kStatusBytes> ReadStatus(const StateDatagram& d) {
  std::array<std::byte, kStatusBytes> status;
  // The 22 status bytes from 16 end at 38, just before the check word.
  std::memcpy(status.data(), d.bytes().data() + offset::Status, kStatusBytes);
  return status;
}

// Starting from 0xAAAA, XORs in each little-endian word and rotates left by one bit, so the
// position of a word matters as well as its value. A first word of 0x0001 gives 0xAAAB, which
// rotates to 0x5557. The loop takes the 19 words below offset 38 and so leaves out the check word
// itself.
std::uint16_t StatusCheckWord(std::span<const std::byte> bytes) {
  std::uint16_t value = 0xAAAA;
  for (std::size_t at = 0; at < offset::CheckWord; at += 2) {
    const auto word = static_cast<std::uint16_t>(static_cast<unsigned>(bytes[at]) | static_cast<unsigned>(bytes[at + 1]) << 8);
    // The XOR yields an int; std::rotl needs the unsigned 16-bit type back to rotate within 16
    // bits.
    value = std::rotl(static_cast<std::uint16_t>(value ^ word), 1);
  }
  return value;
}

DatagramVerdict CheckDatagram(std::span<const std::byte> received, std::string_view source,
                              std::chrono::milliseconds sinceRead) {
  // The zero-filled copy lets the header be read from a datagram of any length; an empty one shows
  // type 0 and is refused as invalid.
  const StateDatagram d = StateDatagram::fromReceived(received);
  const std::uint32_t type = d.type();
  const std::uint32_t used = d.usedLength();
  // Tests the received size because the copy is always 1472 bytes. This comes before the traces,
  // so an invalid datagram gets only its refusal line.
  if (received.size() > kDatagramSize || type == 0 || type > kLastType)
    return {DatagramCheck::Invalid,
            fmt::format("Принят НЕДОПУСТИМЫЙ информационный пакет от:\t{}\tДлина пакета:{}", source, received.size())};
  if (type == STATE_UNIT_STATUS)
    CTRACE(5, "Принят информационный пакет от:\t{}\tТип:{}\tДлина:{}\t{}", source, type, used, sinceRead.count());
  else
    CTRACE(5, "Принят информационный пакет от:\t{}\tТип:{}\tДлина данных:{}", source, type, used);

  // The gap in DatagramType between STATE_RECEIVER_OFF and STATE_FREQ_CHANGED.
  if (type >= 14 && type <= 17)
    return {DatagramCheck::Unsupported,
            fmt::format("Принят НЕПОДДЕРЖИВАЕМЫЙ информационный пакет от:\t{}\tТип:{}\tДлина данных:{}", source, type,
                        used)};
  // The length and check word tests below apply to unit statuses only; a default verdict means
  // accepted.
  if (type != STATE_UNIT_STATUS) return {};
  // Must precede the check word test, which would otherwise work on the zeros that fill up a short
  // datagram.
  if (received.size() < kStatusMinSize)
    return {DatagramCheck::StatusTooShort,
            fmt::format("Ошибка длины информационного пакета от:\t{}\tТребуется длина:{}\tПолучена длина:{}\t{}", source,
                        kStatusMinSize, received.size(), sinceRead.count())};
  if (StatusCheckWord(d.bytes()) != d.u16(offset::CheckWord))
    return {DatagramCheck::BadCheckWord,
            fmt::format("Ошибка контрольной суммы от:\t{}\tТип:{}\tДлина:{}\t{}", source, type, used, sinceRead.count())};
  return {};
}

}  // namespace notify
