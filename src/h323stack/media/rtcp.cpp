/*
 * Turns a Report into the bytes of an RTCP compound packet and back. Building appends each section
 * with a zero length field and patches it once the section is complete. Parsing steps from section
 * to section by those lengths, takes the first report and notes a goodbye wherever it stands. Both
 * directions use big-endian fields.
 */
#include "h323stack/media/rtcp.h"

#include <algorithm>

namespace h323 {

namespace rtcp {

namespace {

constexpr std::uint8_t kSenderReport = 200;
constexpr std::uint8_t kReceiverReport = 201;
constexpr std::uint8_t kSourceDescription = 202;
constexpr std::uint8_t kGoodbye = 203;

void put(std::vector<std::byte>& out, std::uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::byte>((v >> (8 * i)) & 0xFF));
}

// Does no bounds check: the caller must know that `at + bytes` lies within the packet.
std::uint64_t get(std::span<const std::byte> in, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<std::uint8_t>(in[at + i]);
  return v;
}

// The length field counts 32-bit words less one, so the section must already be padded. A receiver
// report with one block has 32 bytes and gets 32 / 4 - 1 = 7.
void setLength(std::vector<std::byte>& out, std::size_t start) {
  const std::size_t words = (out.size() - start) / 4 - 1;
  out[start + 2] = static_cast<std::byte>(words >> 8);
  out[start + 3] = static_cast<std::byte>(words & 0xFF);
}

}  // namespace

std::vector<std::byte> buildCompound(const Report& report, const std::string& cname) {
  std::vector<std::byte> out;
  const std::size_t start = out.size();
  // Version 2 in the top two bits, the number of report blocks in the low five.
  put(out, 0x80 | (report.block ? 1 : 0), 1);
  put(out, report.sender ? kSenderReport : kReceiverReport, 1);
  put(out, 0, 2);
  put(out, report.ssrc, 4);
  if (report.sender) {
    put(out, report.sender->ntpTimestamp, 8);
    put(out, report.sender->rtpTimestamp, 4);
    put(out, report.sender->packetCount, 4);
    put(out, report.sender->octetCount, 4);
  }
  if (report.block) {
    const ReportBlock& b = *report.block;
    put(out, b.ssrc, 4);
    put(out, b.fractionLost, 1);
    // Clamped to what 24 signed bits can hold, then cut to three bytes: -1 goes out as 0xFFFFFF.
    put(out, static_cast<std::uint32_t>(std::clamp(b.cumulativeLost, -0x800000, 0x7FFFFF)) & 0xFFFFFF, 3);
    put(out, b.extendedHighestSeq, 4);
    put(out, b.jitter, 4);
    put(out, b.lastSr, 4);
    put(out, b.delaySinceLastSr, 4);
  }
  setLength(out, start);

  const std::size_t sdes = out.size();
  // The item's length field is a single byte, so a longer name is cut.
  const std::string name = cname.substr(0, 255);
  put(out, 0x81, 1);
  put(out, kSourceDescription, 1);
  put(out, 0, 2);
  put(out, report.ssrc, 4);
  put(out, 1, 1);  // CNAME
  put(out, name.size(), 1);
  for (char c : name) out.push_back(static_cast<std::byte>(c));
  // At least one zero must end the list, even on a boundary: a 5-character name makes 15 bytes and
  // gets one zero, a 6-character name makes 16 and gets four.
  do out.push_back(std::byte{0});  // item list end, padded to a 32-bit boundary
  while (out.size() % 4 != 0);
  setLength(out, sdes);

  if (report.bye) {
    put(out, 0x81, 1);
    put(out, kGoodbye, 1);
    // One word follows the first, the SSRC, so the length is fixed and needs no setLength.
    put(out, 1, 2);
    put(out, report.ssrc, 4);
  }
  return out;
}

std::optional<Report> parseCompound(std::span<const std::byte> packet) {
  std::optional<Report> found;
  bool bye = false;
  std::size_t at = 0;
  while (at + 4 <= packet.size()) {
    const auto first = static_cast<std::uint8_t>(packet[at]);
    const auto type = static_cast<std::uint8_t>(packet[at + 1]);
    const std::size_t length = (get(packet, at + 2, 2) + 1) * 4;
    // This check keeps the reads below inside the packet; one bad section rejects the whole
    // packet, even after a good report.
    if ((first >> 6) != 2 || at + length > packet.size()) return std::nullopt;
    if (type == kGoodbye) bye = true;
    if ((type == kSenderReport || type == kReceiverReport) && !found) {
      const unsigned count = first & 0x1F;
      // Room is required for all the blocks announced, although only the first is read. A sender
      // report with two blocks needs 8 + 20 + 48 = 76 bytes.
      const std::size_t need = 8 + (type == kSenderReport ? 20 : 0) + 24 * count;
      if (length < need) return std::nullopt;
      Report r;
      r.ssrc = static_cast<std::uint32_t>(get(packet, at + 4, 4));
      std::size_t p = at + 8;
      if (type == kSenderReport) {
        r.sender = SenderInfo{get(packet, p, 8), static_cast<std::uint32_t>(get(packet, p + 8, 4)),
                              static_cast<std::uint32_t>(get(packet, p + 12, 4)),
                              static_cast<std::uint32_t>(get(packet, p + 16, 4))};
        p += 20;
      }
      if (count > 0) {
        ReportBlock b;
        b.ssrc = static_cast<std::uint32_t>(get(packet, p, 4));
        b.fractionLost = static_cast<std::uint8_t>(get(packet, p + 4, 1));
        const auto lost = static_cast<std::uint32_t>(get(packet, p + 5, 3));
        // Bit 23 is the sign: 0xFFFFFF is widened to 0xFFFFFFFF and read as -1.
        b.cumulativeLost = (lost & 0x800000) ? static_cast<std::int32_t>(lost | 0xFF000000u) : static_cast<std::int32_t>(lost);
        b.extendedHighestSeq = static_cast<std::uint32_t>(get(packet, p + 8, 4));
        b.jitter = static_cast<std::uint32_t>(get(packet, p + 12, 4));
        b.lastSr = static_cast<std::uint32_t>(get(packet, p + 16, 4));
        b.delaySinceLastSr = static_cast<std::uint32_t>(get(packet, p + 20, 4));
        r.block = b;
      }
      found = r;
    }
    at += length;
  }
  // Set only after the walk, since the goodbye normally follows the report; a goodbye without a
  // report yields nullopt.
  if (found) found->bye = bye;
  return found;
}

}  // namespace rtcp

}  // namespace h323
