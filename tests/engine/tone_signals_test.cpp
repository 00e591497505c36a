// The operator's tone signals: the pattern of every signal, its file, guard and volume, the ring-in
// variants, the busy series and the repeated blocked signal, on the test clock.
#include "call_road_support.h"
#include "engine/support/flag_guard.h"
#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "foundation/sound_signal_cfg.h"

#include <gtest/gtest.h>

#include <functional>

namespace engine::test {
namespace {

using namespace foundation;
using namespace std::chrono_literals;

class ToneSignals : public ::testing::Test {
protected:
  ToneSignals() {
    h.endpoint()->telefoneDocumentizeDevice = "doc #1";
    sounds.EnableClickSoundFile = 1;
    sounds.ErrorSoundPeriod = 130;
    sounds.OverloadSoundPeriod = 510;
    sounds.UreachebleSoundPeriod = 520;
    h.engine().SetSoundSettings(sounds);
  }

  /// Runs an engine operation while the link thread idles between two syncs; returns the plays it logged.
  std::vector<std::string> Plays(const std::function<void(CLinkThread&)>& operation) {
    h.sync();
    h.usb().log().clear();
    operation(h.engine());
    h.sync();
    return h.usb().log().lines();
  }
  void Enable(std::uint32_t kind, bool on) {
    h.config().setBoolean("SoundsParameters", CSoundSignalCfg(kind).GetEnableKey(), on);
  }

