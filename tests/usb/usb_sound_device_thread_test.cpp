// The sound thread: filters by product id, start and stop reports, the player and record lists with their two
// audio steps, the documenting channels and the sequence numbers.
#include "usb/usb_sound_device_thread.h"

#include "usb/alsa_pcm_device.h"

#include "foundation/device_records.h"
#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "usb/usb_message.h"
#include "scripted_usb_driver.h"
#include "sound_channel_fixture.h"
#include "platform/clock.h"
#include "platform/timer_service.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <cstring>
#include <vector>

using namespace std::chrono_literals;
using testsupport::waitUntil;
using usb::UsbSoundDeviceThread;

namespace {

constexpr int kBlock = 128;

std::vector<std::int16_t> Block(std::int16_t value) { return std::vector<std::int16_t>(kBlock / 2, value); }

class FakeCard final : public usb::PcmDevice {
public:
  bool SetBuffers(std::size_t, std::size_t) override { return true; }
  bool Write(const void*, std::size_t) override { return true; }
  bool Read(void* buffer, std::size_t bytes) override {
    std::memset(buffer, 0, bytes);
    return true;
  }
  void Abort() override {}
};

class FakeCards final : public usb::PcmDeviceProvider {
public:
  std::unique_ptr<usb::PcmDevice> Open(const std::string& name, bool player) override {
    return cards.count(name) && (!player || players.count(name)) ? std::make_unique<FakeCard>() : nullptr;
  }
  std::vector<std::string> GetPlayerNames() const override { return {players.begin(), players.end()}; }
  std::set<std::string> cards;
  std::set<std::string> players;
};

// A sound card whose recorder gives one block and then blocks until the test lets it go: its thread stays in
// its loop, however its device is judged meanwhile.
class StuckCards final : public usb::PcmDeviceProvider {
public:
  std::unique_ptr<usb::PcmDevice> Open(const std::string&, bool player) override {
    if (player) return std::make_unique<FakeCard>();
    return std::make_unique<Recorder>(*this);
  }
  std::vector<std::string> GetPlayerNames() const override { return {}; }
  void Release() {
    std::lock_guard lock(m_mutex);
    m_released = true;
    m_cv.notify_all();
  }
  /// True once a read is held in the card.
  bool IsStuck() {
    std::lock_guard lock(m_mutex);
    return m_stuck;
  }

private:
  class Recorder final : public usb::PcmDevice {
  public:
    explicit Recorder(StuckCards& cards) : m_cards(cards) {}
    bool SetBuffers(std::size_t, std::size_t) override { return true; }
    bool Write(const void*, std::size_t) override { return true; }
    bool Read(void* buffer, std::size_t bytes) override {
      if (m_reads++ > 0) {
        std::unique_lock lock(m_cards.m_mutex);
        m_cards.m_stuck = true;
        m_cards.m_cv.wait(lock, [&] { return m_cards.m_released; });
      }
      std::memset(buffer, 0, bytes);
      return true;
    }
    void Abort() override {}  // the read stays stuck: the test decides when it returns

