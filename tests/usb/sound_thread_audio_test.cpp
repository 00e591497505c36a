// The sound thread's audio ends and settings, without usbsim: payload sizes, the frames it sends, the output
// gain on the way to the device, the gain tables, the filter handler lists and the filters its settings
// install, the line keys' hold-off, and the sound-card route with a fake card: gains on its mixer lines and
// the stalled recorder stopped by the control tick.
#include "usb/usb_sound_device_thread.h"

#include "audio/g711_codec.h"
#include "fake_mixer_backend.h"
#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "platform/clock.h"
#include "scripted_usb_driver.h"
#include "sound_channel_fixture.h"
#include "support/wait_until.h"
#include "usb/alsa_pcm_device.h"
#include "usb/sound_gain.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <stdexcept>
#include <cstring>
#include <thread>

using namespace std::chrono_literals;
using testsupport::waitUntil;
using usb::UsbSoundDeviceThread;

namespace {

constexpr int kBlock = 64;

std::uint8_t enc(std::int16_t sample) { return audio::CMyALawCodec::EncodeSample(sample); }

// One direction of a fake card: it delivers `blocks` blocks and then blocks until aborted. The state outlives
// the device, which the sound thread destroys at its exit.
struct CardState {
  explicit CardState(int blocks) : blocks(blocks) {}
  bool aborted() const {
    std::lock_guard lock(mutex);
    return isAborted;
  }
  int reads() const {
    std::lock_guard lock(mutex);
    return readCount;
  }
  void Abort() {
    std::lock_guard lock(mutex);
    isAborted = true;
    changed.notify_all();
  }

  const int blocks;
  mutable std::mutex mutex;
  std::condition_variable changed;
  int readCount = 0;
  bool isAborted = false;
};

class StallingCard final : public usb::PcmDevice {
public:
  explicit StallingCard(std::shared_ptr<CardState> state) : m_state(std::move(state)) {}
  bool SetBuffers(std::size_t, std::size_t) override { return true; }
  bool Write(const void*, std::size_t) override { return !m_state->aborted(); }
  bool Read(void* buffer, std::size_t bytes) override {
    std::unique_lock lock(m_state->mutex);
    ++m_state->readCount;
    if (m_state->readCount <= m_state->blocks) {
      std::memset(buffer, 0, bytes);
      return true;
    }
    m_state->changed.wait(lock, [&] { return m_state->isAborted; });
    return false;
  }
  void Abort() override { m_state->Abort(); }

private:
  std::shared_ptr<CardState> m_state;
};

// One card of that name, with the fake mixer of a typical card.
class OneCard final : public usb::PcmDeviceProvider {
public:
  OneCard(std::string name, int blocks)
      : player(std::make_shared<CardState>(blocks)), recorder(std::make_shared<CardState>(blocks)),
        m_name(std::move(name)) {}
  std::unique_ptr<usb::PcmDevice> Open(const std::string& name, bool isPlayer) override {
    if (name != m_name) return nullptr;
    return std::make_unique<StallingCard>(isPlayer ? player : recorder);
  }
  std::vector<std::string> GetPlayerNames() const override { return {m_name}; }
  std::shared_ptr<usb::MixerBackend> OpenMixer(const std::string&) override { return mixer; }

