// h323stack/media/rtcp.h - RTCP compound packets (RFC 3550): sender or receiver report plus SDES CNAME.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace h323 {

namespace rtcp {

struct ReportBlock {
  std::uint32_t ssrc = 0;
  std::uint8_t fractionLost = 0;
  std::int32_t cumulativeLost = 0;  // 24-bit signed on the wire
  std::uint32_t extendedHighestSeq = 0;
  std::uint32_t jitter = 0;
  std::uint32_t lastSr = 0;
  std::uint32_t delaySinceLastSr = 0;
};

struct SenderInfo {
  std::uint64_t ntpTimestamp = 0;
  std::uint32_t rtpTimestamp = 0;
  std::uint32_t packetCount = 0;
  std::uint32_t octetCount = 0;
};

struct Report {
  std::uint32_t ssrc = 0;
  std::optional<SenderInfo> sender;   // present in a sender report
  std::optional<ReportBlock> block;   // at most one source is reported per session
  bool bye = false;                   // the source leaves: a BYE follows
};

/// A compound packet: SR (with sender info) or RR, then SDES with the CNAME, then BYE when the report says so.
std::vector<std::byte> buildCompound(const Report& report, const std::string& cname);

/// Reads the first SR or RR of a compound packet and whether it carries a BYE; nullopt when the packet is
/// malformed or has no report.
std::optional<Report> parseCompound(std::span<const std::byte> packet);

}  // namespace rtcp

}  // namespace h323
