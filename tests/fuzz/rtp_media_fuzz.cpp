// Fuzz target of the media input path: RTP packets into the jitter buffer and RTCP compound packets. The
// input is a delay setting and then records of an operation, a clock advance, a length and bytes: an RTP
// packet to take and buffer, an RTCP packet to parse, a run of playout reads, or new delays. A parsed RTCP
// report must build and parse to the same report; playout never hands out more than one packet's worth of
// gap, nor more silence before it starts than the delay, and the target delay stays within its limits.
#include "h323stack/media/jitter_buffer.h"
#include "h323stack/media/rtcp.h"
#include "h323stack/media/rtp_data_frame.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

bool sameBlock(const h323::rtcp::ReportBlock& a, const h323::rtcp::ReportBlock& b) {
  return a.ssrc == b.ssrc && a.fractionLost == b.fractionLost && a.cumulativeLost == b.cumulativeLost &&
         a.extendedHighestSeq == b.extendedHighestSeq && a.jitter == b.jitter && a.lastSr == b.lastSr &&
         a.delaySinceLastSr == b.delaySinceLastSr;
}

bool sameSender(const h323::rtcp::SenderInfo& a, const h323::rtcp::SenderInfo& b) {
  return a.ntpTimestamp == b.ntpTimestamp && a.rtpTimestamp == b.rtpTimestamp && a.packetCount == b.packetCount &&
         a.octetCount == b.octetCount;
}

void checkRtcp(std::span<const std::byte> packet) {
  const auto report = h323::rtcp::parseCompound(packet);
  if (!report) return;
  const auto again = h323::rtcp::parseCompound(h323::rtcp::buildCompound(*report, "fuzz"));
  if (!again || again->ssrc != report->ssrc || again->sender.has_value() != report->sender.has_value() ||
      again->block.has_value() != report->block.has_value())
    std::abort();
  if (report->sender && !sameSender(*report->sender, *again->sender)) std::abort();
  if (report->block && !sameBlock(*report->block, *again->block)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  unsigned minDelay = (data[0] & 0x0F) * 10u;
  unsigned maxDelay = minDelay + (data[0] >> 4) * 20u;
  h323::RTP_JitterBuffer jitter(minDelay, maxDelay);
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  auto checkDelay = [&] {
    const unsigned target = jitter.GetJitterBufferSize();
    if (target < jitter.GetMinJitterDelayMs() * 8 || target > jitter.GetMaxJitterDelayMs() * 8) std::abort();
  };

  std::size_t at = 1;
  while (at + 4 <= size) {
    const std::uint8_t op = data[at];
    now += std::chrono::milliseconds(data[at + 1]);
    const std::size_t length = std::min<std::size_t>(data[at + 2] | (data[at + 3] << 8), size - at - 4);
    const auto bytes = std::as_bytes(std::span(data + at + 4, length));
    at += 4 + length;
    switch (op % 4) {
      case 0: {
        h323::RTP_DataFrame frame;
        if (frame.SetPacket(bytes)) jitter.Write(frame, now);
        break;
      }
      case 1: checkRtcp(bytes); break;
      case 2:
        for (unsigned n = 0; n <= op / 4u; ++n) {
          h323::RTP_DataFrame out;
          unsigned gap = 0;
          const auto result = jitter.Read(out, gap, now);
          if (result == h323::RTP_JitterBuffer::ReadResult::Frame && out.GetPayloadSize() > h323::RTP_DataFrame::MaxPacketSize)
            std::abort();
          // A gap is at most one packet; before playout starts, the silence until the first packet is due
          // is at most the delay.
          if (result == h323::RTP_JitterBuffer::ReadResult::Gap && gap > h323::RTP_DataFrame::MaxPacketSize)
            std::abort();
          if (result == h323::RTP_JitterBuffer::ReadResult::Waiting && gap > jitter.GetJitterBufferSize())
            std::abort();
          now += std::chrono::milliseconds(10);
        }
        break;
      default:
        minDelay = length > 0 ? static_cast<unsigned>(bytes[0]) * 4u : 0u;
        maxDelay = length > 1 ? static_cast<unsigned>(bytes[1]) * 4u : minDelay;
        jitter.SetDelay(minDelay, maxDelay);
        break;
    }
    checkDelay();
  }
  return 0;
}