  std::shared_ptr<usb::testing::FakeMixerBackend> mixer = usb::testing::MakeTypicalCard();
  const std::shared_ptr<CardState> player;
  const std::shared_ptr<CardState> recorder;

private:
  std::string m_name;
};

class SoundThreadAudioTest : public ::testing::Test {
protected:
  ~SoundThreadAudioTest() override {
    for (auto& thread : started) thread->Stop();
  }
  usb::SoundThreadLinks Links(usb::PcmDeviceProvider* pcm = nullptr) {
    usb::SoundThreadLinks links;
    links.host = &host;
    links.monitorQueue = &monitorQueue;
    links.linkQueue = &linkQueue;
    links.clocks.time = &time;
    links.clocks.timers = &timers;
    links.pcm = pcm;
    return links;
  }
  std::shared_ptr<UsbSoundDeviceThread> Idle(const std::string& name) {
    auto thread = std::make_shared<UsbSoundDeviceThread>(nullptr, name, Links());
    host.Add(thread, name);
    return thread;
  }
  std::shared_ptr<UsbSoundDeviceThread> Plugged(const std::string& description, std::uint32_t productId = 0x8009) {
    scripted = std::make_shared<usbtest::ScriptedDevice>(
        usb::UsbDeviceInfo{(usb::kOperatorVendorId << 16) | productId, "S1", description});
    driver.Add(scripted);
    auto device = std::make_shared<usb::CUsbDevice>(driver);
    EXPECT_TRUE(device->OpenByDescription(description));
    auto thread = std::make_shared<UsbSoundDeviceThread>(device, description, Links());
    host.Add(thread, device->GetName());
    thread->Resume();
    EXPECT_TRUE(thread->WaitInitialised(10s));
    started.push_back(thread);
    // The thread drops what waits once after its start: the test's frames go after that.
    usb::USB_SEQUENCE_COUNTERS counters;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!thread->IsPttPressed() && std::chrono::steady_clock::now() < deadline) {
      usb::CUsbMessage press;
      press.MakePttState(true, counters);
      scripted->Send(press.data(), press.size());
      waitUntil([&] { return thread->IsPttPressed(); }, 200ms);
    }
    thread->SetForcedPtt(false);
    foundation::LINK_MSG record;
    while (linkQueue.Get(record)) {
    }
    return thread;
  }
  std::shared_ptr<UsbSoundDeviceThread> Card(usb::PcmDeviceProvider& cards, const std::string& name) {
    auto thread = std::make_shared<UsbSoundDeviceThread>(nullptr, name, Links(&cards));
    thread->Resume();
    EXPECT_TRUE(thread->WaitInitialised(10s));
    started.push_back(thread);
    return thread;
  }
  // The frames the scripted device got, after the first block of silence.
  std::vector<usb::CUsbMessage> Frames() {
    usb::CUsbQueueEx queue("written", 65535);
    const auto bytes = scripted->written();
    queue.Write(bytes.data(), static_cast<int>(bytes.size()));
    std::vector<usb::CUsbMessage> frames;
    while (auto frame = queue.ReadMessage()) frames.push_back(*frame);
    return frames;
  }
  void Tick() {
    clock.advance(UsbSoundDeviceThread::kControlPeriod);
    timers.settle();
  }

  usbtest::ThreadHost host;
  usbtest::CountingTime time;
  platform::ManualClock clock;
  platform::TimerService timers{clock};
  foundation::Queue monitorQueue;
  foundation::Queue linkQueue;
  usbtest::ScriptedUsbDriver driver;
  std::shared_ptr<usbtest::ScriptedDevice> scripted;
  std::vector<std::shared_ptr<UsbSoundDeviceThread>> started;
};

// The rounding of both gains: halves toward zero, saturation at the 16-bit bounds; the mixer level of a gain.
TEST(SoundGainTest, RoundingAndMixerLevelTables) {
  struct Rounding {
    std::int16_t sample;
    double gain;
    std::int16_t result;
  };
  const Rounding rounding[] = {
      {24, 0.5625, 13}, {-24, 0.5625, -13}, {8, 0.6, 5},     {-8, 0.6, -5},     {2, 1.3, 3},
      {-2, 1.3, -3},    {2, 1.25, 2},       {-2, 1.25, -2},  {1234, 1.0, 1234}, {0, 7.0, 0},
      {30000, 2.0, 32767}, {-30000, 2.0, -32768}, {100, 0.0, 0},
  };
  for (const auto& r : rounding) EXPECT_EQ(usb::RoundedGain(r.sample, r.gain), r.result) << r.sample << " × " << r.gain;

  struct Level {
    double gain;
    unsigned level;
  };
  const Level levels[] = {{2.0, 0xFFFF}, {0.5, 16384}, {3.0, 0xFFFF}, {-1.0, 0}, {1.0, 32768}, {0.0, 0}};
  for (const auto& l : levels) EXPECT_EQ(usb::GainToMixerLevel(l.gain), l.level) << l.gain;
  EXPECT_DOUBLE_EQ(usb::MixerLevelToGain(16384), 16384 * 2.0 / 65535);
}

