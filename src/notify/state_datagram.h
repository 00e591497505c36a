// notify/state_datagram.h - The terminal state datagrams that terminals, line gateways and radio
// interface units broadcast to each other: their byte layout, builders, readers and the check of a
// received datagram.
//
// Every datagram a terminal sends is kDatagramSize bytes: the used bytes of its type, then zeros.
// Integers are little-endian; an IPv4 field holds the four octets in network order (the in-memory form
// of a network-order address); ids and texts are Windows-1251 on the wire and UTF-8 in the program.
#pragma once

#include "foundation/state_records.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace notify {

inline constexpr std::size_t kDatagramSize = 1472;
inline constexpr std::uint16_t kStatePort = 25000;

// Used lengths by type.
inline constexpr std::uint32_t kUsedLengthFull = 1136;    // types 1-3, 6, 7
inline constexpr std::uint32_t kUsedLengthSquelch = 168;  // types 10, 11
inline constexpr std::uint32_t kUsedLengthShort = 48;     // types 4, 5, 8, 9, 12, 13, 18

inline constexpr std::size_t kMaxListed = 64;         // lines, station entries and taken stations of type 1
inline constexpr std::size_t kMaxLineStates = 120;    // entries of type 21 that are read
inline constexpr std::size_t kLineStateSize = 12;
inline constexpr std::size_t kLineStateIdSize = 10;
inline constexpr std::size_t kStatusMinSize = 44;     // received bytes a type 22 needs
inline constexpr std::size_t kStatusWords = 11;
inline constexpr std::size_t kStatusBytes = kStatusWords * 2;
inline constexpr std::size_t kIdFieldSize = 4;

enum DatagramType : std::uint32_t {
  STATE_FULL = 1,
  STATE_BUSY = 2,
  STATE_FREE = 3,
  STATE_STATION_DOWN = 4,
  STATE_STATION_UP = 5,
  STATE_FORWARDING_ON = 6,
  STATE_FORWARDING_OFF = 7,
  STATE_LINE_BUSY = 8,
  STATE_LINE_FREE = 9,
  STATE_SQUELCH_ON = 10,
  STATE_SQUELCH_OFF = 11,
  STATE_RECEIVER_ON = 12,
  STATE_RECEIVER_OFF = 13,
  STATE_FREQ_CHANGED = 18,
  STATE_GATEWAY_LINE_BUSY = 19,
  STATE_GATEWAY_LINE_FREE = 20,
  STATE_GATEWAY_LINES = 21,
  STATE_UNIT_STATUS = 22,
};

/// Field offsets from the start of the datagram.
namespace offset {
inline constexpr std::size_t UsedLength = 0;
inline constexpr std::size_t Type = 4;
inline constexpr std::size_t SendTime = 8;
inline constexpr std::size_t Sender = 16;
inline constexpr std::size_t UpTime = 20;
inline constexpr std::size_t Living = 24;
// Types 1-3, 6, 7.
inline constexpr std::size_t Busy = 28;
inline constexpr std::size_t Forwarding = 32;
inline constexpr std::size_t ForwardTarget = 36;
// Type 1.
inline constexpr std::size_t LineCount = 40;
inline constexpr std::size_t Lines = 41;
inline constexpr std::size_t StationEntryCount = 297;
inline constexpr std::size_t StationEntries = 300;
inline constexpr std::size_t TakenCount = 812;
inline constexpr std::size_t Taken = 813;
inline constexpr std::size_t TakenPriorities = 1069;
inline constexpr std::size_t StationTableFlag = 1133;
// Types 4, 5, 8, 9, 12, 13, 18.
inline constexpr std::size_t Priority = 32;
inline constexpr std::size_t Id = 36;
inline constexpr std::size_t StationState = 40;
inline constexpr std::size_t StationFlags = 41;
inline constexpr std::size_t Frequency = 44;
// Types 10, 11.
inline constexpr std::size_t Squelch = 16;
// Types 19-21.
inline constexpr std::size_t GatewayLineId = 24;
inline constexpr std::size_t LineStateCount = 24;
inline constexpr std::size_t LineStates = 28;
// Type 22.
inline constexpr std::size_t Status = 16;
inline constexpr std::size_t CheckWord = 38;
}  // namespace offset

inline constexpr std::size_t kStationEntrySize = 8;
/// Flag bit of a station entry: the station's receiver is on at the sender.
inline constexpr std::uint8_t kStationReceiverOn = 0x01;
/// Flag bit of a gateway line: the line is busy.
inline constexpr std::uint8_t kLineBusyFlag = 0x08;

/// The squelch record carried at +16 of types 10 and 11.
using SQUELCH_STATE_MSG = foundation::RADIO_RECEIVE_MSG;

/// One radio station entry of type 1.
struct StationEntry {
  std::string id;        // the station number in decimal; empty for an all-zero entry
  std::uint8_t state = 0;
  std::uint8_t flags = 0;
  float frequency = 0;
};

/// The lists of type 1.
struct FullStateLists {
  std::vector<std::string> busyLines;                           // at most kMaxListed are sent
  std::vector<StationEntry> stations;                            // at most kMaxListed are sent
  std::vector<std::pair<std::string, std::uint8_t>> taken;       // station id and priority
  bool stationTable = false;
};

