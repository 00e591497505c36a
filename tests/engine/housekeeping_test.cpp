// Housekeeping and the watchdog: the once-a-second step, the watchdog fed by the main window's answers and
// firing about 12 s after the last one, set-up and hidden mode, missing USB devices, the restart request,
// and the real process exit with the stores written.
#include "call_road_support.h"
#include "engine/load_statistics.h"
#include "engine/support/flag_guard.h"
#include "engine/watchdog.h"
#include "foundation/globals.h"
#include "foundation/time_stamp.h"
#include "platform/config_store.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include <unistd.h>

namespace engine::test {
namespace {

using namespace foundation;
using namespace std::chrono_literals;

/// Moves the harness's time in 100 ms ticks; `ack` makes the main window answer each heartbeat.
void RunFor(EngineHarness& h, std::chrono::milliseconds span, bool ack) {
  for (auto t = 0ms; t < span; t += 100ms) {
    h.advance(100ms);
    if (!ack) continue;
    for (const PostedRecord& heartbeat : OfCode(h.takeWindowRecords(), LINK_HEARTBEAT)) {
      (void)heartbeat;
      const auto now = static_cast<std::int32_t>(NowMicroseconds() / 1000000);
      h.postRecord(DIALOG_ACK, now);
    }
  }
}

class Housekeeping : public ::testing::Test {
protected:
  FlagGuard startup{g_StartupComplete, 1};
  FlagGuard ready{g_UsbDevicesReady, 1};
  FlagGuard missing{g_UsbDevicesMissing, 0};
  FlagGuard setup{g_SetupMode, 0};
  FlagGuard hidden{g_HiddenMode, 0};
  EngineHarness h;
};

// Once a second: the up time, the current time, the state broadcast and the heartbeat; the start-up work
// happens once.
TEST_F(Housekeeping, OnceASecondStep) {
  RunFor(h, 3000ms, false);
  EXPECT_EQ(h.config().getInteger("RunTime", "TerminalUpTime", 0), 3);
  EXPECT_EQ(h.statistics().getInt64(kStatTerminal, "CurrentTime", 0), kWallClockStart / 1000000 + 3);
  EXPECT_EQ(OfCode(h.notifyRecords(), NOTIFY_SEND_STATE).size(), 3u);
  EXPECT_EQ(h.traces().count("Set PeriodicTimer on 30 sec."), 1u);
}

// While the main window answers, the watchdog is fed and never fires; once the answers stop it fires about
// 12 s after the last one and ends the process with 255.
TEST_F(Housekeeping, WatchdogFiresAbout12SecondsAfterTheLastAnswer) {
  RunFor(h, 60s, true);
  EXPECT_TRUE(h.terminations().empty());
  EXPECT_EQ(h.traces().count("Beep"), 0u);
  RunFor(h, 11500ms, false);
  EXPECT_TRUE(h.terminations().empty());
  RunFor(h, 1000ms, false);
  ASSERT_FALSE(h.terminations().empty());
  EXPECT_EQ(h.terminations()[0], 255);
}

// In set-up or hidden mode a firing ends nothing.
TEST_F(Housekeeping, NoExitInSetupOrHiddenMode) {
  for (std::atomic<int>* mode : {&g_SetupMode, &g_HiddenMode}) {
    const FlagGuard on(*mode, 1);
    RunFor(h, 45s, false);
    EXPECT_TRUE(h.terminations().empty());
    EXPECT_GT(h.traces().count("Enter - PeriodicTimer"), 0u);
  }
}

// Without ready USB devices every feeding of the watchdog beeps.
TEST_F(Housekeeping, FeedingBeepsWhileDevicesAreNotReady) {
  RunFor(h, 2000ms, true);
  const FlagGuard notReady(g_UsbDevicesReady, 0);
  h.traces().clear();
  RunFor(h, 3000ms, true);
  EXPECT_EQ(h.traces().count("Beep"), 3u);
}

// "TerminalInitialize" 1 asks the main window to set up the web service again every second until it is
// written back; 2 writes 0 and ends the process with 0.
TEST_F(Housekeeping, TerminalInitialize) {
  h.config().setInteger("RunTime", "TerminalInitialize", 1);
  RunFor(h, 2000ms, false);
  EXPECT_EQ(OfCode(h.windowRecords(), WEB_SERVICE_INITIALISE).size(), 2u);
  EXPECT_TRUE(h.terminations().empty());

  h.config().setInteger("RunTime", "TerminalInitialize", 2);
  RunFor(h, 1000ms, false);
  EXPECT_EQ(h.terminations(), (std::vector<int>{0}));
  EXPECT_EQ(h.config().getInteger("RunTime", "TerminalInitialize", -1), 0);
}

// Remote forwarding switched on with a number nobody can resolve is written back off.
TEST_F(Housekeeping, UnresolvableRemoteForwardingIsSwitchedOff) {
  h.sync();  // the start-up has switched remote forwarding off first
  h.config().setBoolean("EndPointParameters", "RemoteForwardingEnable", true);
  h.config().setString("EndPointParameters", "RemoteForwardingNumber", "");
  RunFor(h, 1000ms, false);
  EXPECT_FALSE(h.config().getBoolean("EndPointParameters", "RemoteForwardingEnable", true));
}

// The forwarding check box of the page stores "True" and a hand-edited file may hold "1": either switches
// forwarding on to the number's address within a second.
TEST_F(Housekeeping, RemoteForwardingSwitchedOnAsThePageOrAFileWritesIt) {
  h.sync();  // the start-up has switched remote forwarding off first
  h.config().setString("NumberPlan", "201", "10.0.0.8");
  h.config().setString("EndPointParameters", "RemoteForwardingNumber", "201");
  for (const char* stored : {"True", "1"}) {
    SCOPED_TRACE(stored);
    h.config().setString("EndPointParameters", "RemoteForwardingEnable", stored);
    RunFor(h, 1000ms, false);
    EXPECT_EQ(h.endpoint()->forwardingAddress, "10.0.0.8");
    EXPECT_TRUE(h.config().getBoolean("EndPointParameters", "RemoteForwardingEnable", false));
    h.config().setBoolean("EndPointParameters", "RemoteForwardingEnable", false);
    RunFor(h, 1000ms, false);
    EXPECT_EQ(h.endpoint()->forwardingAddress, "");
  }
}

/// A post of the endpoint parameters page as the web service stores it, under ConfigMutex: the check box first,
/// then the number. It starts when the housekeeping first reads the check box, and stops after the check box
/// until the test lets it finish, so that a reader that does not wait for the whole post reads it half done.
class HalfDonePost final : public platform::KeyAccessObserver {
public:
  explicit HalfDonePost(platform::ConfigStore& store) : m_store(store) {}
  ~HalfDonePost() override { Finish(); }

