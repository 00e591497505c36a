/*
 * Runs G.711 media over real UDP sockets on the loopback interface, from a tone source through
 * encoder, RTP session and decoder to a recorder, and checks the result by its spectrum and the
 * session statistics. Both sides must be open before either is connected, since each needs the
 * other's ports, and connected before they start. Other tests swap or pause a running
 * transmitter's sound source, feed a receiver from a bare socket to choose the sequence numbers,
 * or capture one side's packets for tshark.
 */
#include "h323stack/media/h323_rtp_channel.h"
#include "h323stack/media/paced_sound_channels.h"
#include "support/goertzel.h"
#include "support/wait_until.h"
#include "h323stack/pdu_tap.h"
#include "h323stack/wire_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <thread>

namespace {

using namespace h323;

using namespace std::chrono_literals;

constexpr std::uint32_t kLoopback = 0x7F000001;

using testsupport::goertzelPower;

using testsupport::waitUntil;

// One side of a call: a session, a transmitter playing a tone and a receiver recording.
struct Side {
  // Members are destroyed in reverse order, so tone and recorder would go before tx and rx if the
  // destructor did not reset the channels first. The session is declared first because both
  // channels refer to it and it must outlive them.
  RTP_Session session;
  std::unique_ptr<H323_RTPChannel> tx;
  std::unique_ptr<H323_RTPChannel> rx;
  ToneSoundChannel tone;
  RecordingSoundChannel recorder;

  explicit Side(double frequency) : session(1, RTP_Session::Options{}), tone(frequency, 8000) {
    std::string error;
    EXPECT_TRUE(session.Open(kLoopback, error)) << error;
  }
  ~Side() {
    tx.reset();  // the codecs go before the sound channels they use
    rx.reset();
    session.Close();
  }
  void connect(Side& peer, const H323Capability& cap) {
    session.SetRemoteSocketInfo(peer.session.GetLocalDataEndpoint(), peer.session.GetLocalControlEndpoint());
    tx = std::make_unique<H323_RTPChannel>(H323_RTPChannel::IsTransmitter, cap, session);
    rx = std::make_unique<H323_RTPChannel>(H323_RTPChannel::IsReceiver, cap, session);
    ASSERT_TRUE(tx->Open([&](bool enc, unsigned size, H323Codec& c) {
      EXPECT_TRUE(enc);
      // A frame is 8 samples of 2 bytes, 16 bytes of PCM: 10 frames a packet make 160 bytes, which
      // G.711 encodes to 80.
      EXPECT_EQ(size, cap.GetTxFramesInPacket() * 16);
      return c.AttachChannel(&tone, false);
    }));
    ASSERT_TRUE(rx->Open([&](bool enc, unsigned, H323Codec& c) {
      EXPECT_FALSE(enc);
      return c.AttachChannel(&recorder, false);
    }));
  }
  void start() {
    tx->Start();
    rx->Start();
  }
};

class MediaLoopback : public ::testing::TestWithParam<const char*> {};

// A tone crosses the call both ways, with the codec of the parameter, at one packet per 10 ms.
TEST_P(MediaLoopback, ToneCrossesBothWays) {
  H323Capabilities caps;
  caps.AddAllCapabilities(0, 0, GetParam());
  ASSERT_EQ(caps.GetSize(), 1u);
  Side a(1000), b(1000);
  a.connect(b, caps[0]);
  b.connect(a, caps[0]);
  a.start();
  b.start();
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(waitUntil([&] { return a.recorder.Samples().size() > 8000 && b.recorder.Samples().size() > 8000; }));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  for (Side* side : {&a, &b}) {
    const auto samples = side->recorder.Samples();
    // The last half second leaves out the start of playout. It holds whole cycles of both
    // frequencies (500 at 1000 Hz, 650 at 1300 Hz), so the tone does not leak into the 1300 Hz
    // reading. The wait above ensures more than 8000 samples, so the subtraction cannot wrap.
    const std::size_t from = samples.size() - 4000;
    const double tone = goertzelPower(samples, from, 4000, 1000);
    const double off = goertzelPower(samples, from, 4000, 1300);
    EXPECT_GT(tone, 100 * off) << "1000 Hz tone not found";
    const auto stats = side->session.GetStatistics();
    EXPECT_NEAR(static_cast<double>(stats.packetsSent) / seconds, 100.0, 20.0);
    EXPECT_EQ(stats.packetsLost, 0u);
    EXPECT_EQ(stats.octetsSent, stats.packetsSent * 80);
  }
  EXPECT_EQ(caps[0].GetPayloadType(), std::string(GetParam()).find("ALaw") != std::string::npos ? 8u : 0u);
}

INSTANTIATE_TEST_SUITE_P(G711, MediaLoopback, ::testing::Values("G.711-ALaw*", "G.711-uLaw*"));

TEST(MediaChannel, SwapKeepsPacketRateAndPauseStopsReading) {
  H323Capabilities caps;
  caps.AddAllCapabilities(0, 0, "*{sw}");
  Side a(1000), b(1000);
  a.connect(b, caps[0]);
  b.connect(a, caps[0]);
  a.start();
  b.start();
  ASSERT_TRUE(waitUntil([&] { return a.session.GetStatistics().packetsSent >= 30; }));

  ToneSoundChannel other(600, 8000);
  const auto sentBefore = a.session.GetStatistics().packetsSent;
  const auto swapAt = std::chrono::steady_clock::now();
  EXPECT_EQ(a.tx->GetCodec()->SwapChannel(&other, false), &a.tone);
  ASSERT_TRUE(waitUntil([&] { return other.GetBytesMoved() >= 16 * 500; }));  // 500 ms through the new channel
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - swapAt).count();
  const auto sent = a.session.GetStatistics().packetsSent - sentBefore;
  // About 50 packets fall in this half second, so a burst or stall of more than 10 packets at the
  // swap fails the check.
  EXPECT_NEAR(sent / seconds, 100.0, 20.0);