  private:
    StuckCards& m_cards;
    int m_reads = 0;
  };

  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_released = false;
  bool m_stuck = false;
};

class SoundThreadTest : public ::testing::Test {
protected:
  struct OpenedDevice {
    std::shared_ptr<usbtest::ScriptedDevice> scripted;  // the device's side, for the test to feed or unplug
    std::shared_ptr<usb::CUsbDevice> device;
  };
  struct PluggedThread {
    std::shared_ptr<UsbSoundDeviceThread> thread;
    std::shared_ptr<usbtest::ScriptedDevice> scripted;
  };
  /// A scripted device of the operator's vendor in the driver, opened by its description.
  OpenedDevice Opened(std::uint32_t productId, const std::string& description) {
    auto scripted = std::make_shared<usbtest::ScriptedDevice>(
        usb::UsbDeviceInfo{(usb::kOperatorVendorId << 16) | productId, "S1", description});
    driver.Add(scripted);
    auto device = std::make_shared<usb::CUsbDevice>(driver);
    EXPECT_TRUE(device->OpenByDescription(description));
    return {scripted, device};
  }
  PluggedThread Plugged(std::uint32_t productId, const std::string& description) {
    OpenedDevice opened = Opened(productId, description);
    return {Started(std::move(opened.device), description), std::move(opened.scripted)};
  }
  std::shared_ptr<UsbSoundDeviceThread> Started(std::shared_ptr<usb::CUsbDevice> device, const std::string& name) {
    auto thread = std::make_shared<UsbSoundDeviceThread>(std::move(device), name, Links());
    thread->Resume();
    EXPECT_TRUE(thread->WaitInitialised(10s));
    return thread;
  }
  // A thread that is never started: its lists are driven by the test.
  std::shared_ptr<UsbSoundDeviceThread> Idle(const std::string& name) {
    auto thread = std::make_shared<UsbSoundDeviceThread>(nullptr, name, Links());
    host.Add(thread, name);
    return thread;
  }
  usb::SoundThreadLinks Links() {
    usb::SoundThreadLinks links;
    links.host = &host;
    links.monitorQueue = &monitorQueue;
    links.clocks.time = &time;
    links.pcm = &cards;
    return links;
  }
  std::vector<std::string> Reports(std::uint32_t code) {
    std::vector<std::string> names;
    foundation::LINK_MSG record;
    while (monitorQueue.Get(record))
      if (record.code == code && record.size > 0) names.emplace_back(reinterpret_cast<const char*>(record.data.get()));
    return names;
  }