  void OnKeyAccess(std::string_view section, std::string_view key, platform::ValueKind, platform::KeyAccess access) override {
    if (access != platform::KeyAccess::Read || section != "EndPointParameters" || key != "RemoteForwardingEnable" ||
        m_post.joinable())
      return;
    m_post = std::thread([this] {
      std::unique_lock config(ConfigMutex, std::try_to_lock);
      if (!config.owns_lock()) {
        step(Step::Waiting);  // the reader holds the settings: the post follows its read
        config.lock();
      }
      m_store.setBoolean("EndPointParameters", "RemoteForwardingEnable", true);
      step(Step::HalfDone);
      std::unique_lock lock(m_mutex);
      m_changed.wait(lock, [this] { return m_finish; });
      m_store.setString("EndPointParameters", "RemoteForwardingNumber", "201");
    });
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_step != Step::None; });
  }
  void Finish() {
    {
      const std::lock_guard lock(m_mutex);
      m_finish = true;
    }
    m_changed.notify_all();
    if (m_post.joinable()) m_post.join();
  }

private:
  enum class Step { None, Waiting, HalfDone };
  void step(Step reached) {
    {
      const std::lock_guard lock(m_mutex);
      m_step = reached;
    }
    m_changed.notify_all();
  }

  platform::ConfigStore& m_store;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  Step m_step = Step::None;
  bool m_finish = false;
  std::thread m_post;
};

// The page posts the check box before the number: the once-a-second read of the setting in the middle of a
// post waits for the whole post, and never takes forwarding switched on without its number (which would
// switch it off again, and the window's title would never show it).
TEST_F(Housekeeping, RemoteForwardingIsNeverTakenFromHalfAPost) {
  h.sync();  // the start-up has switched remote forwarding off first
  ASSERT_FALSE(h.housekeeping().TakeRemoteForwardingChange().has_value());

  HalfDonePost post(h.config());
  h.config().setKeyAccessObserver(&post);
  const std::optional<RemoteForwarding> duringThePost = h.housekeeping().TakeRemoteForwardingChange();
  h.config().setKeyAccessObserver(nullptr);
  post.Finish();
  EXPECT_FALSE(duringThePost.has_value()) << "taken half done: " << duringThePost->enable << " \""
                                          << duringThePost->number << "\"";

  const std::optional<RemoteForwarding> afterThePost = h.housekeeping().TakeRemoteForwardingChange();
  ASSERT_TRUE(afterThePost.has_value());
  EXPECT_EQ(afterThePost->enable, 1);
  EXPECT_EQ(afterThePost->number, "201");
}

