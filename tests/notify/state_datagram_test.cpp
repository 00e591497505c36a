// Byte layout of every datagram type a terminal sends, the readers, the check word and the checks of
// received datagrams with their trace lines.
#include "notify/state_datagram.h"

#include "foundation/record_text.h"
#include "foundation/trace_capture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <functional>

namespace notify {
namespace {

using foundation::testing::TraceCapture;

const std::uint32_t kSender = inet_addr("10.1.2.3");
// The eight bytes of the first value all differ, so a swapped or shifted write shows up: stored
// little-endian, 0x08 comes first.
const Header kHeader{0x0102030405060708, kSender, 77};

// Goes to the raw bytes instead of u8() or u32(), so the byte order checks do not depend on the
// readers under test.
std::uint32_t byteAt(const StateDatagram& d, std::size_t at) { return static_cast<std::uint32_t>(d.bytes()[at]); }

// Checks from the given offset to the end of the whole datagram, not to its used length.
bool zeroFrom(const StateDatagram& d, std::size_t from) {
  for (std::size_t i = from; i < kDatagramSize; ++i)
    if (d.bytes()[i] != std::byte{0}) return false;
  return true;
}

// One row of the layout table. The maker runs inside the loop, under the trace with the case name.
// The field lists pair a byte offset with the value expected there, and the used length also marks
// where the zero tail must begin.
struct LayoutCase {
  const char* name;
  std::function<StateDatagram()> make;
  std::uint32_t type;
  std::uint32_t used;
  // False for the squelch types: their record starts at offset 16, so the words at 20 and 24
  // belong to the station id and not to the header.
  bool fullHeader;
  std::vector<std::pair<std::size_t, std::uint32_t>> u32Fields;
  std::vector<std::pair<std::size_t, std::uint32_t>> u8Fields;
};

TEST(StateDatagram, LayoutOfEveryTypeATerminalSends) {
  foundation::RADIO_RECEIVE_MSG squelch{};
  // A value that must not come through: both squelch cases expect the header's sender address at
  // offset 16 instead.
  squelch.hostAddress = 0xDEADBEEF;
  foundation::copyText(squelch.szStationId, "12");
  // Expected at 16 + 132 = 148, behind the 4-byte address and the 128 bytes of the station id.
  squelch.channelKind = 1;
  // Read back as 0x0902010A when forwarding is on. The "off" case passes the same target and
  // expects 0, so the maker has to drop it.
  const std::uint32_t target = inet_addr("10.1.2.9");
  // Short ids are compared as one 32-bit word: "12" is 0x31 | 0x32 << 8 = 0x3231, which also
  // proves that the two unused bytes are zero. The frequency 1.5f is compared by its IEEE 754
  // bits, 0x3FC00000.
  const std::vector<LayoutCase> cases = {
      {"busy", [] { return MakeBusyState(kHeader, STATE_BUSY, true); }, 2, 1136, true, {{28, 1}}, {}},
      {"free", [] { return MakeBusyState(kHeader, STATE_FREE, false); }, 3, 1136, true, {{28, 0}}, {}},
      {"station down", [] { return MakeStationDown(kHeader, "12", 5); }, 4, 48, true, {{36, '1' | '2' << 8}},
       {{32, 5}}},
      {"station up", [] { return MakeStationUp(kHeader, "12"); }, 5, 48, true, {{36, '1' | '2' << 8}}, {}},
      {"forwarding on", [&] { return MakeForwarding(kHeader, true, true, target); }, 6, 1136, true,
       {{28, 1}, {32, 1}, {36, 0x0902010A}}, {}},
      {"forwarding off", [&] { return MakeForwarding(kHeader, false, false, target); }, 7, 1136, true,
       {{28, 0}, {32, 0}, {36, 0}}, {}},
      {"line busy", [] { return MakeExtLine(kHeader, true, "L1"); }, 8, 48, true, {{36, 'L' | '1' << 8}}, {}},
      {"line free", [] { return MakeExtLine(kHeader, false, "L1"); }, 9, 48, true, {{36, 'L' | '1' << 8}}, {}},
      {"squelch on", [&] { return MakeSquelch(kHeader, true, squelch); }, 10, 168, false,
       {{16, 0x0302010A}, {16 + 132, 1}}, {{20, '1'}, {21, '2'}}},
      {"squelch off", [&] { return MakeSquelch(kHeader, false, squelch); }, 11, 168, false, {{16, 0x0302010A}}, {}},
      {"receiver on", [] { return MakeStationReport(kHeader, STATE_RECEIVER_ON, "3", 9, 2, 1); }, 12, 48, true,
       {{36, '3'}}, {{32, 9}, {40, 2}, {41, 1}}},
      {"receiver off", [] { return MakeStationReport(kHeader, STATE_RECEIVER_OFF, "3", 9, 2, 0); }, 13, 48, true,
       {{36, '3'}}, {{32, 9}, {40, 2}, {41, 0}}},
      {"frequency", [] { return MakeStationReport(kHeader, STATE_FREQ_CHANGED, "3", 1, 0, 0, 1.5f); }, 18, 48, true,
       {{36, '3'}, {44, 0x3FC00000}}, {{32, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const StateDatagram d = c.make();
    // The buffer has its full size whatever the type uses; only the word at offset 0 tells 48, 168
    // and 1136 apart.
    EXPECT_EQ(d.bytes().size(), 1472u);
    EXPECT_EQ(d.u32(0), c.used);
    EXPECT_EQ(d.u32(4), c.type);
    EXPECT_EQ(d.i64(8), 0x0102030405060708);
    EXPECT_EQ(byteAt(d, 8), 0x08u);  // little-endian on the wire
    if (c.fullHeader) {
      EXPECT_EQ(byteAt(d, 16), 10u);  // address octets in network order
      EXPECT_EQ(byteAt(d, 19), 3u);
      EXPECT_EQ(d.u32(20), 77u);
      EXPECT_EQ(d.u32(24), 1u);
    }
    for (const auto& [at, value] : c.u32Fields) EXPECT_EQ(d.u32(at), value) << "at " << at;
    for (const auto& [at, value] : c.u8Fields) EXPECT_EQ(d.u8(at), value) << "at " << at;
    // Catches a maker that writes past the length it states, which the field lists alone would
    // miss.
    EXPECT_TRUE(zeroFrom(d, c.used));
  }
}

TEST(StateDatagram, FullStateLayoutAndRoundTrip) {
  FullStateLists lists;
  lists.busyLines = {"L1", "ABCD"};
  // The middle entry has an empty id but other values that are not zero, to show that the id alone
  // decides whether an entry is written.
  lists.stations = {{"5", 7, 1, 150.25f}, {"", 3, 3, 1.0f}, {"12", 0, 0, 0}};
  lists.taken = {{"5", 200}};
  const StateDatagram d = MakeFullState(kHeader, true, true, inet_addr("10.0.0.9"), lists);
  EXPECT_EQ(d.u32(0), 1136u);
  EXPECT_EQ(d.u32(4), 1u);
  EXPECT_EQ(d.u32(28), 1u);
  EXPECT_EQ(d.u32(32), 1u);
  EXPECT_EQ(d.address(36), inet_addr("10.0.0.9"));
  EXPECT_EQ(d.u8(40), 2u);
  EXPECT_EQ(d.u8(41), 'L');
  // Line names take 4 bytes each from 41, so the second starts at 41 + 4 = 45. The 64 slots end at
  // 41 + 256 = 297, where the station count lies.
  EXPECT_EQ(d.u8(45), 'A');
  EXPECT_EQ(d.u8(48), 'D');  // four characters, no terminator
  EXPECT_EQ(d.u8(297), 3u);
  // Station ids are stored as numbers, not characters. Entries take 8 bytes each from 300, with
  // the frequency 4 bytes in, and 64 of them end at 300 + 512 = 812, where the next count lies.
  EXPECT_EQ(d.u8(300), 5u);
  EXPECT_EQ(d.u8(301), 7u);
  EXPECT_EQ(d.u8(302), 1u);
  EXPECT_EQ(d.f32(304), 150.25f);
  // The skipped entry keeps its slot, bytes 308 to 315, so the third station still lands at 316.
  for (std::size_t i = 308; i < 316; ++i) EXPECT_EQ(d.u8(i), 0u) << "empty entry counted but zero";
  EXPECT_EQ(d.u8(316), 12u);
  EXPECT_EQ(d.u8(812), 1u);
  EXPECT_EQ(d.u8(813), '5');
  // The ids of this list fill 64 slots of 4 bytes from 813, so their values start at 813 + 256 =
  // 1069 and end before 1133.
  EXPECT_EQ(d.u8(1069), 200u);
  EXPECT_EQ(d.u8(1133), 0u);
  EXPECT_TRUE(zeroFrom(d, 1136));

  const FullStateLists back = ReadFullStateLists(StateDatagram::fromReceived(d.bytes()));
  EXPECT_EQ(back.busyLines, (std::vector<std::string>{"L1", "ABCD"}));
  ASSERT_EQ(back.stations.size(), 3u);
  EXPECT_EQ(back.stations[0].id, "5");
  EXPECT_EQ(back.stations[0].frequency, 150.25f);
  // The empty id does not survive the round trip: its zero byte is read back as the number 0.
  EXPECT_EQ(back.stations[1].id, "0");
  EXPECT_EQ(back.stations[2].id, "12");
  ASSERT_EQ(back.taken.size(), 1u);
  EXPECT_EQ(back.taken[0], (std::pair<std::string, std::uint8_t>{"5", 200}));
  EXPECT_FALSE(back.stationTable);
}

TEST(StateDatagram, ListsAreCutAtSixtyFour) {
  FullStateLists lists;
  // Six entries more than the 64 slots of each list. A missing cut would run one list into the
  // count of the next.
  for (int i = 0; i < 70; ++i) {
    lists.busyLines.push_back("L" + std::to_string(i));
    lists.stations.push_back({std::to_string(i), 0, 0, 0});
    lists.taken.emplace_back(std::to_string(i), 1);
  }
  const StateDatagram d = MakeFullState(kHeader, false, false, 0, lists);
  EXPECT_EQ(d.u8(40), 64u);
  EXPECT_EQ(d.u8(297), 64u);
  EXPECT_EQ(d.u8(812), 64u);
  // The last slot, at 804, holds station 63: the first 64 entries are kept and the later ones
  // dropped.
  EXPECT_EQ(d.u8(300 + 63 * 8), 63u);
  EXPECT_TRUE(zeroFrom(d, 1136));
}

TEST(StateDatagram, IdsKeepFourWindows1251Characters) {
  // The id must be converted before it is cut. Three Cyrillic letters and "1" make four bytes in
  // Windows-1251, while the first four bytes of the UTF-8 text would hold only two letters.
  const StateDatagram d = MakeStationUp(kHeader, "РСТ123");
  EXPECT_EQ(d.u8(36), 0xD0u);  // "Р" in Windows-1251
  EXPECT_EQ(d.u8(39), '1');
  EXPECT_EQ(d.u8(40), 0u);
  EXPECT_EQ(StateDatagram::fromReceived(d.bytes()).id4(offset::Id), "РСТ1");
  EXPECT_EQ(MakeStationUp(kHeader, "12345").id4(offset::Id), "1234");
}

TEST(StateDatagram, ReceivedBytesBeyondWhatArrivedReadAsZero) {
  StateDatagram full = MakeFullState(kHeader, true, false, 0, {{"L1"}, {}, {}, false});
  // Bytes 0 to 41 arrive: the count of one line and the "L" of its name. The "1" at offset 42 is
  // lost, so the name comes back shorter and the list still has its entry.
  const auto cut = StateDatagram::fromReceived(full.bytes().first(42));
  EXPECT_EQ(cut.u8(40), 1u);
  EXPECT_EQ(cut.u8(41), 'L');
  EXPECT_EQ(cut.u8(42), 0u);
  EXPECT_EQ(ReadFullStateLists(cut).busyLines, (std::vector<std::string>{"L"}));
}

TEST(StateDatagram, GatewayTextsAndLineStates) {
  StateDatagram d;
  d.setU32(offset::Type, STATE_GATEWAY_LINES);
  // More entries than a datagram can hold, so the reader has to stop at the end of the buffer and
  // not trust the count.
  d.setU32(offset::LineStateCount, 200);
  const char id[] = "ЛИНИЯ1";
  for (std::size_t i = 0; i < 121; ++i) {
    const std::size_t at = offset::LineStates + i * kLineStateSize;
    // Entry 120 would start at 28 + 1440 = 1468 and end at 1480, past the 1472 bytes.
    if (at + kLineStateSize > kDatagramSize) break;
    const std::string text = i == 1 ? "" : std::to_string(i);
    d.setBytes(at, std::as_bytes(std::span(text.data(), text.size())));
    d.setU8(at + 10, static_cast<std::uint8_t>(i % 8));
    d.setU8(at + 11, 8);
  }
  const auto entries = ReadLineStates(d);
  // 1472 bytes hold (1472 - 28) / 12 = 120 entries; entry 1 is empty and skipped.
  ASSERT_EQ(entries.size(), 119u);
  EXPECT_EQ(entries[0].id, "0");
  // With entry 1 skipped, index 1 of the result is entry 2, whose state is 2 % 8 = 2.
  EXPECT_EQ(entries[1].id, "2");
  EXPECT_EQ(entries[1].state, 2);
  EXPECT_EQ(entries[1].flags, 8);
  EXPECT_EQ(entries.back().id, "119");

  StateDatagram busy;
  busy.setU32(offset::Type, STATE_GATEWAY_LINE_BUSY);
  // The final "1" is written as \x31 because a hex escape takes in every hex digit after it:
  // "\xDF1" would be read as one escape.
  const std::string cp = "\xCB\xC8\xCD\xC8\xDF\x31";  // id in Windows-1251
  busy.setBytes(offset::GatewayLineId, std::as_bytes(std::span(cp.data(), cp.size())));
  EXPECT_EQ(ReadGatewayLineId(busy), id);

  // A text that runs to the end of the datagram stops there.
  StateDatagram runaway;
  // Fills everything from the id to the last byte, leaving no zero to end the text.
  const std::string filler(kDatagramSize - offset::GatewayLineId, 'x');
  runaway.setBytes(offset::GatewayLineId, std::as_bytes(std::span(filler.data(), filler.size())));
  EXPECT_EQ(ReadGatewayLineId(runaway).size(), filler.size());
}

TEST(StateDatagram, SquelchRecordStationIdIsAlwaysTerminated) {
  StateDatagram d;
  // 152 bytes cover the whole record, from offset 16 to the used length of 168, so the station id
  // arrives without a terminator. The reader has to give up its last character: 127 of 128 remain.
  const std::string filler(152, 'z');
  d.setBytes(offset::Squelch, std::as_bytes(std::span(filler.data(), filler.size())));
  const auto record = ReadSquelch(d);
  EXPECT_EQ(foundation::fieldText(record.szStationId).size(), 127u);
}

// Builds a status datagram with a valid check word and returns its first bytes. The size must not
// exceed kDatagramSize, since the copy ends at begin() + size.
std::vector<std::byte> statusDatagram(std::size_t size, std::uint16_t word0) {
  StateDatagram d;
  d.setU32(offset::UsedLength, 44);
  d.setU32(offset::Type, STATE_UNIT_STATUS);
  d.setU16(offset::Status, word0);
  // Set last, because the check word depends on the fields written above it.
  d.setU16(offset::CheckWord, StatusCheckWord(d.bytes()));
  return {d.bytes().begin(), d.bytes().begin() + static_cast<std::ptrdiff_t>(size)};
}

TEST(StateDatagram, CheckWordVectors) {
  const std::vector<std::byte> zeros(38);
  EXPECT_EQ(StatusCheckWord(zeros), 0x5555);
  // Used length 44, type 22, the rest zero.
  auto d = statusDatagram(44, 0);
  EXPECT_EQ(StatusCheckWord(d), 0x5419);
  d = statusDatagram(44, 1);
  // Raising the status word from 0 to 1 changes only the bit 0x0800 of the result.
  EXPECT_EQ(StatusCheckWord(d), 0x5C19);
}

// Cuts or zero-extends the datagram to the wanted size. The stated used length stays 48, so the
// two lengths can disagree, as in the 30-byte case below.
std::vector<std::byte> typed(std::uint32_t type, std::size_t size = kDatagramSize) {
  StateDatagram d;
  d.setU32(offset::UsedLength, 48);
  d.setU32(offset::Type, type);
  std::vector<std::byte> bytes(d.bytes().begin(), d.bytes().end());
  bytes.resize(size);
  return bytes;
}

TEST(StateDatagram, ChecksOfReceivedDatagrams) {
  auto badCheck = statusDatagram(44, 1);
  // Flipping a bit always changes the stored check word, so it cannot match by chance.
  badCheck[38] ^= std::byte{0x01};
  // A rejected datagram gives its trace line to the caller, which traces it as a summary; an accepted
  // one is traced here.
  struct Case {
    const char* name;
    std::vector<std::byte> bytes;
    DatagramCheck expected;
    // A part of the expected text, looked for in the trace when accepted and in the refusal
    // otherwise.
    const char* trace;
  };
  // The oversize case has a valid type and is one byte over 1472, so only its size can refuse it.
  // Types 0 and 23 lie just outside the range 1 to 22. The 43-byte status had a correct check word
  // before the cut, so the length has to be reported first.
  const std::vector<Case> cases = {
      {"oversize", typed(1, 1473), DatagramCheck::Invalid, "Принят НЕДОПУСТИМЫЙ информационный пакет от:\t10.0.0.5\tДлина пакета:1473"},
      {"type 0", typed(0), DatagramCheck::Invalid, "НЕДОПУСТИМЫЙ"},
      {"type 23", typed(23), DatagramCheck::Invalid, "НЕДОПУСТИМЫЙ"},
      {"type 15", typed(15), DatagramCheck::Unsupported,
       "Принят НЕПОДДЕРЖИВАЕМЫЙ информационный пакет от:\t10.0.0.5\tТип:15\tДлина данных:48"},
      {"status of 43 bytes", statusDatagram(43, 1), DatagramCheck::StatusTooShort,
       "Ошибка длины информационного пакета от:\t10.0.0.5\tТребуется длина:44\tПолучена длина:43\t3"},
      {"bad check word", badCheck, DatagramCheck::BadCheckWord,
       "Ошибка контрольной суммы от:\t10.0.0.5\tТип:22\tДлина:44\t3"},
      {"status of 44 bytes", statusDatagram(44, 1), DatagramCheck::Accepted,
       "Принят информационный пакет от:\t10.0.0.5\tТип:22\tДлина:44\t3"},
      {"type 1", typed(1), DatagramCheck::Accepted, "Принят информационный пакет от:\t10.0.0.5\tТип:1\tДлина данных:48"},
      {"type 21 short", typed(21, 30), DatagramCheck::Accepted, "Тип:21"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case keeps lines of earlier cases out of the counts.
    TraceCapture trace;
    // The 3 milliseconds given here are the last field of the status lines expected above.
    const DatagramVerdict verdict = CheckDatagram(c.bytes, "10.0.0.5", std::chrono::milliseconds(3));
    EXPECT_EQ(verdict.check, c.expected);
    if (c.expected == DatagramCheck::Accepted) {
      EXPECT_EQ(trace.count(c.trace), 1u);
      EXPECT_TRUE(verdict.refusal.empty());
    } else {
      EXPECT_NE(verdict.refusal.find(c.trace), std::string::npos) << verdict.refusal;
      EXPECT_EQ(trace.count("НЕДОПУСТИМЫЙ") + trace.count("Ошибка"), 0u);
    }
  }
}

}  // namespace
}  // namespace notify
