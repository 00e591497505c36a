// The sound signals dialog: each signal switched, its volume stepped and stored, and tried; closing stops
// what plays on the default device and leaves what the web page set since as the page set it.
#include "dialog_fixture.h"
#include "fake_sound_host.h"
#include "ui/window/label_check.h"

#include "foundation/message_codes.h"
#include "ui/dialogs/dlg_sounds_options.h"
#include "ui/dialogs/owner_drawn_controls.h"

#include <QProgressBar>
#include <QPushButton>

namespace ui::testing {
namespace {

class SoundsOptions : public DialogFixture {
protected:
  SoundsOptions() {
    platform::setSettingsStore(&store);
    dialog.Create();
    posted();
  }
  ~SoundsOptions() override { platform::setSettingsStore(nullptr); }

  FakeSoundHost host;
  CSoundsOptionsDlg dialog{&mainWindow, services(), host};
};

TEST_F(SoundsOptions, AFreshConfigurationShowsEverySignalOnAtFifty) {
  ASSERT_EQ(dialog.SignalList().count(), 11);
  EXPECT_EQ(dialog.SignalList().itemText(0), QStringLiteral("КПВ"));
  EXPECT_EQ(dialog.SignalList().itemText(10), QStringLiteral("Зуммер"));
  for (int signal = 1; signal <= 11; ++signal) {
    dialog.SelectSignal(signal);
    EXPECT_TRUE(dialog.EnableButton().isChecked()) << signal;
    EXPECT_EQ(dialog.VolumeBar().value(), 50) << signal;
  }
}

// Switching the busy signal off writes its key and the link thread's flag; its volume steps by the
// level rule and is stored at once.
TEST_F(SoundsOptions, TheSwitchAndTheVolumeAreStoredAtOnce) {
  dialog.SelectSignal(2);
  dialog.EnableButton().click();
  EXPECT_FALSE(store.getBoolean("SoundsParameters", "EnableBusySoundFile", true));
  EXPECT_FALSE(host.enabledSignals.at(2));

  store.setInteger("SoundsParameters", "VolumeBusySoundFile", 15);
  dialog.SelectSignal(1);
  dialog.SignalList().setCurrentIndex(1);
  dialog.OnSignalSelected();
  EXPECT_FALSE(dialog.EnableButton().isChecked());
  EXPECT_EQ(dialog.VolumeBar().value(), 15);
  dialog.OnVolumeDown();
  EXPECT_EQ(store.getInteger("SoundsParameters", "VolumeBusySoundFile"), 5);
  dialog.OnVolumeDown();
  EXPECT_EQ(store.getInteger("SoundsParameters", "VolumeBusySoundFile"), 10);
  dialog.EnableButton().click();
  EXPECT_TRUE(store.getBoolean("SoundsParameters", "EnableBusySoundFile", false));
  EXPECT_TRUE(host.enabledSignals.at(2));
}

// "Проиграть" asks the link thread for the busy signal; the buzzer is the dialog's own tone on the default
// device; "Закрыть" stops the default device.
TEST_F(SoundsOptions, TryingSignalsAndClosing) {
  dialog.Show(true);
  dialog.SelectSignal(2);
  dialog.OnPlay();
  const auto records = posted();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].code, foundation::KEY_CLICK_SOUND);
  EXPECT_EQ(records[1].code, foundation::PLAY_SOUND_SIGNAL);
  EXPECT_EQ(records[1].size, 4u);

  dialog.SelectSignal(11);
  dialog.OnPlay();
  EXPECT_EQ(host.log, (std::vector<std::string>{"sine 50 speaker #1 1000 510 560"}));

  dialog.OnClose();
  EXPECT_EQ(host.log.back(), "stop speaker #1");
  EXPECT_FALSE(dialog.IsShown());
}

// The dialog read every signal when it was made. The page then switches the busy signal off, and a fresh
// configuration has no key click; the operator steps the busy volume and switches the ring-back signal,
// then closes: only those two settings are written, the page's switch and the missing click stay.
TEST_F(SoundsOptions, ClosingKeepsWhatThePageSetSinceTheDialogRead) {
  store.setBoolean("SoundsParameters", "EnableBusySoundFile", false);
  dialog.Show(true);
  dialog.SelectSignal(1);
  dialog.EnableButton().click();
  dialog.SelectSignal(2);
  dialog.OnVolumeUp();
  dialog.OnClose();
  EXPECT_FALSE(store.getBoolean("SoundsParameters", "EnableBusySoundFile", true));
  EXPECT_EQ(store.getInteger("SoundsParameters", "VolumeBusySoundFile"), 60);
  EXPECT_FALSE(store.getBoolean("SoundsParameters", "EnableRingOutSoundFile", true));
  EXPECT_FALSE(store.hasKey("SoundsParameters", "EnableClickSoundFile"));
  EXPECT_EQ(host.enabledSignals.count(2), 0u) << "the busy signal's flag is the page's";
  EXPECT_FALSE(host.enabledSignals.at(1));
}

TEST_F(SoundsOptions, EveryTextShowsWhole) {
  dialog.SelectSignal(7);  // the longest name
  dialog.Show(true);
  EXPECT_EQ(TextsNotWhole(dialog), std::vector<std::string>{});
}

}  // namespace
}  // namespace ui::testing