// A USB sound device starting while an intercom mode is unset, and which is that mode's default device,
// sets the mode, saves it and applies it to the calls; a set mode stays.
TEST_F(Housekeeping, SoundDeviceStartSetsAnUnsetIntercomMode) {
  h.config().setString("EndPointParameters", "DefaultSoundRecordDevice", "usb mic");
  h.config().setString("EndPointParameters", "DefaultSoundPlayDevice", "usb speaker");
  h.config().setInteger("InternalCommunicationControl", "TransmitMode", -1);
  h.config().setInteger("InternalCommunicationControl", "ReciveMode", 2);
  h.config().setString("InternalCommunicationControl", "Speaker", "desk speaker");
  ADDRESS_MSG started{};
  copyText(started.szAddress, "usb mic");
  h.postRecord(USB_SOUND_THREAD_STARTED, started);
  copyText(started.szAddress, "usb speaker");
  h.postRecord(USB_SOUND_THREAD_STARTED, started);
  h.sync();
  EXPECT_EQ(h.config().getInteger("InternalCommunicationControl", "TransmitMode", 0), 6);
  EXPECT_EQ(h.config().getInteger("InternalCommunicationControl", "ReciveMode", 0), 2);
  EXPECT_EQ(OfCode(h.windowRecords(), INTERNAL_TRANSMIT_DEVICE_SET).size(), 1u);
  EXPECT_EQ(OfCode(h.windowRecords(), INTERNAL_RECEIVE_DEVICE_SET).size(), 0u);
}

/// The watchdog alone on a manual clock, recording the exit codes it asks for.
class WatchdogAlone : public ::testing::Test {
protected:
  void Fire(int times, std::chrono::milliseconds period) {
    for (int i = 0; i < times; ++i) {
      clock.advance(period);
      timers.settle();
    }
  }
  platform::ManualClock clock;
  platform::TimerService timers{clock, "WatchdogTest"};
  std::vector<int> codes;
  CWatchdog watchdog{timers, [this](int code) { codes.push_back(code); }};
};

// While USB devices are missing the process lives through six firings and ends at the seventh; a kill
// stops the firing.
TEST_F(WatchdogAlone, MissingDevicesEndTheProcessAtTheSeventhFiring) {
  const FlagGuard missing(g_UsbDevicesMissing, 1);
  watchdog.Arm(6000ms);
  Fire(6, 6000ms);
  EXPECT_TRUE(codes.empty());
  EXPECT_EQ(watchdog.Count(), 6u);
  Fire(1, 6000ms);
  EXPECT_EQ(codes, (std::vector<int>{255}));

  codes.clear();
  watchdog.Arm(6000ms);
  EXPECT_TRUE(watchdog.Kill());
  EXPECT_FALSE(watchdog.Kill());
  Fire(10, 6000ms);
  EXPECT_TRUE(codes.empty());
}

// The real exit: a child process whose settings hold an unsaved change lets its watchdog fire; it ends
// with 255 and the change is in the settings file.
TEST(WatchdogExit, WritesTheStoresAndEndsWith255) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child runs this test again from its start and takes the directory its parent named in the
  // environment; the name carries the parent's process id, as test runs of other builds may run at once.
  constexpr const char* kDirVariable = "CORVANE_WATCHDOG_EXIT_DIR";
  const char* given = std::getenv(kDirVariable);
  const std::filesystem::path dir = given != nullptr ? std::filesystem::path(given)
                                                     : std::filesystem::path(testing::TempDir()) /
                                                           fmt::format("corvane-watchdog-exit-{}", ::getpid());
  if (given == nullptr) ::setenv(kDirVariable, dir.c_str(), 1);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "corvane.ini";
  EXPECT_EXIT(
      {
        platform::ConfigStore store(file);
        platform::ConfigStore statistics(dir / "statistics.ini");
        platform::setSettingsStore(&store);
        platform::setStatisticsStore(&statistics);
        store.setInteger("RunTime", "TerminalUpTime", 4242);
        platform::ManualClock clock;
        platform::TimerService timers(clock, "WatchdogExit");
        CWatchdog watchdog(timers, [](int code) { TerminateProcess(code); });
        watchdog.Arm(30000ms);
        clock.advance(30000ms);
        timers.settle();
      },
      testing::ExitedWithCode(255), "");
  platform::ConfigStore written(file);
  EXPECT_EQ(written.getInteger("RunTime", "TerminalUpTime", 0), 4242);
  std::filesystem::remove_all(dir);
  ::unsetenv(kDirVariable);
}

}  // namespace
}  // namespace engine::test