  LinkSoundSettings sounds = DefaultSoundSettings();
  EngineHarness h;
};

// Without a file each signal plays its own pattern (duration, f1, f2, f3, silence, pulses) on the default
// play device with the telephone documenting device; three take their silence from the period setting.
TEST_F(ToneSignals, PatternOfEverySignal) {
  struct Case {
    const char* name;
    void (CLinkThread::*play)();
    const char* pattern;
  };
  const Case cases[] = {
      {"click", &CLinkThread::PlayClickSound, "10 2501 3001 0 0 0"},
      {"urgent call", &CLinkThread::PlayUrgentCallSound, "100 500 0 1001 100 6"},
      {"busy", &CLinkThread::PlayBusySound, "500 350 440 0 0 0"},
      {"error", &CLinkThread::PlayErrorSound, "125 350 440 350 130 6"},
      {"ring-back", &CLinkThread::PlayRingOutSound, "1000 425 0 0 0 0"},
      {"held", &CLinkThread::PlayHeldSound, "100 751 0 0 0 0"},
      {"blocked", &CLinkThread::PlayBlockedSound, "50 1801 0 0 0 0"},
      {"overload", &CLinkThread::PlayOverloadSound, "500 425 0 1001 510 6"},
      {"unreachable", &CLinkThread::PlayUreachebleSound, "500 1001 0 0 520 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto plays = Plays([&](CLinkThread& e) { (e.*c.play)(); });
    ASSERT_FALSE(plays.empty());
    EXPECT_EQ(plays.back(), fmt::format("Usb_PlaySine 50 headset #1 doc #1 {}", c.pattern));
    // The unreachable signal first silences everything on the device.
    const bool silences = c.play == &CLinkThread::PlayUreachebleSound;
    EXPECT_EQ(plays.size(), silences ? 2u : 1u);
    if (silences) {
      EXPECT_EQ(plays.front(), "PlayingListDelete headset #1");
    }
  }
}

// A configured file is played instead of the pattern, with the signal's volume; a signal whose guard is off
// plays nothing, file or not. The click is off by default.
TEST_F(ToneSignals, FileVolumeAndGuard) {
  sounds.BusySoundFile = "busy.wav";
  h.engine().SetSoundSettings(sounds);
  h.config().setInteger("SoundsParameters", CSoundSignalCfg(CSoundSignalCfg::Busy).GetVolumeKey(), 70);
  EXPECT_EQ(Plays([](CLinkThread& e) { e.PlayBusySound(); }),
            (std::vector<std::string>{"Usb_PlaySoundFile 70 headset #1 doc #1 busy.wav"}));

  sounds.EnableBusySoundFile = 0;
  sounds.EnableClickSoundFile = 0;
  sounds.ClickSoundFile = "click.wav";
  h.engine().SetSoundSettings(sounds);
  EXPECT_TRUE(Plays([](CLinkThread& e) {
                e.PlayBusySound();
                e.PlayClickSound();
                e.StartBusySound();
              }).empty());
  EXPECT_FALSE(h.engine().IsBusySoundRunning());
}

// Ring-in without a file: the buzzer's endless tone, the ring shortened during an established call, the
// buzzer's short tone, or nothing; with a file only the engine's own enable flag counts.
TEST_F(ToneSignals, RingInVariants) {
  struct Case {
    const char* name;
    bool ringIn, buzzer, talking;
    const char* play;  // nullptr: nothing
  };
  const Case cases[] = {
      {"ring-in and buzzer", true, true, false, "Usb_PlaySine 50 headset #1 doc #1 -1 510 560 0 0 0"},
      {"ring-in alone", true, false, false, "Usb_PlaySine 50 headset #1 doc #1 1000 601 1801 0 0 0"},
      {"ring-in during a call", true, false, true, "Usb_PlaySine 50 headset #1 doc #1 200 601 1801 0 0 0"},
      {"buzzer alone", false, true, false, "Usb_PlaySine 50 headset #1 doc #1 1000 510 560 0 0 0"},
      {"neither", false, false, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Enable(CSoundSignalCfg::RingIn, c.ringIn);
    Enable(CSoundSignalCfg::Buzzer, c.buzzer);
    h.calls(CallSet::Established).Clear();
    if (c.talking) h.calls(CallSet::Established).Add("10.0.0.7", "ip$10.0.0.7:1720/1");
    const auto plays = Plays([](CLinkThread& e) { e.PlayRingInSound(); });
    EXPECT_EQ(plays, c.play ? std::vector<std::string>{c.play} : std::vector<std::string>{});
  }

  sounds.RingInSoundFile = "ring.wav";
  h.engine().SetSoundSettings(sounds);
  EXPECT_EQ(Plays([](CLinkThread& e) { e.PlayRingInSound(); }),
            (std::vector<std::string>{"Usb_PlaySoundFile 50 headset #1 doc #1 ring.wav"}));
  sounds.EnableRingInSoundFile = 0;
  h.engine().SetSoundSettings(sounds);
  Enable(CSoundSignalCfg::RingIn, true);
  Enable(CSoundSignalCfg::Buzzer, true);
  EXPECT_TRUE(Plays([](CLinkThread& e) { e.PlayRingInSound(); }).empty());
}

// The unreachable signal waits for the end of the start-up and for the USB devices.
TEST_F(ToneSignals, UnreachableNeedsStartupAndDevices) {
  h.engine().SetSoundSettings(DefaultSoundSettings());
  for (const int startup : {0, 1}) {
    for (const int ready : {0, 1}) {
      SCOPED_TRACE(testing::Message() << startup << ready);
      const FlagGuard startupGuard(g_StartupComplete, startup);
      const FlagGuard readyGuard(g_UsbDevicesReady, ready);
      h.usb().log().clear();
      h.postRecord(BUTTON_DOWN_OTHER_REQUEST, Request("10.0.0.7"));
      h.sync();
      EXPECT_EQ(Sounded(h, Tone::Unreachable), startup && ready ? 1u : 0u);
    }
  }
}

// On an idle timer the busy signal plays six times, a period apart, and the timer stops at its sixth tick;
// a restart during the series plays nothing at once but counts the five repetitions afresh.
TEST_F(ToneSignals, BusySeriesOfSix) {
  h.sync();
  h.engine().StartBusySound();
  h.sync();
  EXPECT_EQ(Sounded(h, Tone::Busy), 1u);
  for (int tick = 1; tick <= 5; ++tick) {
    h.advance(999ms);
    EXPECT_EQ(Sounded(h, Tone::Busy), static_cast<std::size_t>(tick));
    h.advance(1ms);
    EXPECT_EQ(Sounded(h, Tone::Busy), static_cast<std::size_t>(tick + 1));
  }
  EXPECT_TRUE(h.engine().IsBusySoundRunning());
  h.advance(1000ms);
  EXPECT_FALSE(h.engine().IsBusySoundRunning());
  h.advance(5000ms);
  EXPECT_EQ(Sounded(h, Tone::Busy), 6u);

  h.usb().log().clear();
  h.engine().StartBusySound();
  h.advance(2000ms);
  EXPECT_EQ(Sounded(h, Tone::Busy), 3u);
  h.sync();
  h.engine().StartBusySound();
  h.sync();
  EXPECT_EQ(Sounded(h, Tone::Busy), 3u);
  h.advance(10000ms);
  EXPECT_EQ(Sounded(h, Tone::Busy), 8u);
  EXPECT_FALSE(h.engine().IsBusySoundRunning());
}

// The blocked signal repeats without limit until it is stopped (by a station coming up); a restart while it
// runs does not play at once.
TEST_F(ToneSignals, BlockedRepeatsUntilStopped) {
  h.post(START_SWITCH_BLOCKED_SOUND);
  h.sync();
  for (int i = 0; i < 21; ++i) h.advance(50ms);
  EXPECT_EQ(Sounded(h, Tone::Blocked), 22u);
  h.post(START_SWITCH_BLOCKED_SOUND);
  h.sync();
  EXPECT_EQ(Sounded(h, Tone::Blocked), 22u);

  NAME_STATE_MSG up{};
  h.postRecord(RADIOSTATION_UP, up);
  h.sync();
  EXPECT_FALSE(h.engine().IsSwitchBlockedSoundRunning());
  h.advance(1000ms);
  EXPECT_EQ(Sounded(h, Tone::Blocked), 22u);
}

// The operator's trial of a signal through the link queue: the busy signal starts its series, the others
// play once as their own operation does, the click and an unknown kind play nothing.
TEST_F(ToneSignals, TrialOfASignalByItsKind) {
  struct Case {
    std::uint32_t kind;
    const char* play;  // nullptr: nothing
  };
  const Case cases[] = {
      {CSoundSignalCfg::RingOut, "Usb_PlaySine 50 headset #1 doc #1 1000 425 0 0 0 0"},
      {CSoundSignalCfg::Held, "Usb_PlaySine 50 headset #1 doc #1 100 751 0 0 0 0"},
      {CSoundSignalCfg::Click, nullptr},
      {CSoundSignalCfg::Buzzer, nullptr},
      {42, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const auto plays = Plays([&](CLinkThread&) { h.postRecord(PLAY_SOUND_SIGNAL, c.kind); });
    if (c.play == nullptr) {
      EXPECT_TRUE(plays.empty());
    } else {
      EXPECT_EQ(plays, (std::vector<std::string>{c.play}));
    }
  }
  h.postRecord(PLAY_SOUND_SIGNAL, static_cast<std::uint32_t>(CSoundSignalCfg::Busy));
  h.sync();
  EXPECT_TRUE(h.engine().IsBusySoundRunning());
}

}  // namespace
}  // namespace engine::test