  a.tx->SetPause(true);
  std::uint64_t moved = other.GetBytesMoved();
  // A read under way may still finish after SetPause, so this waits until two counts 30 ms apart,
  // three packet times, are equal. The exchange stores each new count in moved, which ends as the
  // settled value the next check compares with.
  ASSERT_TRUE(waitUntil([&] {
    std::this_thread::sleep_for(30ms);
    const auto now = other.GetBytesMoved();
    return std::exchange(moved, now) == now;
  }));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(other.GetBytesMoved(), moved) << "a paused channel reads nothing";
  a.tx->SetPause(false);
  ASSERT_TRUE(waitUntil([&] { return other.GetBytesMoved() > moved; }));
  // The transmitter stops before its codec is handed back to a.tone, which lives as long as the
  // Side does; otherwise the destructor of a would run with the codec still holding a dead
  // channel.
  a.tx->Close();
  a.tx->GetCodec()->SwapChannel(&a.tone, false);  // `other` goes out of scope first
}

// Packets sent by hand: reordered, duplicated and late ones are counted and playout goes on.
TEST(MediaChannel, DisorderShowsInStatisticsWithoutStallingPlayout) {
  RTP_Session session(1, RTP_Session::Options{});
  std::string error;
  ASSERT_TRUE(session.Open(kLoopback, error)) << error;
  platform::UdpSocket peer;
  ASSERT_TRUE(peer.open({kLoopback, 0}, error)) << error;
  session.SetRemoteSocketInfo(peer.localEndpoint(), platform::SocketAddress{kLoopback, static_cast<std::uint16_t>(peer.localEndpoint().port + 1)});

  H323Capabilities caps;
  caps.AddAllCapabilities(0, 0, "*{sw}");
  RecordingSoundChannel recorder;
  H323_RTPChannel rx(H323_RTPChannel::IsReceiver, caps[0], session);
  ASSERT_TRUE(rx.Open([&](bool, unsigned, H323Codec& c) { return c.AttachChannel(&recorder, false); }));
  rx.Start();

  auto send = [&](std::uint16_t seq) {
    RTP_DataFrame frame(80);
    frame.SetPayloadType(8);
    frame.SetSequenceNumber(seq);
    frame.SetTimestamp(seq * 80u);
    frame.SetSyncSource(42);
    std::memset(frame.GetPayloadPtr(), 0xD5, 80);
    peer.sendTo(frame.GetPacket(), session.GetLocalDataEndpoint());
  };
  for (std::uint16_t seq : {10, 11, 13, 12, 13, 14}) send(seq);
  ASSERT_TRUE(waitUntil([&] { return session.GetStatistics().packetsReceived == 6; }));
  // Let playout pass these packets, then send one that belongs before them.
  ASSERT_TRUE(waitUntil([&] { return recorder.Samples().size() >= 8 * 200; }));
  // Its timestamp, 5 * 80 = 400, lies 50 ms before that of the first packet, 800, so its turn has
  // passed.
  send(5);
  ASSERT_TRUE(waitUntil([&] { return session.GetStatistics().packetsTooLate == 1; }));
  const auto stats = session.GetStatistics();
  EXPECT_EQ(stats.packetsOutOfOrder, 3u);  // 12 after 13, the second 13, and 5
  // 12 filled the gap that 13 opened and 5 precedes the first packet, so no number from 10 to 14
  // is missing.
  EXPECT_EQ(stats.packetsLost, 0u);
  // No packet is sent during the next wait, so playout has to produce the further 800 samples, 100
  // ms, without new input.
  const auto written = recorder.Samples().size();
  ASSERT_TRUE(waitUntil([&] { return recorder.Samples().size() > written + 800; })) << "playout stalled";

  // Garbage and strangers are dropped without harm.
  const std::byte junk[5] = {};
  peer.sendTo(junk, session.GetLocalDataEndpoint());
  platform::UdpSocket stranger;
  ASSERT_TRUE(stranger.open({0x7F000002, 0}, error)) << error;
  RTP_DataFrame foreign(80);
  stranger.sendTo(foreign.GetPacket(), session.GetLocalDataEndpoint());
  send(15);
  // Eight is the first six, then 5 and 15; neither the junk nor the stranger's packet is counted.
  ASSERT_TRUE(waitUntil([&] { return session.GetStatistics().packetsReceived == 8; }));
  rx.Close();
  session.Close();
}

