// Calls between two endpoints on 127.0.0.1 that carry audio: each side sends a tone and records what it hears.
#include "h323stack/h323_audio_channel.h"
#include "h323stack/h323_endpoint.h"
#include "h323stack/media/h323_capabilities.h"
#include "h323stack/media/h323_codec.h"
#include "h323stack/media/paced_sound_channels.h"
#include "h323stack/media/rtp_session.h"
#include "h323stack/signal_tap.h"
#include "support/goertzel.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

using testsupport::waitUntil;

class AudioEndPoint;

// Attaches the endpoint's tone to the encoder and a recorder to the decoder; the connection owns neither.
class AudioConnection : public h323::H323Connection {
public:
  AudioConnection(AudioEndPoint& endpoint, unsigned callReference);
  bool OpenAudioChannel(bool isEncoding, unsigned bufferSize, h323::H323Codec& codec) override;
  void CleanUpOnCallEnd() override;
};

class AudioEndPoint : public h323::H323EndPoint {
public:
  AudioEndPoint(double frequency) : tone(frequency, 8000) { SetLocalUserName("audio"); }
  ~AudioEndPoint() override { ShutDown(); }

  std::shared_ptr<h323::H323Connection> CreateConnection(unsigned callReference) override {
    return std::make_shared<AudioConnection>(*this, callReference);
  }
  void OnRTPStatistics(const h323::H323Connection&, const h323::RTP_Session& session) const override {
    statisticsReports++;
    lastSent = session.GetStatistics().packetsSent;
    if (statisticsThrow) throw std::runtime_error("statistics hook failed");
  }
  uint16_t listen() {
    EXPECT_TRUE(StartListener("ip$127.0.0.1:0"));
    const std::string address = GetListenerAddresses().back();
    return static_cast<uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)));
  }

  h323::ToneSoundChannel tone;
  h323::RecordingSoundChannel recorder;
  std::atomic<unsigned> bufferSize{0};
  mutable std::atomic<int> statisticsReports{0};
  mutable std::atomic<std::uint64_t> lastSent{0};
  std::atomic<bool> statisticsThrow{false};  ///< the hook fails every time, as a faulty application's would
  /// The clean-up of calls waits until this is set, as a busy clean-up thread would keep a call waiting.
  std::shared_future<void> cleanUpAllowed = allowed();

private:
  static std::shared_future<void> allowed() {
    std::promise<void> now;
    now.set_value();
    return now.get_future().share();
  }
};

AudioConnection::AudioConnection(AudioEndPoint& endpoint, unsigned callReference) : H323Connection(endpoint, callReference) {}

bool AudioConnection::OpenAudioChannel(bool isEncoding, unsigned bufferSize, h323::H323Codec& codec) {
  auto& ep = static_cast<AudioEndPoint&>(GetEndPoint());
  if (isEncoding) {
    ep.bufferSize = bufferSize;
    return codec.AttachChannel(&ep.tone, false);
  }
  return codec.AttachChannel(&ep.recorder, false);
}

void AudioConnection::CleanUpOnCallEnd() {
  static_cast<AudioEndPoint&>(GetEndPoint()).cleanUpAllowed.wait();
  H323Connection::CleanUpOnCallEnd();
}

struct Case {
  const char* name;
  h323::AudioCodec codec;
  bool fastStart;
};

class MediaCall : public ::testing::TestWithParam<Case> {};