// A 2-byte payload gives two samples; 8192 bytes are taken, 8194 dropped; without consumers the record
// filters see silence and the block goes on unfiltered.
TEST_F(SoundThreadAudioTest, ReceivedPayloadSizes) {
  const auto thread = Idle("headset #2");
  usb::CUsbSoundChannel recorder(host);
  ASSERT_TRUE(recorder.Open("headset #2", "", PSoundChannel::Recorder));
  const auto ring = recorder.GetRecordBuffer();
  const std::uint8_t two[] = {enc(1000), enc(-1000)};
  thread->OnReceivedAudio(two, sizeof two);
  ASSERT_EQ(ring->GetSize(), 4);
  std::int16_t samples[2];
  ring->Read(samples, 4);
  EXPECT_EQ(samples[0], audio::CMyALawCodec::DecodeSample(enc(1000)));
  EXPECT_EQ(samples[1], audio::CMyALawCodec::DecodeSample(enc(-1000)));

  ring->Resize(4 * 8192);
  const std::vector<std::uint8_t> large(8194, enc(0));
  thread->OnReceivedAudio(large.data(), 8194);
  EXPECT_EQ(ring->GetSize(), 0);
  thread->OnReceivedAudio(large.data(), 8192);
  EXPECT_EQ(ring->GetSize(), 2 * 8192);
  thread->OnReceivedAudio(large.data(), 0);
  EXPECT_EQ(ring->GetSize(), 2 * 8192);
}

// The input gain applies to a received block only without loop-back: a block taken just as loop-back was
// switched on is handed on as it came, as the device's own loop-back returns it.
TEST_F(SoundThreadAudioTest, TheInputGainIsLeftOutInLoopBack) {
  const auto thread = Plugged("headset #2", 0x800D);  // no filters
  usb::CUsbSoundChannel recorder(host);
  ASSERT_TRUE(recorder.Open("headset #2", "", PSoundChannel::Recorder));
  thread->SetInputGain(2.0);
  const std::uint8_t block[] = {enc(1000), enc(-1000)};
  for (const bool loopback : {false, true}) {
    thread->SetLoopback(loopback, 0);
    thread->OnReceivedAudio(block, sizeof block);
  }
  std::int16_t samples[4];
  ASSERT_EQ(recorder.GetRecordBuffer()->GetSize(), 8);
  recorder.GetRecordBuffer()->Read(samples, 8);
  const std::int16_t up = audio::CMyALawCodec::DecodeSample(enc(1000)), down = -up;
  EXPECT_EQ(std::vector<std::int16_t>(samples, samples + 4),
            (std::vector<std::int16_t>{usb::RoundedGain(up, 2.0), usb::RoundedGain(down, 2.0), up, down}));
}

// In RT mode the RT sources' audio is added to each received block.
TEST_F(SoundThreadAudioTest, RtModeMixesTheSourcesIntoTheReceivedBlock) {
  const auto thread = Idle("headset #2");
  usb::CUsbSoundChannel recorder(host);
  ASSERT_TRUE(recorder.Open("headset #2", "", PSoundChannel::Recorder));
  host.rtSource = {100, 200};
  const std::uint8_t block[] = {enc(24), enc(24)};
  thread->OnReceivedAudio(block, 2);
  thread->SetRtMode(1);
  thread->OnReceivedAudio(block, 2);
  std::int16_t samples[4];
  recorder.GetRecordBuffer()->Read(samples, 8);
  EXPECT_EQ(std::vector<std::int16_t>(samples, samples + 4), (std::vector<std::int16_t>{24, 24, 124, 224}));
}