// The RTP of a loopback call decodes in tshark as payload type 8 with consecutive sequence numbers.
TEST(MediaWire, TsharkDecodesRtp) {
  if (!h323::test::haveTshark()) GTEST_SKIP() << "tshark not installed";
  h323::test::TempCapture capture("call.pcap");
  H323Capabilities caps;
  caps.AddAllCapabilities(0, 0, "*{sw}");
  std::uint16_t port = 0;
  {
    // This block ends the call before tshark reads the capture. The tap is declared before the
    // sides, so it is still alive while their sessions can call the lambda that uses it.
    h323::PduTap tap(capture.path());
    ASSERT_TRUE(tap.isOpen());
    auto endpoint = [](const platform::SocketAddress& a) {
      return h323::IpEndpoint{{static_cast<std::uint8_t>(a.ip >> 24), static_cast<std::uint8_t>(a.ip >> 16),
                               static_cast<std::uint8_t>(a.ip >> 8), static_cast<std::uint8_t>(a.ip)}, a.port};
    };
    Side a(1000), b(1000);
    a.session.SetPacketTap([&](bool outgoing, const platform::SocketAddress& from, const platform::SocketAddress& to,
                               std::span<const std::byte> packet) {
      // Taking a's outgoing packets alone leaves one RTP stream in the capture, so the sequence
      // numbers can be checked without telling senders apart.
      if (outgoing) tap.udp(endpoint(from), endpoint(to), {reinterpret_cast<const std::uint8_t*>(packet.data()), packet.size()});
    });
    port = a.session.GetLocalDataEndpoint().port;
    a.connect(b, caps[0]);
    b.connect(a, caps[0]);
    a.start();
    b.start();
    ASSERT_TRUE(waitUntil([&] { return a.session.GetStatistics().packetsSent >= 50; }));
  }
  const std::string decodeAs = "-d udp.port==" + std::to_string(port) + ",rtp -d udp.port==" + std::to_string(port + 1) + ",rtcp";
  EXPECT_EQ(h323::test::tshark(capture.path(), decodeAs + " -Y '_ws.malformed || _ws.expert.severity >= warning'"), "");
  std::istringstream lines(h323::test::tshark(capture.path(), decodeAs + " -Y rtp -T fields -e rtp.p_type -e rtp.seq"));
  int count = 0, previous = -1;
  for (std::string type, seq; lines >> type >> seq; ++count) {
    EXPECT_EQ(type, "8");
    if (previous >= 0) {
      EXPECT_EQ(std::stoi(seq), (previous + 1) % 65536);
    }
    previous = std::stoi(seq);
  }
  // Without this, empty output from tshark would pass, as the loop would check nothing.
  EXPECT_GE(count, 50);
}

}  // namespace