TEST_P(MediaCall, ToneCrossesBothWays) {
  const Case& c = GetParam();
  AudioEndPoint caller(1000), callee(600);
  for (AudioEndPoint* ep : {&caller, &callee}) {
    ep->DisableFastStart(!c.fastStart);
    if (c.codec == h323::AudioCodec::G711Ulaw64k) {
      // The table form: mu-law first, A-law removed, 20 frames a packet.
      h323::H323Capabilities table;
      table.AddAllCapabilities(0, 0, "*{sw}");
      table.Reorder({"G.711-uLaw-64k{sw}"});
      table.Remove({"G.711-ALaw-64k{sw}"});
      table[0].SetTxFramesInPacket(20);
      ep->SetCapabilities(table);
    } else {
      ep->SetAudioCapabilities({h323::AudioCapability{c.codec, 20}});
    }
  }
  const uint16_t port = callee.listen();
  std::string token;
  ASSERT_TRUE(caller.MakeCall("ip$127.0.0.1:" + std::to_string(port), token));
  ASSERT_TRUE(waitUntil([&] { return caller.recorder.Samples().size() > 8000 && callee.recorder.Samples().size() > 8000; }));

  for (auto [ep, heard, other] : {std::tuple{&caller, 600.0, 1000.0}, std::tuple{&callee, 1000.0, 600.0}}) {
    const auto samples = ep->recorder.Samples();
    const std::size_t from = samples.size() - 4000;
    EXPECT_GT(testsupport::goertzelPower(samples, from, 4000, heard),
              100 * testsupport::goertzelPower(samples, from, 4000, other));
  }
  EXPECT_EQ(caller.bufferSize.load(), 20u * 16) << "20 frames of 8 samples of 2 bytes";
  ASSERT_TRUE(waitUntil([&] { return caller.statisticsReports > 0; }));  // every 100 packets (2 s at 20 ms)

  ASSERT_TRUE(caller.ClearCall(token));
  ASSERT_TRUE(waitUntil([&] { return !caller.HasConnection(token) && callee.GetAllConnections().empty(); }));
}