// Sending nothing sends no frame and advances no counter; two blocks go out with sequence numbers n and
// n + 1 and a length of 32 words; an odd count sends its even part.
TEST_F(SoundThreadAudioTest, SentFramesCarryTheNextSequenceNumbers) {
  const auto thread = Plugged("headset #2");
  const std::uint32_t first = thread->GetTxSequence(usb::msgid::AUDIO_DATA);
  EXPECT_EQ(first, 1u);  // the start block took 0
  const std::vector<std::uint8_t> block(64, enc(500));
  EXPECT_FALSE(thread->SendAudioFrame(block.data(), 0));
  EXPECT_EQ(thread->GetTxSequence(usb::msgid::AUDIO_DATA), first);
  EXPECT_TRUE(thread->SendAudioFrame(block.data(), 64));
  EXPECT_TRUE(thread->SendAudioFrame(block.data(), 64));
  EXPECT_TRUE(thread->SendAudioFrame(block.data(), 5));
  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[1].GetSequence(), first);
  EXPECT_EQ(frames[2].GetSequence(), first + 1);
  EXPECT_EQ(frames[1].GetLength(), 64u);
  EXPECT_EQ(frames[3].GetLength(), 4u);
  EXPECT_EQ(thread->GetSkippedTxTotal(), 0u);
}

// A play step with players mixes, filters and gains one block into a frame; without players nothing goes out.
TEST_F(SoundThreadAudioTest, PlayingAppliesTheOutputGainBeforeCoding) {
  const auto thread = Plugged("headset #2", 0x800D);  // no filters
  thread->OnUsbPlaying();
  EXPECT_EQ(Frames().size(), 1u);  // only the start block
  usb::CUsbSoundChannel player(host);
  ASSERT_TRUE(player.Open("headset #2", "", PSoundChannel::Player));
  thread->OnUsbPlaying();  // a quiet player: nothing either
  EXPECT_EQ(Frames().size(), 1u);

  std::vector<std::int16_t> samples(kBlock);
  for (int i = 0; i < kBlock; ++i) samples[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i * 300 - 9000);
  thread->SetOutputGain(1.3);
  player.WritePlayData(samples.data(), 2 * kBlock);
  thread->OnUsbPlaying();
  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 2u);
  ASSERT_EQ(frames[1].GetLength(), static_cast<std::uint32_t>(kBlock));
  for (int i = 0; i < kBlock; ++i)
    EXPECT_EQ(frames[1].GetPayload()[i], enc(usb::RoundedGain(samples[static_cast<std::size_t>(i)], 1.3))) << i;
}

// Filter handler lists: the device's filters at start, RT mode's pair once however often it is set, a
// second-operator filter only on "headset #1" and only while a name is set.
TEST_F(SoundThreadAudioTest, SettingsInstallTheirFilters) {
  const auto headset = Plugged("headset #1", 0x8009);  // mix, enhancement, self-listening
  EXPECT_EQ(headset->GetFilterHandlerCount(0), 2u);
  EXPECT_EQ(headset->GetFilterHandlerCount(1), 3u);
  headset->SetRtMode(1);
  headset->SetRtMode(1);
  EXPECT_TRUE(headset->IsRtMode());
  EXPECT_EQ(headset->GetFilterHandlerCount(0), 3u);
  headset->SetRtMode(0);
  EXPECT_EQ(headset->GetFilterHandlerCount(0), 2u);
  headset->SetRtMode(0);
  EXPECT_EQ(headset->GetFilterHandlerCount(1), 3u);

  const auto other = Idle("headset #3");
  other->SetSecondOperatorDevice("headset #3");
  EXPECT_EQ(other->GetSecondOperatorFilter(), nullptr);
  headset->SetSecondOperatorDevice("");  // none installed: nothing changes
  EXPECT_EQ(headset->GetFilterHandlerCount(0), 2u);
  headset->SetSecondOperatorDevice("headset #3");
  ASSERT_NE(headset->GetSecondOperatorFilter(), nullptr);
  EXPECT_EQ(headset->GetFilterHandlerCount(0), 3u);
  EXPECT_EQ(headset->GetFilterHandlerCount(1), 4u);
  headset->SetSecondOperatorFilterMode(1);
  EXPECT_EQ(headset->GetSecondOperatorFilter()->GetMode(), 1);
  headset->SetSecondOperatorDevice("headset #3");  // replaced, not doubled
  EXPECT_EQ(headset->GetFilterHandlerCount(0), 3u);
  headset->SetSecondOperatorDevice("");
  EXPECT_EQ(headset->GetSecondOperatorFilter(), nullptr);
  EXPECT_EQ(headset->GetFilterHandlerCount(0), 2u);
  EXPECT_EQ(headset->GetFilterHandlerCount(1), 3u);
}

