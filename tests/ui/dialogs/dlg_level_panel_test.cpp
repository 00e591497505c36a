// The output and input level dialogs: the panel laid out for the devices attached, the stored level
// shown and applied to every device, a step stored at once, a refused level storing nothing.
#include "dialog_fixture.h"
#include "fake_sound_host.h"
#include "ui/window/label_check.h"

#include "foundation/globals.h"
#include "ui/dialogs/dlg_record_level.h"
#include "ui/dialogs/dlg_volume.h"

#include <QImage>
#include <QProgressBar>
#include <QPushButton>

#include <map>
#include <ostream>
#include <memory>

namespace ui::testing {
namespace {

class LevelDialogs : public DialogFixture {
protected:
  LevelDialogs() { platform::setSettingsStore(&store); }
  ~LevelDialogs() override {
    foundation::g_SetupMode = 0;
    platform::setSettingsStore(nullptr);
  }

  CDlgVolume& outputDialog() {
    output = std::make_unique<CDlgVolume>(&mainWindow, services(), host);
    output->Create();
    return *output;
  }
  static int shownDeviceButtons(CDlgLevelPanel& dialog) {
    int shown = 0;
    for (int k = 0; k < 16; ++k) shown += dialog.DeviceButton(k).isHidden() ? 0 : 1;
    return shown;
  }

  FakeSoundHost host;
  std::unique_ptr<CDlgVolume> output;
};

TEST_F(LevelDialogs, NoDeviceShowsOnlyClose) {
  CDlgVolume& dialog = outputDialog();
  dialog.Show(true);
  EXPECT_EQ(dialog.size(), QSize(63, 53));
  EXPECT_TRUE(dialog.LevelBar().isHidden());
  EXPECT_EQ(shownDeviceButtons(dialog), 0);
  for (int j = 0; j < 3; ++j) EXPECT_TRUE(dialog.ColumnButton(j).isHidden()) << j;
  EXPECT_FALSE(dialog.ColumnButton(3).isHidden());
  EXPECT_EQ(dialog.ColumnButton(3).geometry(), QRect(3, 3, 57, 47));
}

// Five play devices: two columns, the bar at x = 210; the window as the panel needs it, drawn with the
// chosen device pressed. Every device got its stored gain (1.0 without a key).
TEST_F(LevelDialogs, FiveDevicesTwoColumnsEachWithItsStoredGain) {
  host.players = {"headset #1", "headset #2", "handset #1", "speaker #1", "speaker #2"};
  store.setReal("SpeechDevicesParameters", "speaker #2 :output", 0.6);
  CDlgVolume& dialog = outputDialog();
  dialog.Show(true);
  EXPECT_EQ(dialog.size(), QSize(318, 215));
  EXPECT_EQ(dialog.LevelBar().geometry(), QRect(210, 3, 40, 206));
  EXPECT_EQ(shownDeviceButtons(dialog), 5);
  EXPECT_EQ(dialog.DeviceButton(4).geometry(), QRect(107, 4, 100, 49));
  EXPECT_EQ(dialog.DeviceButton(4).text(), QStringLiteral("speaker #2"));
  EXPECT_EQ(host.outputGains.size(), 5u);
  EXPECT_DOUBLE_EQ(host.outputGains["speaker #2"], 0.6);
  EXPECT_DOUBLE_EQ(host.outputGains["headset #1"], 1.0);
  EXPECT_TRUE(dialog.DeviceButton(0).isChecked());
  EXPECT_EQ(dialog.LevelPosition(), 50);
  const QImage picture = dialog.grab().toImage();
  EXPECT_EQ(picture.size(), QSize(318, 215));
}

// Stored 0.1 shows 5; down stores 0.2 and applies it; up from 100 stays at 2.0. A refused gain rebuilds
// the dialog and stores nothing, except in set-up mode, where every device accepts.
TEST_F(LevelDialogs, GainRoundTripAndRefusal) {
  host.players = {"headset #1"};
  store.setReal("SpeechDevicesParameters", "headset #1 :output", 0.1);
  CDlgVolume& dialog = outputDialog();
  EXPECT_EQ(dialog.LevelPosition(), 5);
  dialog.OnLevelDown();
  EXPECT_EQ(dialog.LevelPosition(), 10);
  EXPECT_DOUBLE_EQ(store.getReal("SpeechDevicesParameters", "headset #1 :output"), 0.2);
  EXPECT_DOUBLE_EQ(host.outputGains["headset #1"], 0.2);
  for (int i = 0; i < 10; ++i) dialog.OnLevelUp();
  EXPECT_EQ(dialog.LevelPosition(), 100);
  EXPECT_DOUBLE_EQ(store.getReal("SpeechDevicesParameters", "headset #1 :output"), 2.0);

  // The device's sound thread is gone, and with it the device.
  host.refused.insert("headset #1");
  host.players.clear();
  dialog.OnLevelDown();
  EXPECT_DOUBLE_EQ(store.getReal("SpeechDevicesParameters", "headset #1 :output"), 2.0);
  EXPECT_EQ(shownDeviceButtons(dialog), 0) << "rebuilt from the devices attached now";

  host.players = {"headset #1"};
  foundation::g_SetupMode = 1;
  dialog.Refresh();
  dialog.OnLevelDown();
  EXPECT_DOUBLE_EQ(store.getReal("SpeechDevicesParameters", "headset #1 :output"), 1.8);
}

// The refused and set-up-mode branches, the same in both dialogs: each keeps its level where its own
// setting says and sends it through its own gain.
struct LevelDialogCase {
  const char* name;
  std::unique_ptr<CDlgLevelPanel> (*make)(QWidget* mainWindow, DialogServices services, SoundDialogHost& host);
  const char* key;
  std::map<std::string, double> FakeSoundHost::*gains;
};

void PrintTo(const LevelDialogCase& c, std::ostream* out) { *out << c.name; }

class LevelDialogTable : public LevelDialogs, public ::testing::WithParamInterface<LevelDialogCase> {
protected:
  CDlgLevelPanel& dialog() {
    panel = GetParam().make(&mainWindow, services(), host);
    panel->Create();
    return *panel;
  }
  double stored() const { return store.getReal("SpeechDevicesParameters", GetParam().key); }
  double sent() { return (host.*GetParam().gains)["headset #1"]; }