INSTANTIATE_TEST_SUITE_P(Codecs, MediaCall,
                         ::testing::Values(Case{"alaw_fast", h323::AudioCodec::G711Alaw64k, true},
                                           Case{"alaw_h245", h323::AudioCodec::G711Alaw64k, false},
                                           Case{"ulaw_h245", h323::AudioCodec::G711Ulaw64k, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A hook that throws on the media threads (here the statistics report, on both the sending and the
// receiving side of the callee) costs that packet only: both directions play on past it.
TEST(MediaCallFaults, AThrowingStatisticsHookDoesNotStopTheMedia) {
  AudioEndPoint caller(1000), callee(600);
  callee.statisticsThrow = true;
  const uint16_t port = callee.listen();
  std::string token;
  ASSERT_TRUE(caller.MakeCall("ip$127.0.0.1:" + std::to_string(port), token));
  ASSERT_TRUE(waitUntil([&] { return callee.statisticsReports >= 2; }));
  const std::size_t callerHeard = caller.recorder.Samples().size();
  const std::size_t calleeHeard = callee.recorder.Samples().size();
  ASSERT_TRUE(waitUntil([&] {
    return caller.recorder.Samples().size() > callerHeard + 4000 && callee.recorder.Samples().size() > calleeHeard + 4000;
  }));
  for (auto [ep, heard, other] : {std::tuple{&caller, 600.0, 1000.0}, std::tuple{&callee, 1000.0, 600.0}}) {
    const auto samples = ep->recorder.Samples();
    const std::size_t from = samples.size() - 4000;
    EXPECT_GT(testsupport::goertzelPower(samples, from, 4000, heard),
              100 * testsupport::goertzelPower(samples, from, 4000, other));
  }
  ASSERT_TRUE(caller.ClearCall(token));
  ASSERT_TRUE(waitUntil([&] { return !caller.HasConnection(token) && callee.GetAllConnections().empty(); }));
}

/// Sees the Release Complete of the endpoint it taps, and counts the RTP packets a call sends before and after.
class ReleaseWatch : public h323::SignalTap {
public:
  void onTcpData(const platform::SocketAddress&, const platform::SocketAddress&, std::span<const uint8_t> bytes) override {
    h323::SignalPdu pdu;
    if (bytes.size() > 4 && h323::SignalPdu::decode(bytes.subspan(4), pdu) &&
        pdu.q931().type() == h323::Q931::MsgType::ReleaseComplete)
      released = true;
  }
  void onRtpSent() {
    ++sent;
    if (released) ++sentAfterRelease;
  }
  std::atomic<bool> released{false};
  std::atomic<int> sent{0};
  std::atomic<int> sentAfterRelease{0};
};

// The media of a cleared call stops when its clearing begins, before its Release Complete goes out: with
// the clean-up held back, as a clean-up thread busy with other calls holds it, no RTP packet follows the
// Release Complete.
TEST(MediaCallClearing, NoRtpIsSentOnceTheClearingHasBegun) {
  ReleaseWatch watch;
  AudioEndPoint caller(1000), callee(600);
  std::promise<void> allowCleanUp;
  caller.cleanUpAllowed = allowCleanUp.get_future().share();
  struct Allow {
    std::promise<void>& promise;
    ~Allow() { promise.set_value(); }
  } allowAtTheEnd{allowCleanUp};
  caller.SetSignalTap(&watch);
  const uint16_t port = callee.listen();
  std::string token;
  ASSERT_TRUE(caller.MakeCall("ip$127.0.0.1:" + std::to_string(port), token));
  ASSERT_TRUE(waitUntil([&] { return callee.recorder.Samples().size() > 1600; }));
  {
    auto call = caller.FindConnectionWithLock(token);
    ASSERT_TRUE(call);
    auto* channel = dynamic_cast<h323::H323AudioChannel*>(call->FindChannel(h323::kAudioSession, false));
    ASSERT_NE(channel, nullptr);
    const uint16_t rtpPort = channel->GetSession().GetLocalDataEndpoint().port;
    channel->GetSession().SetPacketTap([&watch, rtpPort](bool outgoing, const platform::SocketAddress& from,
                                                          const platform::SocketAddress&, std::span<const std::byte>) {
      if (outgoing && from.port == rtpPort) watch.onRtpSent();
    });
  }
  ASSERT_TRUE(waitUntil([&] { return watch.sent > 0; }));
  ASSERT_TRUE(caller.ClearCall(token));
  ASSERT_TRUE(waitUntil([&] { return watch.released.load(); }));
  // Twenty packets' time with the clean-up held: a call whose media ran on until its clean-up sends on.
  EXPECT_FALSE(waitUntil([&] { return watch.sentAfterRelease > 0; }, 400ms)) << watch.sentAfterRelease << " RTP packets";
}

/// One row of the mode matrix: how each side does H.245, and fast start.
struct Mode {
  const char* name;
  bool fastStart;
  bool callerTunnels;
  bool calleeTunnels;
  bool h245InSetup;
};

class ModeMatrix : public ::testing::TestWithParam<Mode> {};

// Whatever the modes, and whichever side places the call, each side hears the other's tone.
TEST_P(ModeMatrix, EachSideHearsTheOther) {
  const Mode& m = GetParam();
  AudioEndPoint caller(1000), callee(600);
  for (AudioEndPoint* ep : {&caller, &callee}) {
    ep->DisableFastStart(!m.fastStart);
    ep->DisableH245inSetup(!m.h245InSetup);
    ep->SetAudioCapabilities({h323::AudioCapability{h323::AudioCodec::G711Alaw64k, 20}});
  }
  caller.DisableH245Tunneling(!m.callerTunnels);
  callee.DisableH245Tunneling(!m.calleeTunnels);
  const uint16_t port = callee.listen();
  std::string token;
  ASSERT_TRUE(caller.MakeCall("ip$127.0.0.1:" + std::to_string(port), token));
  constexpr std::size_t kWindow = 1600;  // 200 ms
  ASSERT_TRUE(waitUntil([&] { return caller.recorder.Samples().size() > 2 * kWindow && callee.recorder.Samples().size() > 2 * kWindow; }));
  for (auto [ep, heard, other] : {std::tuple{&caller, 600.0, 1000.0}, std::tuple{&callee, 1000.0, 600.0}}) {
    const auto samples = ep->recorder.Samples();
    const std::size_t from = samples.size() - kWindow;
    EXPECT_GT(testsupport::goertzelPower(samples, from, kWindow, heard),
              100 * testsupport::goertzelPower(samples, from, kWindow, other))
        << (ep == &caller ? "caller" : "callee");
  }
  ASSERT_TRUE(caller.ClearCall(token));
  ASSERT_TRUE(waitUntil([&] { return !caller.HasConnection(token) && callee.GetAllConnections().empty(); }));
}

INSTANTIATE_TEST_SUITE_P(Modes, ModeMatrix,
                         ::testing::Values(Mode{"fast_tunnel_setup", true, true, true, true},
                                           Mode{"fast_tunnel", true, true, true, false},
                                           Mode{"fast_separate", true, false, false, true},
                                           Mode{"fast_caller_tunnels_only", true, true, false, true},
                                           Mode{"fast_callee_tunnels_only", true, false, true, true},
                                           Mode{"h245_tunnel_setup", false, true, true, true},
                                           Mode{"h245_tunnel", false, true, true, false},
                                           Mode{"h245_separate", false, false, false, true},
                                           Mode{"h245_caller_tunnels_only", false, true, false, true},
                                           Mode{"h245_callee_tunnels_only", false, false, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