// Settings that only store: forced push-to-talk shows at once, self-listening starts off at -12 dB, a USB
// device keeps its gains, the user recording mode starts off.
TEST_F(SoundThreadAudioTest, PlainSettings) {
  const auto thread = Plugged("headset #2");
  double level = 0;
  EXPECT_FALSE(thread->GetSelfListening(level));
  EXPECT_DOUBLE_EQ(level, 0.251189);
  thread->SetForcedPtt(true);
  EXPECT_TRUE(thread->IsPttPressed());
  EXPECT_EQ(thread->SetOutputGain(0.8), 1);
  double gain = 0;
  thread->GetOutputGain(gain);
  EXPECT_DOUBLE_EQ(gain, 0.8);
  thread->SetInputGain(0.7);
  thread->GetInputGain(gain);
  EXPECT_DOUBLE_EQ(gain, 0.7);
  int alaw = -1;
  EXPECT_FALSE(thread->GetLoopback(alaw));
  EXPECT_EQ(alaw, 0);
  thread->SetLoopback(true, 1);
  EXPECT_TRUE(thread->GetLoopback(alaw));
  EXPECT_EQ(alaw, 1);
  thread->SetForcedPtt(false);
  thread->SetPttPressed(true);  // pressed alone
  EXPECT_TRUE(thread->IsPttPressed());
  EXPECT_FALSE(thread->SetInputMonitorLine(true)) << "a USB device has no mixer lines";
  EXPECT_FALSE(thread->IsUserRecording());
  EXPECT_EQ(thread->SetUserRecording(true), 1);
  EXPECT_TRUE(thread->IsUserRecording());
}

// A line key is taken once; the same channel holds off the next event for 100 ms.
TEST_F(SoundThreadAudioTest, LineKeysHoldOffTheirChannel) {
  const auto thread = Plugged("headset #2");
  usb::USB_SEQUENCE_COUNTERS counters;
  bool keyDown = false;
  const auto send = [&](bool press, std::uint16_t line, bool group2) {
    usb::CUsbMessage frame;
    frame.MakeLineKey(press, line, group2, counters);
    scripted->Send(frame.data(), frame.size());
    // A push-to-talk change after it as a marker: its report follows the key's handling.
    keyDown = !keyDown;
    usb::CUsbMessage marker;
    marker.MakePttState(keyDown, counters);
    scripted->Send(marker.data(), marker.size());
    foundation::LINK_MSG record;
    EXPECT_TRUE(waitUntil([&] { return linkQueue.Get(record); }));
  };
  send(true, 3, false);
  EXPECT_TRUE(thread->IsLineKeyPressed(1, 3));
  send(false, 3, false);  // within the hold-off: ignored
  EXPECT_TRUE(thread->IsLineKeyPressed(1, 3));
  send(true, 3, true);  // another channel
  EXPECT_TRUE(thread->IsLineKeyPressed(2, 3));
  clock.advance(UsbSoundDeviceThread::kLineKeyHoldOff);
  send(false, 3, false);
  EXPECT_FALSE(thread->IsLineKeyPressed(1, 3));
  send(false, 9, false);  // no such line
  EXPECT_FALSE(thread->IsLineKeyPressed(1, 9));
}

