/*
 * Checks RTP frames and RTCP reports at the byte level, then the report a live session sends as it
 * closes. Frames and reports are built, turned into bytes and parsed back, while hand-written
 * packets cover headers whose lengths do not fit the datagram. The last test plays the far end
 * with two plain UDP sockets: it sends RTP with a missing number and a sender report, closes the
 * session and reads its final report.
 */
#include "h323stack/media/rtcp.h"
#include "h323stack/media/rtp_data_frame.h"
#include "h323stack/media/rtp_session.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <vector>

namespace {

using namespace h323;

std::vector<std::byte> bytes(std::initializer_list<int> values) {
  std::vector<std::byte> out;
  for (int v : values) out.push_back(static_cast<std::byte>(v));
  return out;
}

TEST(RtpDataFrame, BuildsAndParsesHeader) {
  RTP_DataFrame frame(3);
  frame.SetPayloadType(RTP_DataFrame::PCMA);
  frame.SetMarker(true);
  frame.SetSequenceNumber(0xBEEF);
  frame.SetTimestamp(0x01020304);
  frame.SetSyncSource(0xCAFEBABE);
  frame.GetPayloadPtr()[2] = std::byte{0x55};

  RTP_DataFrame parsed;
  ASSERT_TRUE(parsed.SetPacket(frame.GetPacket()));
  EXPECT_EQ(parsed.GetVersion(), 2u);
  EXPECT_TRUE(parsed.GetMarker());
  EXPECT_EQ(parsed.GetPayloadType(), 8u);
  EXPECT_EQ(parsed.GetSequenceNumber(), 0xBEEF);
  EXPECT_EQ(parsed.GetTimestamp(), 0x01020304u);
  EXPECT_EQ(parsed.GetSyncSource(), 0xCAFEBABEu);
  EXPECT_EQ(parsed.GetPayloadSize(), 3u);
  EXPECT_EQ(parsed.GetPayloadPtr()[2], std::byte{0x55});
}

// Header fields that point past the end of the datagram are rejected, never read.
TEST(RtpDataFrame, RejectsMalformedPackets) {
  struct Case { const char* name; std::vector<std::byte> packet; bool ok; std::size_t payload; };
  // The first byte holds the version in its top two bits, flags for padding (0x20) and extension
  // (0x10), and the CSRC count in the low four. In "padding removed" 4 bytes follow the 12-byte
  // header and the last says 2 are padding, leaving 2; in "extension skipped" a length of 1 word
  // takes 4 + 4 bytes, leaving 1 of 9.
  const Case cases[] = {
      {"too short", bytes({0x80, 8, 0, 1, 0, 0, 0, 0, 0, 0, 0}), false, 0},
      {"version 1", bytes({0x40, 8, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}), false, 0},
      {"two CSRC missing", bytes({0x82, 8, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}), false, 0},
      {"extension past end", bytes({0x90, 8, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9}), false, 0},
      {"padding past end", bytes({0xA0, 8, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 40}), false, 0},
      {"zero padding", bytes({0xA0, 8, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}), false, 0},
      {"padding removed", bytes({0xA0, 8, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 7, 7, 0, 2}), true, 2},
      {"extension skipped", bytes({0x90, 8, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 3, 4, 9}), true, 1},
      {"empty payload", bytes({0x80, 8, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}), true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RTP_DataFrame frame;
    EXPECT_EQ(frame.SetPacket(c.packet), c.ok);
    if (c.ok) {
      EXPECT_EQ(frame.GetPayloadSize(), c.payload);
    }
  }
}

TEST(Rtcp, CompoundRoundTrip) {
  rtcp::Report report;
  report.ssrc = 0x11223344;
  report.sender = rtcp::SenderInfo{0x0102030405060708ull, 1000, 50, 8000};
  rtcp::ReportBlock block;
  block.ssrc = 0x55667788;
  // The count is signed, as duplicates can make more packets arrive than were expected. It has 24
  // bits on the wire, so the parser must extend the sign.
  block.cumulativeLost = -3;
  // 70000 is 65536 + 4464: one wrap of the 16-bit sequence number, kept in the upper half.
  block.extendedHighestSeq = 70000;
  block.jitter = 12;
  report.block = block;
  const auto packet = rtcp::buildCompound(report, "operator@127.0.0.1");
  EXPECT_EQ(packet.size() % 4, 0u);

  const auto parsed = rtcp::parseCompound(packet);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->ssrc, report.ssrc);
  ASSERT_TRUE(parsed->sender);
  EXPECT_EQ(parsed->sender->packetCount, 50u);
  ASSERT_TRUE(parsed->block);
  EXPECT_EQ(parsed->block->cumulativeLost, -3);
  EXPECT_EQ(parsed->block->extendedHighestSeq, 70000u);

  EXPECT_FALSE(parsed->bye);
  report.bye = true;
  EXPECT_TRUE(rtcp::parseCompound(rtcp::buildCompound(report, "operator@127.0.0.1"))->bye);

  auto truncated = packet;
  // A sender report with one block takes 52 bytes (8 of header, 20 of sender information, 24 of
  // block), so 20 bytes end inside it.
  truncated.resize(20);
  EXPECT_FALSE(rtcp::parseCompound(truncated));
}

/// A far end made of two UDP sockets: it sends RTP with a gap and a sender report, and reads what the
/// session reports when it closes.
TEST(Rtcp, ClosingReportCarriesLossAndTheLastSenderReportAndSaysGoodbye) {
  platform::UdpSocket farData, farControl;
  std::string error;
  ASSERT_TRUE(farData.open({0x7F000001, 0}, error)) << error;
  ASSERT_TRUE(farControl.open({0x7F000001, 0}, error)) << error;
  RTP_Session session(1, {});
  ASSERT_TRUE(session.Open(0x7F000001, error)) << error;
  session.SetRemoteSocketInfo(farData.localEndpoint(), farControl.localEndpoint());
  std::atomic<bool> sawReport{false};
  session.SetPacketTap([&](bool outgoing, const platform::SocketAddress& packetFrom, const platform::SocketAddress&,
                           std::span<const std::byte>) {
    if (!outgoing && packetFrom.port == farControl.localEndpoint().port) sawReport = true;
  });

  for (std::uint16_t seq : {1, 2, 4, 5}) {  // 3 is lost: 1 of 5
    RTP_DataFrame frame(160);
    frame.SetPayloadType(8);
    frame.SetSequenceNumber(seq);
    frame.SetTimestamp(seq * 160u);
    frame.SetSyncSource(0xABCD);
    ASSERT_TRUE(farData.sendTo(frame.GetPacket(), session.GetLocalDataEndpoint()));
  }
  rtcp::Report senderReport;
  senderReport.ssrc = 0xABCD;
  senderReport.sender = rtcp::SenderInfo{0x1122334455667788ull, 800, 4, 640};
  ASSERT_TRUE(farControl.sendTo(rtcp::buildCompound(senderReport, "far"), session.GetLocalControlEndpoint()));
  // Data and control arrive on separate sockets, so both are awaited: closing before the sender
  // report is in would leave lastSr without its value. The tap shows that it came, as
  // packetsReceived is matched against the four RTP packets.
  ASSERT_TRUE(testsupport::waitUntil([&] { return session.GetStatistics().packetsReceived == 4 && sawReport; }));
  session.Close();

  std::array<std::byte, 512> buffer{};
  platform::SocketAddress from;
  std::optional<rtcp::Report> last;
  // Reads until 500 ms pass without a packet and keeps the last one, because reports sent before
  // the closing one may be queued ahead of it.
  for (long n; (n = farControl.receiveFrom(buffer, from, std::chrono::milliseconds(500))) > 0;)
    last = rtcp::parseCompound(std::span<const std::byte>(buffer.data(), static_cast<std::size_t>(n)));
  ASSERT_TRUE(last);
  EXPECT_TRUE(last->bye);
  ASSERT_TRUE(last->block);
  EXPECT_EQ(last->block->ssrc, 0xABCDu);
  EXPECT_EQ(last->block->cumulativeLost, 1);
  // The fraction is in 256ths: 1 lost of 5 expected gives 256 / 5 = 51.
  EXPECT_EQ(last->block->fractionLost, 256 / 5);
  // The middle 32 bits of the 64-bit NTP time sent above: 0x1122334455667788 without its first and
  // last 16 bits.
  EXPECT_EQ(last->block->lastSr, 0x33445566u);
}

}  // namespace
