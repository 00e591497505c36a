/*
 * Tests the player thread on a fake channel, then the playing list that the device monitor keeps
 * of such threads. A playback on the fake blocks until the channel is aborted or the test sets
 * release, so a test can hold players at a known point. The fakes report into a shared Log, which
 * the tests read under its mutex. Players start by themselves once made, so a test waits for the
 * playing count before it stops or lists them.
 */
#include "usb/usb_device_monitor.h"
#include "usb/usb_play_sound_thread.h"

#include "foundation/trace_capture.h"
#include "scripted_usb_driver.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <filesystem>
#include <mutex>

namespace usb {
namespace {

using namespace std::chrono_literals;
using testsupport::waitUntil;

// A play channel whose playbacks last until the test releases them or the channel is aborted.
struct FakePlayChannel final : PlayChannel {
  // Held by shared pointer because the player owns its channel; the test can still read the log
  // when the channel is gone. Setting release ends the playbacks of all channels on this log,
  // aborted those of one channel.
  struct Log {
    std::mutex mutex;
    std::condition_variable changed;
    bool release = false;
    int playing = 0;
    int sounds = 0;
    int closes = 0;
    ToneSequence tones;
  };
  explicit FakePlayChannel(std::shared_ptr<Log> l) : log(std::move(l)) {}
  std::string GetDeviceName() const override { return "headset #1"; }
  int PlaySound(const audio::CMySound&) override {
    std::unique_lock lock(log->mutex);
    ++log->sounds;
    return waitForEnd(lock);
  }
  int PlaySineSequence(int period, int f1, int f2, int f3, int silence, int pulses) override {
    std::unique_lock lock(log->mutex);
    log->tones = {period, f1, f2, f3, silence, pulses};
    return waitForEnd(lock);
  }
  // The flag is not reset, so a later playback on this channel ends at once. All waiters are woken
  // because several channels may share the condition variable, and each checks its own flag.
  void Abort() override {
    std::lock_guard lock(log->mutex);
    aborted = true;
    log->changed.notify_all();
  }
  bool Close() override {
    std::lock_guard lock(log->mutex);
    ++log->closes;
    return true;
  }
  // The caller holds the mutex; the wait gives it up, which lets the test read the count and other
  // channels play. The result is 1 for an aborted and a released playback alike.
  int waitForEnd(std::unique_lock<std::mutex>& lock) {
    ++log->playing;
    log->changed.notify_all();
    log->changed.wait(lock, [&] { return aborted || log->release; });
    --log->playing;
    return 1;
  }
  std::shared_ptr<Log> log;
  bool aborted = false;  // under log->mutex
};

class PlayerTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("corvane-player-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The file only has to exist: the fake channel ignores the sound it is given.
    std::ofstream(dir / "a.wav") << "not really a sound";
    std::ofstream(dir / "b.wav") << "not really a sound";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::shared_ptr<CUsbPlaySoundThread> filePlayer(const std::shared_ptr<FakePlayChannel::Log>& log,
                                                  const std::string& file) {
    return std::make_shared<CUsbPlaySoundThread>(dir / file, std::make_unique<FakePlayChannel>(log));
  }
  std::shared_ptr<CUsbPlaySoundThread> tonePlayer(const std::shared_ptr<FakePlayChannel::Log>& log) {
    return std::make_shared<CUsbPlaySoundThread>(std::make_unique<FakePlayChannel>(log),
                                                 ToneSequence{200, 1000, 0, 0, 100, 3});
  }
  static bool playing(const std::shared_ptr<FakePlayChannel::Log>& log, int n) {
    return waitUntil([&] {
      // Locked for each check and not around the wait, or the channels could not change the count.
      std::lock_guard lock(log->mutex);
      return log->playing == n;
    });
  }

  std::filesystem::path dir;
};

TEST_F(PlayerTest, MissingFileEndsThePlayerWithItsChannelClosed) {
  foundation::testing::TraceCapture traces;
  auto log = std::make_shared<FakePlayChannel::Log>();
  const auto player = filePlayer(log, "none.wav");
  ASSERT_TRUE(waitUntil([&] { return player->IsFinished(); }));
  EXPECT_EQ(traces.count("Playing thread NOT running:no file\tDevice:headset #1\tFile:"), 1u);
  EXPECT_FALSE(std::filesystem::exists(dir / "none.wav"));
  // Declared last, so the mutex is free again before player is destroyed; the fake's Abort and
  // Close need it.
  std::lock_guard lock(log->mutex);
  EXPECT_EQ(log->sounds, 0);
  EXPECT_EQ(log->closes, 1);
}

TEST_F(PlayerTest, ToneSequenceIsHandedToTheChannelAndStoppingEndsIt) {
  auto log = std::make_shared<FakePlayChannel::Log>();
  const auto player = tonePlayer(log);
  ASSERT_TRUE(playing(log, 1));
  EXPECT_TRUE(player->GetFileName().empty());
  player->StopPlaying();
  // Checked without a wait: the player must have finished when StopPlaying returns. After
  // AbortPlaying the next test waits for it.
  EXPECT_TRUE(player->IsFinished());
  std::lock_guard lock(log->mutex);
  EXPECT_EQ(log->tones.pulses, 3);
  EXPECT_EQ(log->tones.frequency1, 1000);
  EXPECT_GE(log->closes, 1);
}

TEST_F(PlayerTest, AbortPlayingEndsThePlaybackAndAPlayerWithoutAChannelFinishesAtOnce) {
  auto log = std::make_shared<FakePlayChannel::Log>();
  const auto player = tonePlayer(log);
  ASSERT_TRUE(playing(log, 1));
  player->AbortPlaying();
  ASSERT_TRUE(waitUntil([&] { return player->IsFinished(); }));
  {
    std::lock_guard lock(log->mutex);
    EXPECT_GE(log->closes, 1);
  }
  const auto idle = std::make_shared<CUsbPlaySoundThread>();
  EXPECT_EQ(idle->GetThreadName(), "Play sound thread");
  ASSERT_TRUE(waitUntil([&] { return idle->IsFinished(); }));
  idle->AbortPlaying();
  idle->StopPlaying();
}

class PlayingListTest : public PlayerTest {
protected:
  void TearDown() override {
    monitor.PlayingListDeleteAll();
    PlayerTest::TearDown();
  }
  usbtest::ScriptedUsbDriver driver;
  DeviceThreadFactory factory;
  foundation::Queue input;
  platform::ManualClock clock;
  platform::TimerService timers{clock};
  // Declared last because it is built from the members above; it is destroyed before them.
  CUsbDeviceMonitor monitor{driver, factory, &input, MonitorLinks{nullptr, nullptr, &timers, {}, {}}};
};

TEST_F(PlayingListTest, StoppingOneFileLeavesTheOtherPlayersUntilTheyFinish) {
  auto log = std::make_shared<FakePlayChannel::Log>();
  const auto a = filePlayer(log, "a.wav");
  const auto b = filePlayer(log, "b.wav");
  const auto tone = tonePlayer(log);
  ASSERT_TRUE(playing(log, 3));
  ASSERT_TRUE(monitor.PlayingListAdd("headset #1", a));
  ASSERT_TRUE(monitor.PlayingListAdd("headset #1", b));
  ASSERT_TRUE(monitor.PlayingListAdd("headset #1", tone));

  monitor.StopPlayingFile("headset #1", dir / "a.wav");
  EXPECT_TRUE(a->IsFinished());
  EXPECT_FALSE(b->IsFinished());
  EXPECT_FALSE(tone->IsFinished()) << "a tone player has no file to match";
  EXPECT_EQ(monitor.GetPlayingListSize(), 3u) << "stopped players stay listed until the next test";
  monitor.StopPlayingFile("handset #2", dir / "b.wav");
  EXPECT_FALSE(b->IsFinished()) << "another device's file";

  // The monitor is not resumed in this test, so this call is what cleans the list: a has finished
  // and goes, and 3 becomes 2.
  monitor.PlayingListTest();
  EXPECT_EQ(monitor.GetPlayingListSize(), 2u);
  monitor.PlayingListDelete("handset #2");
  EXPECT_EQ(monitor.GetPlayingListSize(), 2u);
  EXPECT_TRUE(playing(log, 2));
  monitor.PlayingListDelete("headset #1");
  EXPECT_TRUE(b->IsFinished());
  EXPECT_TRUE(tone->IsFinished());
}

TEST_F(PlayingListTest, FinishedPlayersAreReapedEachSecond) {
  auto log = std::make_shared<FakePlayChannel::Log>();
  const auto player = filePlayer(log, "a.wav");
  ASSERT_TRUE(playing(log, 1));
  ASSERT_TRUE(monitor.PlayingListAdd("headset #1", player));
  monitor.Resume();
  ASSERT_TRUE(monitor.WaitInitialised(10s));
  {
    std::lock_guard lock(log->mutex);
    log->release = true;
    log->changed.notify_all();
  }
  ASSERT_TRUE(waitUntil([&] { return player->IsFinished(); }));
  // The clock is manual, so one period passes without a real wait; settle comes before the size is
  // read, for the timer's work to be done.
  clock.advance(CUsbDeviceMonitor::kPlayingListPeriod);
  timers.settle();
  EXPECT_EQ(monitor.GetPlayingListSize(), 0u);
  // Finished and terminated are separate states; the wait makes sure the refusal below is tested
  // on an ended thread.
  ASSERT_TRUE(waitUntil([&] { return player->IsTerminated(); }));
  EXPECT_FALSE(monitor.PlayingListAdd("headset #1", player)) << "an ended player is not taken";
  EXPECT_FALSE(monitor.PlayingListAdd("headset #1", nullptr));
}

}  // namespace
}  // namespace usb
