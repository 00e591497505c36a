// Speech between simulated headsets over loopback H.323: two terminals' call layers, each with its own usbsim
// headset behind a device monitor with real sound threads. A tone into A's microphone comes out of B's
// speaker; a microphone no device serves gives a null channel, a report, and the call stays up.
#include "engine/ports/connection_port.h"
#include "foundation/call_records.h"
#include "h323stack/h323_audio_channel.h"
#include "platform/config_store.h"
#include "support/goertzel.h"
#include "support/wav_samples.h"
#include "usbsim_terminal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace calltest {
namespace {

using testsupport::waitUntil;

/// Frames the simulated device received so far, from a fresh status line.
std::uint64_t FramesReceived(usbtest::UsbSimProcess& sim, int round) {
  sim.Send("status");
  sim.Send("echo status-" + std::to_string(round));
  if (!sim.WaitForLine("status-" + std::to_string(round))) return 0;
  const std::string output = sim.Output();
  const auto line = output.rfind("status \"Headset #1\"");
  if (line == std::string::npos) return 0;
  const auto rx = output.find(" rx=", line);
  return rx == std::string::npos ? 0 : std::strtoull(output.c_str() + rx + 4, nullptr, 10);
}

class HeadsetCallTest : public ::testing::Test {
protected:
  HeadsetCallTest() { platform::setSettingsStore(&store); }
  ~HeadsetCallTest() override { platform::setSettingsStore(nullptr); }

  /// A calls B with `request`; B answers; returns A's token once both sides have both channels.
  std::string Call(const foundation::USER_REQUEST_MSG& request) {
    std::string token;
    EXPECT_TRUE(engine::ConnectionLock(a.side.endpoint.MakeCallLocked(request, token)));
    const auto incoming = b.side.waitFor(foundation::ENDPOINT_INCOMING_CALL);
    EXPECT_TRUE(incoming);
    if (!incoming) return token;
    const std::string answered(foundation::fieldText(incoming->as<foundation::INCOMING_CALL_PROPERTY_MSG>().szToken));
    EXPECT_TRUE(b.side.endpoint.AnswerCall(answered, nullptr));
    EXPECT_TRUE(a.side.waitFor(foundation::ENDPOINT_CONNECTION_ESTABLISHED));
    return token;
  }

  platform::ConfigStore store;
  UsbSimTerminal a{USBSIM_PATH}, b{USBSIM_PATH};
};

TEST_F(HeadsetCallTest, AToneIntoAsMicrophoneComesOutOfBsSpeaker) {
  ASSERT_TRUE(a.Start()) << a.headset.sim.Output();
  ASSERT_TRUE(b.Start()) << b.headset.sim.Output();
  Call(Request(b.side.address()));

  a.headset.sim.Send("tone \"Headset #1\" 1000 8000");
  const auto recording = b.dir.path / "speaker.wav";
  b.headset.sim.Send("record \"Headset #1\" " + recording.string());
  // A second of what B's speaker is sent, counted in the frames the device received.
  const std::uint64_t start = FramesReceived(b.headset.sim, 1);
  int round = 2;
  ASSERT_TRUE(
      waitUntil([&] { return FramesReceived(b.headset.sim, round++) >= start + 125; }, std::chrono::seconds(20)))
      << b.headset.sim.Output();
  b.headset.sim.Send("record \"Headset #1\" off");
  ASSERT_FALSE(b.headset.sim.WaitForPrefix("recorded \"Headset #1\"").empty());

  const std::vector<std::int16_t> heard = testsupport::readWavSamples(recording);
  ASSERT_GE(heard.size(), 4000u);
  const std::size_t from = heard.size() - 4000;
  const double tone = testsupport::goertzelPower(heard, from, 4000, 1000);
  const double elsewhere = testsupport::goertzelPower(heard, from, 4000, 700);
  EXPECT_GT(tone, 100 * elsewhere) << "1000 Hz " << tone << ", 700 Hz " << elsewhere;
  EXPECT_GT(tone, 0.0);
}

TEST_F(HeadsetCallTest, AnUnknownMicrophoneGivesANullChannelAndTheCallStaysUp) {
  ASSERT_TRUE(a.Start()) << a.headset.sim.Output();
  ASSERT_TRUE(b.Start()) << b.headset.sim.Output();
  auto request = Request(b.side.address());
  foundation::copyText(request.property.microphone, "headset #9");
  const std::string token = Call(request);

  const auto failed = a.side.waitFor(foundation::CONNECTION_SOUND_DEVICE_FAILED);
  ASSERT_TRUE(failed);
  EXPECT_EQ(foundation::fieldText(failed->as<foundation::SOUND_DEVICE_MSG>().szDevice), "headset #9");
  engine::ConnectionLock locked(a.side.endpoint.findMyConnection(token));
  ASSERT_TRUE(locked);
  auto* connection = static_cast<call::CMyConnection*>(locked.get());
  bool nullMicrophone = false;
  for (size_t i = 0; i < connection->GetLogicalChannelCount(); ++i) {
    auto* channel = dynamic_cast<h323::H323AudioChannel*>(connection->GetLogicalChannel(i));
    if (channel && channel->GetCodec() && channel->GetDirection() == h323::H323Channel::IsTransmitter)
      nullMicrophone = dynamic_cast<audio::CNullSoundChannel*>(channel->GetCodec()->GetRawDataChannel()) != nullptr;
  }
  EXPECT_TRUE(nullMicrophone);
  EXPECT_TRUE(a.side.endpoint.HasConnection(token));
}

}  // namespace
}  // namespace calltest