  std::unique_ptr<CDlgLevelPanel> panel;
};

TEST_P(LevelDialogTable, ARefusedLevelStoresNothingAndRebuildsExceptInSetUpMode) {
  host.players = host.all = {"headset #1"};
  store.setReal("SpeechDevicesParameters", GetParam().key, 0.4);
  CDlgLevelPanel& panel = dialog();
  EXPECT_EQ(panel.LevelPosition(), 20);
  EXPECT_DOUBLE_EQ(sent(), 0.4);

  // The device refuses, and its sound thread has taken it away: nothing stored, the panel rebuilt.
  host.refused.insert("headset #1");
  host.players.clear();
  host.all.clear();
  panel.OnLevelUp();
  EXPECT_DOUBLE_EQ(stored(), 0.4);
  EXPECT_DOUBLE_EQ(sent(), 0.4);
  EXPECT_TRUE(panel.Devices().empty()) << "rebuilt from the devices attached now";

  // Still refusing, but in set-up mode: the bar (left at 30 by the refused step) shows the stored level
  // again, and a step is stored.
  host.players = host.all = {"headset #1"};
  foundation::g_SetupMode = 1;
  panel.Refresh();
  EXPECT_EQ(panel.LevelPosition(), 20);
  panel.OnLevelUp();
  EXPECT_DOUBLE_EQ(stored(), 0.6);
  EXPECT_DOUBLE_EQ(sent(), 0.4) << "the device itself took nothing";

  // Out of set-up mode the refused device leaves the bar where it stands.
  foundation::g_SetupMode = 0;
  panel.OnLevelUp();
  EXPECT_EQ(panel.LevelPosition(), 40);
  EXPECT_DOUBLE_EQ(stored(), 0.6);
}

TEST_P(LevelDialogTable, EveryTextShowsWhole) {
  host.players = host.all = {"headset #1", "line interface #12", "speaker #2"};
  CDlgLevelPanel& panel = dialog();
  panel.Show(true);
  EXPECT_EQ(TextsNotWhole(panel), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    BothDialogs, LevelDialogTable,
    ::testing::Values(
        LevelDialogCase{"Output",
                        [](QWidget* w, DialogServices s, SoundDialogHost& h) -> std::unique_ptr<CDlgLevelPanel> {
                          return std::make_unique<CDlgVolume>(w, std::move(s), h);
                        },
                        "headset #1 :output", &FakeSoundHost::outputGains},
        LevelDialogCase{"Input",
                        [](QWidget* w, DialogServices s, SoundDialogHost& h) -> std::unique_ptr<CDlgLevelPanel> {
                          return std::make_unique<CDlgRecordLevel>(w, std::move(s), h);
                        },
                        "headset #1 :input", &FakeSoundHost::inputGains}),
    [](const ::testing::TestParamInfo<LevelDialogCase>& info) { return std::string(info.param.name); });

TEST_F(LevelDialogs, TheChosenDeviceUnpluggedGivesWayToTheFirst) {
  host.players = {"headset #1", "headset #2"};
  store.setReal("SpeechDevicesParameters", "headset #1 :output", 0.4);
  store.setReal("SpeechDevicesParameters", "headset #2 :output", 1.2);
  CDlgVolume& dialog = outputDialog();
  dialog.OnDeviceButton(1);
  EXPECT_EQ(dialog.CurrentDevice(), "headset #2");
  EXPECT_EQ(dialog.LevelPosition(), 60);
  EXPECT_FALSE(dialog.DeviceButton(0).isChecked());

  dialog.Refresh();
  EXPECT_TRUE(dialog.DeviceButton(1).isChecked()) << "kept while attached";
  host.players = {"headset #1"};
  dialog.Refresh();
  EXPECT_EQ(dialog.CurrentDevice(), "headset #1");
  EXPECT_EQ(dialog.LevelPosition(), 20);
}

// A device change refreshes the dialog whether it is shown or not; only a shown one restarts its time-out,
// whose end stops what plays on the default device.
TEST_F(LevelDialogs, ARefreshRestartsTheTimeOutOnlyWhileShown) {
  store.setInteger("EndPointParameters", "CloseWindowTimeOut", 5);
  CDlgVolume& dialog = outputDialog();
  dialog.Refresh();
  EXPECT_FALSE(dialog.IsVisibleTimerRunning());
  advance(std::chrono::seconds(6));
  EXPECT_EQ(stoppedPlaying, 0);
  dialog.Show(true);
  advance(std::chrono::seconds(3));
  dialog.Refresh();
  EXPECT_TRUE(dialog.IsVisibleTimerRunning());
  advance(std::chrono::seconds(3));
  EXPECT_TRUE(dialog.IsShown()) << "the refresh restarted the time-out";
}

TEST_F(LevelDialogs, TestPlaysTheRingBackFileOnTheChosenDevice) {
  host.players = {"headset #1"};
  CDlgVolume& dialog = outputDialog();
  dialog.OnTest();
  EXPECT_TRUE(host.log.empty()) << "no file: nothing played";
  store.setString("SoundsParameters", "RingOutSoundFile", "/sounds/ring.wav");
  store.setInteger("SoundsParameters", "VolumeRingOutSoundFile", 70);
  dialog.OnTest();
  EXPECT_EQ(host.log, (std::vector<std::string>{"file 70 headset #1 /sounds/ring.wav"}));
}

// The input levels: a line interface keeps its level among the channels; self-listening keeps only its
// own state.
TEST_F(LevelDialogs, InputLevelsBySectionAndSelfListening) {
  host.all = {"headset #1", "line interface #1"};
  store.setReal("ChannelParameters", "line interface #1 :input", 1.5);
  CDlgRecordLevel dialog(&mainWindow, services(), host);
  dialog.Create();
  EXPECT_DOUBLE_EQ(host.inputGains["line interface #1"], 1.5);
  dialog.OnDeviceButton(1);
  EXPECT_EQ(dialog.LevelPosition(), 75);
  dialog.OnLevelUp();
  EXPECT_DOUBLE_EQ(store.getReal("ChannelParameters", "line interface #1 :input"), 1.7);
  EXPECT_FALSE(store.hasKey("SpeechDevicesParameters", "line interface #1 :input"));
  dialog.OnDeviceButton(0);
  dialog.OnLevelDown();
  EXPECT_DOUBLE_EQ(store.getReal("SpeechDevicesParameters", "headset #1 :input"), 0.8);

  const auto keys = store.keys("SpeechDevicesParameters");
  dialog.ColumnButton(0).click();
  EXPECT_TRUE(dialog.IsSelfListening());
  EXPECT_EQ(dialog.LevelPosition(), 40);
  EXPECT_EQ(store.keys("SpeechDevicesParameters"), keys);
}

}  // namespace
}  // namespace ui::testing