  usbtest::ScriptedUsbDriver driver;
  usbtest::ThreadHost host;
  usbtest::CountingTime time;
  FakeCards cards;
  foundation::Queue monitorQueue;
};

TEST_F(SoundThreadTest, FiltersFollowTheProductId) {
  struct Case {
    std::uint32_t productId;
    std::string description;
    bool enhancementAndMix;
    bool selfListening;
  };
  const Case cases[] = {
      {0x800D, "speaker", false, false},     {0x8004, "microphone", true, false},
      {0x800E, "handset e", true, false},    {0x8008, "headset #1", true, true},
      {0x8009, "headset #2", true, true},    {0x800F, "handset f", true, true},
      {0x8008, "radio archive", false, false},  // the radio documenting device
      {0x8009, "phone archive", false, false},  // the telephone documenting device
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    const auto thread = Plugged(c.productId, c.description).thread;
    const auto* filters = thread->GetFilters();
    ASSERT_NE(filters, nullptr);
    EXPECT_EQ(filters->GetEnhancementFilter() != nullptr, c.enhancementAndMix);
    EXPECT_EQ(filters->GetMixFilter() != nullptr, c.enhancementAndMix);
    EXPECT_EQ(filters->GetSelfListeningFilter() != nullptr, c.selfListening);
    thread->Stop();
  }
}

TEST_F(SoundThreadTest, ReportsStartAndStopWithTheLowerCasedName) {
  const auto thread = Plugged(0x8008, "Headset #1").thread;
  thread->Stop();
  EXPECT_EQ(Reports(foundation::USB_SOUND_THREAD_STOPPED), std::vector<std::string>{"headset #1"});

  const auto lonely = Started(nullptr, "No Such Card");
  lonely->Stop();
  EXPECT_EQ(Reports(foundation::USB_SOUND_THREAD_STOPPED), std::vector<std::string>{"none"});
}

TEST_F(SoundThreadTest, SoundCardsReportTheirStartOnlyWhenTheyCanPlay) {
  cards.cards = {"Desk Speaker", "Line In"};
  cards.players = {"Desk Speaker"};
  const auto speaker = Started(nullptr, "Desk Speaker");
  const auto lineIn = Started(nullptr, "Line In");
  EXPECT_EQ(speaker->GetDeviceName(), "Desk Speaker");
  EXPECT_EQ(lineIn->GetDeviceName(), "Line In");
  EXPECT_EQ(Reports(foundation::USB_SOUND_THREAD_STARTED), std::vector<std::string>{"Desk Speaker"});
  EXPECT_FALSE(lineIn->IsTerminated());
  speaker->Stop();
  lineIn->Stop();
  EXPECT_EQ(Reports(foundation::USB_SOUND_THREAD_STOPPED), (std::vector<std::string>{"desk speaker", "line in"}));
}

TEST_F(SoundThreadTest, AlsaOpensOnlyCardsItLists) {
  usb::AlsaPcmDeviceProvider alsa;
  const auto names = alsa.GetPlayerNames();
  EXPECT_EQ(alsa.Open("no such card", true), nullptr);
  EXPECT_EQ(alsa.Open("file:/tmp/x.raw", true), nullptr);
  EXPECT_EQ(std::find(names.begin(), names.end(), "no such card"), names.end());
}

TEST_F(SoundThreadTest, UnpluggedDeviceEndsTheThread) {
  const PluggedThread plugged = Plugged(0x8008, "headset #2");
  const auto& thread = plugged.thread;
  const auto& scripted = plugged.scripted;
  foundation::LINK_MSG started;
  ASSERT_TRUE(monitorQueue.Get(started));
  ASSERT_EQ(started.code, foundation::USB_SOUND_THREAD_STARTED);
  ASSERT_NE(started.as<foundation::ADDRESS_MSG>(), nullptr);
  EXPECT_STREQ(started.as<foundation::ADDRESS_MSG>()->szAddress, "headset #2");
  // The first frame the device gets is one block of A-law silence.
  EXPECT_EQ(scripted->written().size(), static_cast<std::size_t>(foundation::g_PcmPacketLen + 16));

  scripted->Unplug();
  ASSERT_TRUE(waitUntil([&] { return thread->IsTerminated(); }));
  EXPECT_EQ(Reports(foundation::USB_SOUND_THREAD_STOPPED), std::vector<std::string>{"headset #2"});
}

// A device unplugged between the thread's creation and its start: the thread ends at once and reports it
// stopped, so that the monitor drops it, instead of running on without a device.
TEST_F(SoundThreadTest, ADeviceGoneBeforeTheStartEndsTheThread) {
  const OpenedDevice opened = Opened(0x8008, "headset #2");
  opened.scripted->Unplug();
  const auto thread = Started(opened.device, "headset #2");
  host.Add(thread, "headset #2");
  ASSERT_TRUE(waitUntil([&] { return thread->IsTerminated(); }));
  EXPECT_EQ(Reports(foundation::USB_SOUND_THREAD_STOPPED), std::vector<std::string>{"headset #2"});
  usb::CUsbSoundChannel late(host);
  EXPECT_FALSE(late.Open("headset #2", "", PSoundChannel::Player));
}

TEST_F(SoundThreadTest, PlayersMixIsSilenceWithoutPlayersAndSaturates) {
  const auto thread = Idle("headset #1");
  std::vector<std::int16_t> mix(kBlock / 2, 7);
  EXPECT_FALSE(thread->ReadPlayersMix(mix.data(), kBlock));
  EXPECT_EQ(mix, Block(0));

  usb::CUsbSoundChannel first(host), second(host);
  ASSERT_TRUE(first.Open("headset #1", "", PSoundChannel::Player));
  ASSERT_TRUE(second.Open("headset #1", "", PSoundChannel::Player));
  for (auto* channel : {&first, &second}) {
    const auto loud = Block(20000);
    channel->WritePlayData(loud.data(), kBlock);
  }
  EXPECT_TRUE(thread->ReadPlayersMix(mix.data(), kBlock));
  EXPECT_EQ(mix, Block(32767));
  // A player with an empty ring neither contributes nor counts.
  EXPECT_FALSE(thread->ReadPlayersMix(mix.data(), kBlock));
}

TEST_F(SoundThreadTest, RecordedAudioReachesTheRtBufferOnlyThroughAnUnmutedRadioConsumer) {
  const auto thread = Idle("headset #1");
  const auto speech = Block(1000);
  std::vector<std::int16_t> rt(kBlock / 2, 7);

  // No consumers at all: the RT buffer gets silence.
  EXPECT_FALSE(thread->HasRecordConsumers());
  thread->DistributeRecordedAudio(speech.data(), kBlock);
  thread->ReadRtModeBlock(rt.data(), kBlock);
  EXPECT_EQ(rt, Block(0));

  // A record channel documenting towards the radio archive takes the block; muted, it does not count.
  usb::CUsbSoundChannel recorder(host);
  ASSERT_TRUE(recorder.Open("headset #1", "radio archive", PSoundChannel::Recorder));
  ASSERT_TRUE(recorder.IsRadioDocumenting());
  EXPECT_TRUE(thread->HasRecordConsumers());
  recorder.SetMute(true);
  thread->DistributeRecordedAudio(speech.data(), kBlock);
  thread->ReadRtModeBlock(rt.data(), kBlock);
  EXPECT_EQ(rt, Block(0));
  recorder.SetMute(false);
  thread->DistributeRecordedAudio(speech.data(), kBlock);
  thread->ReadRtModeBlock(rt.data(), kBlock);
  EXPECT_EQ(rt, Block(1000));
}

TEST_F(SoundThreadTest, DocumentingChannelsCopyTheRecordedAudioToTheirTarget) {
  const auto source = Idle("headset #1");
  const auto target = Idle("radio archive");
  EXPECT_FALSE(source->AddDocumentingChannel("nowhere", false, 1));
  ASSERT_TRUE(source->AddDocumentingChannel("radio archive", false, 1));
  EXPECT_FALSE(source->AddDocumentingChannel("radio archive", false, 1));
  EXPECT_TRUE(source->HasDocumentingChannel("radio archive"));
  EXPECT_TRUE(source->HasRecordConsumers());

  const auto speech = Block(1234);
  source->DistributeRecordedAudio(speech.data(), kBlock);
  std::vector<std::int16_t> played(kBlock / 2);
  ASSERT_TRUE(target->ReadPlayersMix(played.data(), kBlock));
  EXPECT_EQ(played, speech);

  EXPECT_TRUE(source->RemoveDocumentingChannel("radio archive"));
  EXPECT_FALSE(source->RemoveDocumentingChannel("radio archive"));
  EXPECT_FALSE(target->ReadPlayersMix(played.data(), kBlock));
}

TEST_F(SoundThreadTest, DeviceNameAndSequenceNumbers) {
  const auto thread = Idle("Some Card");
  EXPECT_EQ(thread->GetDeviceName(), "none");
  thread->SetRxSequence(0x1050, 5);
  EXPECT_EQ(thread->GetRxSequence(0x1050), 5u);
  thread->SetRxSequence(0x0FFF, 5);
  EXPECT_EQ(thread->GetRxSequence(0x0FFF), 0u);
}

TEST_F(SoundThreadTest, ExitDetachesTheListedChannels) {
  const auto thread = Started(nullptr, "headset #1");
  host.Add(thread, "headset #1");
  usb::CUsbSoundChannel player(host);
  usb::CUsbSoundChannel recorder(host);
  ASSERT_TRUE(player.Open("headset #1", "", PSoundChannel::Player));
  ASSERT_TRUE(recorder.Open("headset #1", "", PSoundChannel::Recorder));
  thread->Stop();
  EXPECT_EQ(player.GetPlayBuffer(), nullptr);
  EXPECT_EQ(recorder.GetRecordBuffer(), nullptr);
  std::vector<std::int16_t> block(kBlock / 2);
  EXPECT_FALSE(recorder.Read(block.data(), kBlock));
  // The lists of an ended thread take no channel: the open fails rather than playing into nothing.
  usb::CUsbSoundChannel late(host);
  EXPECT_FALSE(late.Open("headset #1", "", PSoundChannel::Player));
  EXPECT_FALSE(late.IsOpen());
  EXPECT_EQ(late.GetPlayBuffer(), nullptr);
}

// A card that delivered nothing for a second is given up while its thread is still stuck in the card: the
// thread refuses channels from then on, before any stop request and before its exit closes the lists.
TEST_F(SoundThreadTest, AThreadWhoseDeviceFailedRefusesChannelsWhileItIsEnding) {
  StuckCards stuck;
  platform::ManualClock clock;
  platform::TimerService timers(clock);
  usb::SoundThreadLinks links = Links();
  links.pcm = &stuck;
  links.clocks.timers = &timers;  // never advanced: the test runs the one-second check itself
  const auto thread = std::make_shared<UsbSoundDeviceThread>(nullptr, "card", links);
  host.Add(thread, "card");
  thread->Resume();
  ASSERT_TRUE(thread->WaitInitialised(10s));
  ASSERT_TRUE(waitUntil([&] { return thread->GetRecordedBytes() > 0; }));
  // Given up only once the thread is held in the card: earlier, it would see the stop and end on its own.
  ASSERT_TRUE(waitUntil([&] { return stuck.IsStuck(); }));
  usb::CUsbSoundChannel before(host);
  ASSERT_TRUE(before.Open("card", "", PSoundChannel::Player));
  for (int second = 0; second < 3; ++second) thread->OnSystemAudioDeviceControlTimer();
  usb::CUsbSoundChannel late(host);
  EXPECT_FALSE(late.Open("card", "", PSoundChannel::Player));
  EXPECT_FALSE(thread->IsTerminated());
  stuck.Release();
  ASSERT_TRUE(waitUntil([&] { return thread->IsTerminated(); }));
  EXPECT_EQ(before.GetPlayBuffer(), nullptr);
}

// A record filter that holds the sound thread in the first block it sees until the test lets it go. Going
// out of scope it lets the thread go and leaves it, also after a failed assertion.
class HoldingFilter {
public:
  explicit HoldingFilter(UsbSoundDeviceThread& thread) : m_thread(thread) { m_thread.AddFilterHandler(&m_handler, 0); }
  ~HoldingFilter() {
    Release();
    m_thread.RemoveFilterHandlers(&m_handler);  // waits for the block in hand
  }
  bool WaitHeld() {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, 10s, [&] { return m_held; });
  }
  void Release() {
    std::lock_guard lock(m_mutex);
    m_released = true;
    m_changed.notify_all();
  }

private:
  UsbSoundDeviceThread& m_thread;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_held = false, m_released = false;
  const audio::PacketNotifier m_handler = [this](audio::FilterInfo&, int) {
    std::unique_lock lock(m_mutex);
    m_held = true;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_released; });
  };
};