/// One line entry of type 21.
struct LineStateEntry {
  std::string id;
  std::int8_t state = 0;
  std::int8_t flags = 0;
};

/// The header fields every terminal datagram carries.
struct Header {
  std::int64_t sendTime = 0;     // microseconds since 1970
  std::uint32_t sender = 0;      // IPv4, network byte order
  std::uint32_t upTime = 0;      // seconds since the sender started
};

/// One datagram: kDatagramSize bytes, zero where nothing was written. A received datagram is copied
/// into a zeroed buffer, so a reader never looks past what arrived into anything but zeros.
class StateDatagram {
public:
  StateDatagram() { m_bytes.fill(std::byte{0}); }
  /// The first kDatagramSize bytes of `received`; the rest of the buffer stays zero.
  static StateDatagram fromReceived(std::span<const std::byte> received);

  std::span<const std::byte, kDatagramSize> bytes() const { return m_bytes; }

  std::uint8_t u8(std::size_t at) const { return static_cast<std::uint8_t>(m_bytes[at]); }
  std::uint16_t u16(std::size_t at) const;
  std::uint32_t u32(std::size_t at) const;
  std::int64_t i64(std::size_t at) const;
  float f32(std::size_t at) const;
  /// An IPv4 field as a network-order value.
  std::uint32_t address(std::size_t at) const;
  /// A 4-byte id field as UTF-8: its bytes up to the first zero.
  std::string id4(std::size_t at) const;
  /// A zero-terminated text starting at `at`, at most `maxBytes` long and never past the buffer, as UTF-8.
  std::string text(std::size_t at, std::size_t maxBytes) const;

  void setU8(std::size_t at, std::uint8_t v) { m_bytes[at] = std::byte{v}; }
  void setU16(std::size_t at, std::uint16_t v);
  void setU32(std::size_t at, std::uint32_t v);
  void setI64(std::size_t at, std::int64_t v);
  void setF32(std::size_t at, float v);
  void setAddress(std::size_t at, std::uint32_t networkOrder);
  /// The first four Windows-1251 characters of the UTF-8 `id`, zero-padded, without a terminator.
  void setId4(std::size_t at, std::string_view id);
  void setBytes(std::size_t at, std::span<const std::byte> data);

  std::uint32_t usedLength() const { return u32(offset::UsedLength); }
  std::uint32_t type() const { return u32(offset::Type); }
  std::uint32_t sender() const { return address(offset::Sender); }

private:
  std::array<std::byte, kDatagramSize> m_bytes;
};

// Builders of the types a terminal sends.
StateDatagram MakeFullState(const Header& h, bool busy, bool forwarding, std::uint32_t target,
                            const FullStateLists& lists);
StateDatagram MakeBusyState(const Header& h, std::uint32_t type, bool busy);  // types 2, 3
StateDatagram MakeForwarding(const Header& h, bool busy, bool on, std::uint32_t target);  // 6, 7
StateDatagram MakeStationDown(const Header& h, std::string_view station, std::uint8_t priority);
StateDatagram MakeStationUp(const Header& h, std::string_view station);
StateDatagram MakeExtLine(const Header& h, bool busy, std::string_view line);  // 8, 9
/// Types 10, 11: only the first 16 header bytes, the record at +16 with the sender in its address field.
StateDatagram MakeSquelch(const Header& h, bool on, const SQUELCH_STATE_MSG& record);
/// Types 12, 13, 18 (the frequency only for 18).
StateDatagram MakeStationReport(const Header& h, std::uint32_t type, std::string_view station,
                                std::uint8_t priority, std::uint8_t state, std::uint8_t flags, float frequency = 0);

// Readers of received datagrams.
FullStateLists ReadFullStateLists(const StateDatagram& d);
SQUELCH_STATE_MSG ReadSquelch(const StateDatagram& d);
/// Types 19, 20: the line id text at +24.
std::string ReadGatewayLineId(const StateDatagram& d);
/// Type 21: the non-empty entries among the first (count, at most kMaxLineStates).
std::vector<LineStateEntry> ReadLineStates(const StateDatagram& d);
std::array<std::byte, kStatusBytes> ReadStatus(const StateDatagram& d);

/// The check word of type 22 over the first 38 bytes of `bytes` (which must hold at least 38).
std::uint16_t StatusCheckWord(std::span<const std::byte> bytes);

enum class DatagramCheck {
  Accepted,
  Invalid,         // too long, type 0 or type 23 and above
  Unsupported,     // types 14 to 17
  StatusTooShort,  // type 22 below kStatusMinSize bytes: the reader stops for this wake-up
  BadCheckWord,    // type 22 with a wrong check word
};

struct DatagramVerdict {
  DatagramCheck check = DatagramCheck::Accepted;
  /// The trace line of a rejected datagram; empty when it is accepted.
  std::string refusal;
};

/// Checks a received datagram. It traces the "received" line of every datagram that is not invalid and
/// gives the rejection line of a rejected one, for the caller to trace as often as it sees fit. `source`
/// is the UDP source as dotted text, `sinceRead` the time since the datagram was read.
DatagramVerdict CheckDatagram(std::span<const std::byte> received, std::string_view source,
                              std::chrono::milliseconds sinceRead);

}  // namespace notify
