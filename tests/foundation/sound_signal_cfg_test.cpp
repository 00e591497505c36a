/*
 * Checks how a sound-signal kind number selects its four key names, which values are read while
 * those keys are missing, and that later writes to the store are seen. The fixture puts a fresh,
 * empty ConfigStore behind the settings readers for each test. A CSoundSignalCfg is built from the
 * kind alone and finds its values through that installed store, in the section SoundsParameters.
 * The store must therefore be installed before a value is read.
 */
#include "foundation/sound_signal_cfg.h"

#include "platform/config_store.h"

#include <gtest/gtest.h>

namespace foundation {
namespace {

class SoundSignalCfgTest : public ::testing::Test {
protected:
  // The readers reach the store through a process-wide pointer to this member. TearDown clears it
  // because the store dies with the fixture object, and a pointer left behind would dangle.
  void SetUp() override { platform::setSettingsStore(&store); }
  void TearDown() override { platform::setSettingsStore(nullptr); }
  platform::ConfigStore store;
};

// The key names of every kind, spelled as the stored settings have them.
TEST_F(SoundSignalCfgTest, KeyNamesOfTheElevenKinds) {
  struct Case {
    std::uint32_t kind;
    const char *enable, *volume, *file, *period;
  };
  // These names are the format of saved settings, so the irregular ones must stay: kind 8 is
  // spelled "Ureacheble", and kind 5 alone has "File" in its period key. Building the names from
  // one pattern would lose saved values.
  const Case cases[] = {
      {1, "EnableRingOutSoundFile", "VolumeRingOutSoundFile", "RingOutSoundFile", "RingOutSoundPeriod"},
      {2, "EnableBusySoundFile", "VolumeBusySoundFile", "BusySoundFile", "BusySoundPeriod"},
      {3, "EnableClickSoundFile", "VolumeClickSoundFile", "ClickSoundFile", "ClickSoundPeriod"},
      {4, "EnableErrorSoundFile", "VolumeErrorSoundFile", "ErrorSoundFile", "ErrorSoundPeriod"},
      {5, "EnableBlockedSoundFile", "VolumeBlockedSoundFile", "BlockedSoundFile", "BlockedSoundFilePeriod"},
      {6, "EnableRingInSoundFile", "VolumeRingInSoundFile", "RingInSoundFile", "RingInSoundPeriod"},
      {7, "EnableOverloadSoundFile", "VolumeOverloadSoundFile", "OverloadSoundFile", "OverloadSoundPeriod"},
      {8, "EnableUreachebleSoundFile", "VolumeUreachebleSoundFile", "UreachebleSoundFile", "UreachebleSoundPeriod"},
      {9, "EnableUrgentCallSoundFile", "VolumeUrgentCallSoundFile", "UrgentCallSoundFile", "UrgentCallSoundPeriod"},
      {10, "EnableHeldSoundFile", "VolumeHeldSoundFile", "HeldSoundFile", "HeldSoundPeriod"},
      {11, "EnableBuzzerSoundFile", "VolumeBuzzerSoundFile", "BuzzerSoundFile", "BuzzerSoundPeriod"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const CSoundSignalCfg cfg(c.kind);
    EXPECT_EQ(cfg.GetEnableKey(), c.enable);
    EXPECT_EQ(cfg.GetVolumeKey(), c.volume);
    EXPECT_EQ(cfg.GetFileKey(), c.file);
    EXPECT_EQ(cfg.GetPeriodKey(), c.period);
  }
}

TEST_F(SoundSignalCfgTest, DefaultsWithoutKeys) {
  // 0 and 12 lie just outside the kinds 1 to 11. They read the same defaults as a known kind whose
  // keys are missing: enabled, volume 50, no file, period 1000.
  for (std::uint32_t kind : {0u, 1u, 5u, 11u, 12u}) {
    SCOPED_TRACE(kind);
    const CSoundSignalCfg cfg(kind);
    EXPECT_TRUE(cfg.IsEnabled());
    EXPECT_EQ(cfg.GetVolume(), 50);
    EXPECT_FALSE(cfg.HasSoundFile());
    EXPECT_EQ(cfg.GetSoundFile(), "");
    EXPECT_EQ(cfg.GetPeriod(), 1000);
  }
  // An unknown kind has an empty key name, not that of a neighbouring kind.
  EXPECT_EQ(CSoundSignalCfg(12).GetEnableKey(), "");
}

// Every read goes to the store, so a value written after the object was made is seen.
TEST_F(SoundSignalCfgTest, ReadsTheStoreAtEachCall) {
  const CSoundSignalCfg blocked(CSoundSignalCfg::Blocked);
  // This name follows the pattern of the other kinds but is not the key that kind 5 reads. The 70
  // is ignored and the period stays at 1000 until BlockedSoundFilePeriod is set to 50.
  store.setString("SoundsParameters", "BlockedSoundPeriod", "70");
  EXPECT_EQ(blocked.GetPeriod(), 1000);
  store.setInteger("SoundsParameters", "BlockedSoundFilePeriod", 50);
  store.setBoolean("SoundsParameters", "EnableBlockedSoundFile", false);
  store.setInteger("SoundsParameters", "VolumeBlockedSoundFile", 80);
  store.setString("SoundsParameters", "BlockedSoundFile", "blocked.wav");
  EXPECT_EQ(blocked.GetPeriod(), 50);
  EXPECT_FALSE(blocked.IsEnabled());
  EXPECT_EQ(blocked.GetVolume(), 80);
  EXPECT_TRUE(blocked.HasSoundFile());
  EXPECT_EQ(blocked.GetSoundFile(), "blocked.wav");

  // The key still exists here, so HasSoundFile depends on the text being non-empty and not on the
  // key being present.
  store.setString("SoundsParameters", "BlockedSoundFile", "");
  EXPECT_FALSE(blocked.HasSoundFile());
}

}  // namespace
}  // namespace foundation