// A play cycle that finds the device gone (the listening mixer runs it for a raw device) makes the thread
// refuse channels at once, while the thread itself is still busy with a block and has not seen it.
TEST_F(SoundThreadTest, APlayCycleThatFindsTheDeviceGoneRefusesChannels) {
  const PluggedThread plugged = Plugged(0x8009, "headset #1");
  const auto& thread = plugged.thread;
  const auto& scripted = plugged.scripted;
  host.Add(thread, "headset #1");
  HoldingFilter holding(*thread);
  // The thread drops once what waits after its start: a block without a frame goes first, until that is past.
  const std::vector<std::uint8_t> noFrame(kBlock, 0xD5);
  scripted->Send(noFrame.data(), noFrame.size());
  ASSERT_TRUE(waitUntil([&] { return scripted->pendingBlocks() == 0; }));
  usb::USB_SEQUENCE_COUNTERS counters;
  usb::CUsbMessage frame;
  ASSERT_TRUE(frame.MakeAudioData(noFrame.data(), kBlock / 2, counters));
  scripted->Send(frame.bytes().data(), frame.bytes().size());
  ASSERT_TRUE(holding.WaitHeld());

  scripted->Unplug();
  usb::CUsbSoundChannel before(host);
  ASSERT_TRUE(before.Open("headset #1", "", PSoundChannel::Player)) << "nobody has looked at the device yet";
  thread->OnUsbPlaying();
  usb::CUsbSoundChannel late(host);
  EXPECT_FALSE(late.Open("headset #1", "", PSoundChannel::Player));
  holding.Release();
  EXPECT_TRUE(waitUntil([&] { return thread->IsTerminated(); }));
}

TEST_F(SoundThreadTest, AThreadAskedToStopRefusesChannelsBeforeItsListsClose) {
  // Never resumed, the thread keeps its lists open after the stop request: only the request refuses them.
  const auto thread = Idle("headset #1");
  usb::CUsbSoundChannel before(host);
  ASSERT_TRUE(before.Open("headset #1", "", PSoundChannel::Player));
  ASSERT_NE(before.GetPlayBuffer(), nullptr);
  thread->Stop();
  for (const auto direction : {PSoundChannel::Player, PSoundChannel::Recorder}) {
    usb::CUsbSoundChannel late(host);
    EXPECT_FALSE(late.Open("headset #1", "", direction)) << direction;
    EXPECT_FALSE(late.IsOpen());
    EXPECT_EQ(late.GetPlayBuffer(), nullptr);
    EXPECT_EQ(late.GetRecordBuffer(), nullptr);
  }
  EXPECT_TRUE(before.Close());
}

}  // namespace