// A round whose work throws (here a record filter) is traced and the thread serves the device on.
TEST_F(SoundThreadAudioTest, ARoundThatThrowsDoesNotEndTheThread) {
  const auto thread = Plugged("headset #2", 0x800D);
  const audio::PacketNotifier throwing = [](audio::FilterInfo&, int) { throw std::runtime_error("bad block"); };
  thread->AddFilterHandler(&throwing, 0);
  usb::USB_SEQUENCE_COUNTERS counters;
  const std::uint8_t speech[] = {enc(100), enc(100)};
  usb::CUsbMessage frame;
  frame.MakeAudioData(speech, sizeof speech, counters);
  scripted->Send(frame.data(), frame.size());
  usb::CUsbMessage press;
  press.MakePttState(true, counters);
  scripted->Send(press.data(), press.size());
  EXPECT_TRUE(waitUntil([&] { return thread->IsPttPressed(); }));
  EXPECT_FALSE(thread->IsTerminated());
  thread->RemoveFilterHandlers(&throwing);
}

// On a sound card the gains go to the mixer lines: wave for the output, the microphone source and its
// monitoring line for the input; a level reads back as a gain.
TEST_F(SoundThreadAudioTest, SoundCardGainsSetTheMixerLines) {
  OneCard cards("Desk Card", 1000000);
  const auto thread = Card(cards, "Desk Card");
  auto& mixer = *cards.mixer;
  using usb::MixerSide;
  EXPECT_EQ(mixer.At("Master", MixerSide::Playback).volume, 65535);  // master at its top
  EXPECT_EQ(mixer.At("PCM", MixerSide::Playback).volume, 0);        // wave at the master's bottom
  EXPECT_TRUE(mixer.At("Mic", MixerSide::Capture).switchOn);        // the microphone records
  EXPECT_FALSE(mixer.At("Line", MixerSide::Capture).switchOn);
  EXPECT_FALSE(mixer.At("Mic", MixerSide::Playback).switchOn);  // its monitoring line muted

  const struct {
    double gain;
    long level;
  } outputs[] = {{2.0, 0xFFFF}, {0.5, 16384}, {3.0, 0xFFFF}, {-2.0, 0}};
  for (const auto& o : outputs) {
    EXPECT_EQ(thread->SetOutputGain(o.gain), 1);
    EXPECT_EQ(mixer.At("PCM", MixerSide::Playback).volume, o.level) << o.gain;
  }
  mixer.At("PCM", MixerSide::Playback).volume = 16384;
  double gain = 0;
  thread->GetOutputGain(gain);
  EXPECT_DOUBLE_EQ(gain, 16384 * 2.0 / 65535);
  thread->SetInputGain(0.5);
  EXPECT_EQ(mixer.At("Mic", MixerSide::Capture).volume, 16384);
  EXPECT_EQ(mixer.At("Mic", MixerSide::Playback).volume, 16384);
  mixer.At("Mic", MixerSide::Capture).volume = 32768;  // read back from the recording source
  thread->GetInputGain(gain);
  EXPECT_DOUBLE_EQ(gain, 32768 * 2.0 / 65535);

  // The microphone's monitoring line is unmuted and muted again on request.
  EXPECT_TRUE(thread->SetInputMonitorLine(true));
  EXPECT_TRUE(mixer.At("Mic", MixerSide::Playback).switchOn);
  EXPECT_TRUE(thread->SetInputMonitorLine(false));
  EXPECT_FALSE(mixer.At("Mic", MixerSide::Playback).switchOn);
}

