// The null channel of a call direction without a device: silence, the listening mixer's output once
// registered (starting at most two reads behind), and the held-call signal in the channel or on a device.
#include "audio/null_sound_channel.h"

#include "audio/counting_time.h"
#include "foundation/sound_signal_cfg.h"
#include "platform/clock.h"
#include "platform/config_store.h"
#include "platform/timer_service.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

// In bytes: 64 samples of 16 bits.
constexpr int kBlock = 128;

using audiotest::CountingTime;

// Plays the part of the mixer and the sound player. It gives a registering channel its two
// buffers, counts registrations, and logs each requested signal instead of sounding it.
class FakeHost final : public audio::NullChannelHost {
public:
  bool AddToListeningMixer(audio::ListeningChannel& channel) override {
    channel.SetFirstListeningBuffer(std::make_shared<audio::AudioBuffer>());
    // The test writes the mixer's output into this second buffer, and the channel reads it from
    // there.
    channel.SetSecondListeningBuffer(std::make_shared<audio::AudioBuffer>(16000));
    ++listeners;
    return true;
  }
  bool RemoveFromListeningMixer(audio::ListeningChannel& channel) override {
    channel.SetFirstListeningBuffer(nullptr);
    channel.SetSecondListeningBuffer(nullptr);
    --listeners;
    return true;
  }
  bool PlaySoundFile(int, const std::string& device, const std::string&, const std::filesystem::path&) override {
    played.push_back(device + ":file");
    return true;
  }
  bool PlaySine(int, const std::string& device, const std::string&, int period, int frequency, int, int, int,
                int) override {
    // The log text holds the device, period and frequency, so a sine is told apart from a sound
    // file, which is logged with ":file".
    played.push_back(device + ":" + std::to_string(period) + "ms " + std::to_string(frequency) + "Hz");
    return true;
  }
  int listeners = 0;
  std::vector<std::string> played;
};

class NullChannelTest : public ::testing::Test {
protected:
  // The store is set for the whole process, so it must not outlast the fixture. Members are built
  // before this body runs and destroyed after the destructor's body, so the pointer is cleared
  // while the store still exists.
  NullChannelTest() { platform::setSettingsStore(&store); }
  ~NullChannelTest() override { platform::setSettingsStore(nullptr); }

  std::vector<int16_t> read(audio::CNullSoundChannel& channel) {
    // Silence has to be written by the channel: if Read left the buffer alone, the 99s would
    // remain and the comparison with zeros would fail.
    std::vector<int16_t> got(kBlock / 2, 99);
    channel.Read(got.data(), kBlock);
    return got;
  }
  void enableHeld(bool on) {
    store.setBoolean("SoundsParameters", foundation::CSoundSignalCfg(foundation::CSoundSignalCfg::Held).GetEnableKey(),
                     on);
  }

  platform::ConfigStore store;
  CountingTime time;
  platform::ManualClock clock;
  platform::TimerService timers{clock, "NullChannelTimers"};
  FakeHost host;
  // Holds pointers to the two clocks above, which are declared earlier and so are destroyed later.
  audio::ChannelClocks clocks{&time, &timers};
};

TEST_F(NullChannelTest, ReadsSilenceAndDiscardsWritesAtRealTimePaceUntilClosed) {
  audio::CNullSoundChannel channel("headset #1", "archive", &host, clocks);
  EXPECT_EQ(read(channel), std::vector<int16_t>(kBlock / 2, 0));
  const std::vector<int16_t> speech(160, 1000);
  EXPECT_TRUE(channel.Write(speech.data(), 320));
  EXPECT_EQ(channel.GetLastWriteCount(), 320u);
  EXPECT_TRUE(channel.Close());
  std::vector<int16_t> got(kBlock / 2);
  // Closing ends both directions at once, while the name can still be asked for.
  EXPECT_FALSE(channel.Read(got.data(), kBlock));
  EXPECT_FALSE(channel.Write(speech.data(), 320));
  EXPECT_EQ(channel.GetName(), "headset #1");
  EXPECT_EQ(host.listeners, 0);
}

TEST_F(NullChannelTest, ARegisteredChannelStartsTwoBlocksBehindTheMixerAndLeavesItWhenDestroyed) {
  {
    audio::CNullSoundChannel channel("", "", &host, clocks);
    channel.AttachToMixer();
    ASSERT_EQ(host.listeners, 1);
    const auto mix = channel.GetSecondListeningBuffer();
    // Five blocks pile up before the first read. The channel skips 1 to 3 and starts at 4, so that
    // it lags by two blocks at most; after 5 the buffer is empty and it reads silence.
    for (int16_t n = 1; n <= 5; ++n) {
      const std::vector<int16_t> block(kBlock / 2, n);
      mix->Write(block.data(), kBlock);
    }
    EXPECT_EQ(read(channel), std::vector<int16_t>(kBlock / 2, 4));
    EXPECT_EQ(read(channel), std::vector<int16_t>(kBlock / 2, 5));
    EXPECT_EQ(read(channel), std::vector<int16_t>(kBlock / 2, 0));
  }
  // Leaving the scope destroyed the channel, which has to deregister itself: the mixer must not
  // keep a listener that is gone.
  EXPECT_EQ(host.listeners, 0);
}

TEST_F(NullChannelTest, TheHeldSignalDisabledLeavesTheChannelSilentAndTheTimerStopped) {
  enableHeld(false);
  audio::CNullSoundChannel channel("", "", &host, clocks);
  // An empty device name asks for the signal in the channel itself, and a name such as "handset"
  // asks the host to play it there. The disabled setting has to stop both.
  channel.StartRemoteHoldSound("");
  EXPECT_FALSE(channel.IsHoldTimerRunning());
  EXPECT_EQ(read(channel), std::vector<int16_t>(kBlock / 2, 0));
  channel.StartRemoteHoldSound("handset");
  EXPECT_TRUE(host.played.empty());
}

TEST_F(NullChannelTest, TheHeldSignalSoundsInTheChannelFromTheFirstTick) {
  audio::CNullSoundChannel channel("", "", &host, clocks);
  channel.StartRemoteHoldSound("");
  ASSERT_TRUE(channel.IsHoldTimerRunning());
  // Starting the signal only starts the timer; the tone is not heard until a tick has come, here
  // after one second.
  EXPECT_EQ(read(channel), std::vector<int16_t>(kBlock / 2, 0));
  clock.advance(std::chrono::seconds(1));
  timers.settle();
  const std::vector<int16_t> tone = read(channel);
  EXPECT_NE(tone, std::vector<int16_t>(kBlock / 2, 0));
  EXPECT_TRUE(host.played.empty());
}

TEST_F(NullChannelTest, AHoldDevicePlaysTheSignalAtOnceAndAtEveryTickWhileTheChannelStaysSilent) {
  audio::CNullSoundChannel channel("", "", &host, clocks);
  channel.StartRemoteHoldSound("handset");
  // The clock has not moved yet, so this first signal comes from the start call itself and not
  // from a tick.
  EXPECT_EQ(host.played, std::vector<std::string>{"handset:100ms 751Hz"});
  clock.advance(std::chrono::seconds(1));
  timers.settle();
  EXPECT_EQ(host.played.size(), 2u);
  EXPECT_EQ(read(channel), std::vector<int16_t>(kBlock / 2, 0));
  channel.Close();
  // Closing has to stop the timer too, or later ticks would go on playing the signal on the
  // device.
  EXPECT_FALSE(channel.IsHoldTimerRunning());
}

}  // namespace
