// The intercom dialog: a working copy that "Ввести " writes and the intercom mode dialog then shows, a
// refresh that drops unsaved edits, and a telephone mode refused while its box is empty.
#include "talk_dialog_fixture.h"

#include "ui/dialogs/dlg_internal.h"
#include "ui/dialogs/dlg_radio_mode.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace ui::testing {
namespace {

constexpr const char* kIntercom = "InternalCommunicationControl";

class InternalTest : public TalkDialogFixture {
protected:
  InternalTest() {
    store.setString(kIntercom, "Headset1", "hs1");
    store.setString(kIntercom, "MicHeadset1", "mic1");
    store.setInteger(kIntercom, "ReciveMode", 0);
    store.setInteger(kIntercom, "TransmitMode", 0);
    devices.playing = {"hs1", "handset"};
    devices.all = {"mic1"};
    internalMode.Create();
    dialog.Create();
    dialog.Refresh();
  }

  CDlgInternalMode internalMode{&mainWindow, services(), devices};
  CDlgInternal dialog{&mainWindow, services(), devices, &internalMode};
};

TEST_F(InternalTest, TelephoneModeIsRefusedWhileItsBoxIsEmpty) {
  dialog.ModeButton(1022)->click();
  EXPECT_EQ(dialog.ReceiveMode(), 0);
  EXPECT_TRUE(dialog.ModeButton(1192)->isChecked());
  EXPECT_FALSE(dialog.ApplyButton().isEnabled());
}

// A device and mode chosen and saved show on the intercom mode dialog at once; closing without saving and
// opening again shows the stored settings.
TEST_F(InternalTest, SavedChoiceShowsOnTheModeDialogAndUnsavedEditsAreDropped) {
  QComboBox& telephone = *dialog.Box(1167);
  telephone.setCurrentIndex(telephone.findText("handset"));
  dialog.OnSelchangeDevice(1167);
  dialog.ModeButton(1022)->click();
  EXPECT_EQ(dialog.Intercom().m_nReciveMode, 3);
  dialog.OnApply();
  EXPECT_EQ(store.getString(kIntercom, "Telephone"), "handset");
  EXPECT_EQ(store.getInteger(kIntercom, "ReciveMode", -9), 3);
  EXPECT_TRUE(internalMode.Button(1192)->isEnabled());
  EXPECT_TRUE(internalMode.Button(1192)->isChecked());

  QTest::keyClicks(dialog.Box(1160)->lineEdit(), "unsaved");
  dialog.Refresh();
  EXPECT_EQ(dialog.Box(1160)->currentText(), "");
  EXPECT_EQ(dialog.Intercom().m_strMicHeadset2, "");
}

TEST_F(InternalTest, OpeningTheHeadsetMicrophoneListEnablesApply) {
  dialog.OnDropdownDevice(1160);
  EXPECT_FALSE(dialog.ApplyButton().isEnabled());
  dialog.OnDropdownDevice(1159);
  EXPECT_TRUE(dialog.ApplyButton().isEnabled());
}

}  // namespace
}  // namespace ui::testing