// A card whose recorder delivered and then went quiet is stopped by the first tick that finds the count
// unchanged (the third: the first only clears, the second takes the first snapshot); both channels are
// aborted and the thread reports itself stopped.
TEST_F(SoundThreadAudioTest, StalledRecorderIsStoppedOnTheFirstUnchangedTick) {
  OneCard cards("Desk Card", 3);
  const auto thread = Card(cards, "Desk Card");
  ASSERT_TRUE(waitUntil([&] { return cards.recorder->reads() == 4; }));  // blocked in the fourth read
  EXPECT_EQ(thread->GetRecordedBytes(), 3u * 2 * kBlock);
  Tick();
  Tick();
  EXPECT_FALSE(thread->IsTerminated());
  EXPECT_FALSE(cards.recorder->aborted());
  Tick();
  EXPECT_TRUE(cards.recorder->aborted());
  EXPECT_TRUE(cards.player->aborted());
  ASSERT_TRUE(waitUntil([&] { return thread->IsTerminated(); }));
  bool stopped = false;
  foundation::LINK_MSG record;
  while (monitorQueue.Get(record)) stopped = stopped || record.code == foundation::USB_SOUND_THREAD_STOPPED;
  EXPECT_TRUE(stopped);
}

// A recorder that never delivered is left alone by the check.
TEST_F(SoundThreadAudioTest, RecorderThatNeverDeliveredIsNotStopped) {
  OneCard cards("Desk Card", 0);
  const auto thread = Card(cards, "Desk Card");
  ASSERT_TRUE(waitUntil([&] { return cards.recorder->reads() == 1; }));
  for (int tick = 0; tick < 5; ++tick) Tick();
  EXPECT_FALSE(cards.recorder->aborted());
  EXPECT_FALSE(thread->IsTerminated());
  cards.recorder->Abort();  // lets the thread leave its read and stop
}

}  // namespace

namespace {

// ALSA's null device stands in for a card: the device string is the program's own here.
class AlsaNullCards final : public usb::PcmDeviceProvider {
public:
  std::unique_ptr<usb::PcmDevice> Open(const std::string& name, bool player) override {
    return name == "Null Card" ? usb::OpenAlsaPcm("null", name, player) : nullptr;
  }
  std::vector<std::string> GetPlayerNames() const override { return {"Null Card"}; }
};

// The ALSA back end moves blocks both ways, and an abort from another thread ends the transfers.
TEST(AlsaPcmTest, NullDeviceMovesBlocksUntilAborted) {
  auto player = usb::OpenAlsaPcm("null", "null", true);
  auto recorder = usb::OpenAlsaPcm("null", "null", false);
  if (!player || !recorder) GTEST_SKIP() << "ALSA has no null device here";
  ASSERT_TRUE(player->SetBuffers(128, 6));
  std::vector<std::int16_t> block(kBlock, 1000);
  EXPECT_TRUE(player->Write(block.data(), 2 * kBlock));
  EXPECT_TRUE(recorder->Read(block.data(), 2 * kBlock));
  std::thread aborter([&] { recorder->Abort(); });
  aborter.join();
  EXPECT_FALSE(recorder->Read(block.data(), 2 * kBlock));
  EXPECT_TRUE(player->Write(block.data(), 2 * kBlock));
}

// The sound-card route over ALSA: what the card records reaches a record channel, and a play channel's blocks
// are taken for the card.
TEST_F(SoundThreadAudioTest, SoundCardRouteRecordsAndPlaysThroughAlsa) {
  AlsaNullCards cards;
  if (!usb::OpenAlsaPcm("null", "probe", true)) GTEST_SKIP() << "ALSA has no null device here";
  const auto thread = Card(cards, "Null Card");
  host.Add(thread, "Null Card");
  usb::CUsbSoundChannel recorder(host), player(host);
  ASSERT_TRUE(recorder.Open("Null Card", "", PSoundChannel::Recorder));
  ASSERT_TRUE(player.Open("Null Card", "", PSoundChannel::Player));
  EXPECT_TRUE(waitUntil([&] { return recorder.GetRecordBuffer()->GetSize() >= 2 * kBlock; }));
  const std::vector<std::int16_t> block(kBlock, 1000);
  player.WritePlayData(block.data(), 2 * kBlock);
  EXPECT_TRUE(waitUntil([&] { return player.GetPlayBuffer()->GetSize() == 0; }));
  EXPECT_GT(thread->GetRecordedBytes(), 0u);
  recorder.Close();
  player.Close();
}

}  // namespace
