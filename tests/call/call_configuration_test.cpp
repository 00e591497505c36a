// Calls between terminals whose endpoint parameters differ: they still connect and carry audio both ways;
// a terminal without codecs has its calls refused cleanly.
#include "call/my_connection.h"
#include "foundation/globals.h"
#include "h323stack/media/h323_codec.h"
#include "h323stack/media/paced_sound_channels.h"
#include "support/goertzel.h"
#include "terminal_fixture.h"

namespace calltest {
namespace {

using testsupport::waitUntil;

/// A terminal whose calls play a tone and record what they hear, in place of operator devices.
class AudioEndPoint : public call::CMyEndPoint {
public:
  using CMyEndPoint::CMyEndPoint;
  /// The calls end while this class's hooks and the sound channels they use exist.
  ~AudioEndPoint() override { ShutDown(); }
  // Only declared here: the body builds an AudioConnection, whose constructor and hook in turn
  // need this class to be complete.
  std::shared_ptr<h323::H323Connection> CreateConnection(unsigned callReference) override;
  // Owned by the endpoint, while a codec gets the plain pointer. Configure replaces the object, so
  // it has to run before a call attaches it.
  std::unique_ptr<h323::ToneSoundChannel> tone = std::make_unique<h323::ToneSoundChannel>(1000, 8000);
  h323::RecordingSoundChannel recorder;
};

class AudioConnection : public call::CMyConnection {
public:
  AudioConnection(AudioEndPoint& endpoint, unsigned callReference)
      : CMyConnection(endpoint, callReference, endpoint.linkQueue()), m_audio(endpoint) {}
  // The encoding direction reads the tone and the other one fills the recorder. Both are attached
  // with false because the endpoint owns them: the recorder is a plain member and the tone sits in
  // a unique_ptr, so a codec must not delete them.
  bool OpenAudioChannel(bool isEncoding, unsigned, h323::H323Codec& codec) override {
    return isEncoding ? codec.AttachChannel(m_audio.tone.get(), false) : codec.AttachChannel(&m_audio.recorder, false);
  }

private:
  AudioEndPoint& m_audio;
};

std::shared_ptr<h323::H323Connection> AudioEndPoint::CreateConnection(unsigned callReference) {
  return std::make_shared<AudioConnection>(*this, callReference);
}

using AudioTerminal = BasicTerminal<AudioEndPoint>;

/// Applies `keys` over "Auto Answer", so that the calls connect without an operator.
void Configure(AudioTerminal& t, const std::vector<std::pair<std::string, std::string>>& keys, double toneHz) {
  // Written before `keys`, so a case could still override it.
  t.config.setBoolean("EndPointParameters", "Auto Answer", true);
  for (const auto& [key, value] : keys) t.config.setString("EndPointParameters", key, value);
  call::NullPageFieldSink page;
  t.endpoint.LoadConfiguration(platform::Config(t.config, "EndPointParameters"), page);
  t.endpoint.tone = std::make_unique<h323::ToneSoundChannel>(toneHz, 8000);
}

// Terminal a sends 1000 Hz and b 600 Hz, so each recording tells the far end's tone from the
// terminal's own.
TEST(CallConfiguration, DifferentlyConfiguredTerminalsTalkBothWays) {
  // Both values are process-wide. They are saved before a terminal is configured and put back at
  // the end for the tests that follow.
  const std::int32_t len = foundation::g_PcmPacketLen, count = foundation::g_PcmPacketBufferCount;
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> caller, callee;
  };
  const Case cases[] = {
      {"fast start on the caller only", {{"NoFastStart", "true"}}, {}},
      {"fast start on the callee only", {}, {{"NoFastStart", "true"}}},
      {"no tunnelling at the caller", {{"NoTunneling", "false"}}, {}},
      {"no tunnelling at the callee, mu-law preferred",
       {{"G.711-uLaw-64k{sw} Enabled", "true"}},
       {{"NoTunneling", "false"}, {"G.711-uLaw-64k{sw} Enabled", "true"}, {"G.711-ALaw-64k{sw} Enabled", "false"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AudioTerminal a, b;
    Configure(a, c.caller, 1000);
    Configure(b, c.callee, 600);
    std::string token;
    {
      // The lock ends with this block, so the call is not kept locked while the test waits for its
      // audio.
      engine::ConnectionLock placed(a.endpoint.MakeCallLocked(Request(b.address()), token));
      ASSERT_TRUE(placed);
    }
    // The first frequency is the far end's tone and the second the terminal's own, hence the
    // swapped order for a and b.
    EXPECT_TRUE(waitUntil([&] {
      return testsupport::lastHalfSecondCarries(a.endpoint.recorder.Samples(), 600, 1000) &&
             testsupport::lastHalfSecondCarries(b.endpoint.recorder.Samples(), 1000, 600);
    }));
    ASSERT_TRUE(a.endpoint.UserClearCall(Request(b.address())));
  }
  foundation::SetPcmPacketLen(len);
  foundation::SetPcmPacketBufferCount(count);
}

TEST(CallConfiguration, CallsOfATerminalWithoutCodecsAreRefusedCleanly) {
  const std::int32_t len = foundation::g_PcmPacketLen, count = foundation::g_PcmPacketBufferCount;
  AudioTerminal a, b;
  Configure(a, {}, 1000);
  // The second terminal is the one without codecs. It first places a call and then answers one, so
  // both roles are covered.
  Configure(b, {{"G.711-ALaw-64k{sw} Enabled", "false"}}, 600);
  std::string token;
  EXPECT_FALSE(b.endpoint.MakeCallLocked(Request(a.address()), token)) << "placing: refused before any Setup";
  EXPECT_TRUE(a.endpoint.GetAllConnections().empty());
  {
    // Placing succeeds here because a does have a codec; the refusal comes from b afterwards, and
    // the test sees it as both connection lists running empty.
    engine::ConnectionLock placed(a.endpoint.MakeCallLocked(Request(b.address()), token));
    ASSERT_TRUE(placed);
  }
  EXPECT_TRUE(waitUntil([&] { return a.endpoint.GetAllConnections().empty() && b.endpoint.GetAllConnections().empty(); }))
      << "answering: denied";
  // Checked besides the connection list, so that a refused call leaves no entry in the registry
  // either.
  EXPECT_TRUE(a.endpoint.IsCallRegistryEmpty());
  EXPECT_TRUE(b.endpoint.recorder.Samples().empty());
  foundation::SetPcmPacketLen(len);
  foundation::SetPcmPacketBufferCount(count);
}

}  // namespace
}  // namespace calltest
