// The radio stations dialog: working copies that survive station switches, "Ввести" writing the selected
// station only, the control channel in its stored form, a reserve station's devices locked, star aliases
// typed, a mode without a device refused, one station set refilled on each press, and more stations than the
// original's fixed table held.
#include "talk_dialog_fixture.h"

#include "ui/dialogs/dlg_radio_mode.h"
#include "ui/dialogs/dlg_radiostation_set.h"
#include "ui/dialogs/dlg_radiostations.h"
#include "ui/dialogs/owner_drawn_controls.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <fmt/format.h>

namespace ui::testing {
namespace {

/// Station 1 on channel 26 of "rc one" with headset 1; station 2 without settings; station 3 a reserve.
class RadiostationsTest : public TalkDialogFixture {
protected:
  RadiostationsTest() {
    AddStation("1", "Альфа");
    AddStation("2", "Бета");
    AddStation("3", "Гамма");
    store.setString(Section("1"), "Control", "26*rc one");
    store.setString(Section("1"), "Headset1", "hs1");
    store.setInteger(Section("1"), "ReciveMode", 0);
    store.setInteger(Section("3"), "Status", 2);
    devices.playing = {"hs1", "hs2"};
    devices.all = {"mic1"};
    devices.radioControl = {"rc two"};
    dialog.Create();
    dialog.Refresh();
  }

  void SelectStation(int index) {
    dialog.StationBox().setCurrentIndex(index);
    dialog.OnSelchangeStation();
  }
  /// Types `text` at the end of a box's edit field, as the operator does.
  static void Type(QComboBox& box, const QString& text) { QTest::keyClicks(box.lineEdit(), text); }
  static void Replace(QComboBox& box, const QString& text) {
    box.lineEdit()->selectAll();
    Type(box, text);
  }

  CDlgRadioMode radioMode{&mainWindow, services(), devices};
  CDlgRadiostations dialog{&mainWindow, services(), devices, &radioMode};
};

TEST_F(RadiostationsTest, EditsSurviveStationSwitchesAndApplyWritesOnlyTheSelected) {
  Replace(*dialog.Box(1156), "edited");
  EXPECT_TRUE(dialog.ApplyButton().isEnabled());
  SelectStation(1);
  EXPECT_FALSE(dialog.ApplyButton().isEnabled());
  Replace(*dialog.Box(1156), "hs2");
  SelectStation(0);
  EXPECT_EQ(dialog.Box(1156)->currentText(), "edited");

  SelectStation(1);
  dialog.OnApply();
  EXPECT_EQ(store.getString(Section("2"), "Headset1"), "hs2");
  EXPECT_EQ(store.getString(Section("1"), "Headset1"), "hs1");

  dialog.Refresh();
  EXPECT_EQ(dialog.Box(1156)->currentText(), "hs1");
}

TEST_F(RadiostationsTest, StoredControlShowsItsChannelAndDeviceEvenWhenNotAttached) {
  EXPECT_EQ(dialog.ControlChannel(), 6);
  EXPECT_TRUE(dialog.ControlChannelButton(6)->isChecked());
  EXPECT_EQ(dialog.ControlDeviceBox().currentText(), "rc one");
  for (int index : {8, 9}) EXPECT_FALSE(dialog.ControlChannelButton(index)->isEnabled()) << index;

  store.setString(Section("1"), "Control", "3*rc one");  // a channel without a button
  dialog.Refresh();
  EXPECT_EQ(dialog.ControlChannel(), -1);
}

// Picking a device alone leaves "Control"; a channel then writes "<channel>*<device>".
TEST_F(RadiostationsTest, ChannelButtonWritesTheControlInItsStoredForm) {
  SelectStation(1);
  QComboBox& control = dialog.ControlDeviceBox();
  control.setCurrentIndex(control.findText("rc two"));
  dialog.OnSelchangeControlDevice();
  EXPECT_EQ(dialog.Station(1).m_strControl, "");

  dialog.ControlChannelButton(7)->click();
  EXPECT_EQ(dialog.Station(1).m_strControl, "27*rc two");
  dialog.OnApply();
  EXPECT_EQ(store.getString(Section("2"), "Control"), "27*rc two");
}

// Each of the eight channel buttons writes its own channel, and the stored control shows that button again.
TEST_F(RadiostationsTest, EveryChannelButtonWritesItsChannelAndShowsItAgain) {
  const int channels[] = {11, 12, 13, 14, 15, 25, 26, 27};
  for (int index = 0; index < CDlgRadiostations::kUsableControlChannels; ++index) {
    SCOPED_TRACE(index);
    SelectStation(1);
    QComboBox& control = dialog.ControlDeviceBox();
    control.setCurrentIndex(control.findText("rc two"));
    dialog.OnSelchangeControlDevice();
    dialog.ControlChannelButton(index)->click();
    const std::string stored = fmt::format("{}*rc two", channels[index]);
    EXPECT_EQ(dialog.Station(1).m_strControl, stored);
    dialog.OnApply();
    EXPECT_EQ(store.getString(Section("2"), "Control"), stored);
    dialog.Refresh();
    SelectStation(1);
    EXPECT_EQ(dialog.ControlChannel(), index);
    EXPECT_TRUE(dialog.ControlChannelButton(index)->isChecked());
  }
}

TEST_F(RadiostationsTest, ReserveStationHasItsDevicesLockedButNotItsChannel) {
  SelectStation(2);
  for (int box : {1156, 1158, 1159, 1163}) EXPECT_FALSE(dialog.Box(box)->isEnabled()) << box;
  for (int mode : {1192, 1016, 1020}) EXPECT_FALSE(dialog.ModeButton(mode)->isEnabled()) << mode;
  EXPECT_TRUE(dialog.ControlChannelButton(0)->isEnabled());
  SelectStation(0);
  EXPECT_TRUE(dialog.Box(1156)->isEnabled());
}

// ",", "$" and "~" become "*" as they are typed; the caret stays where it was.
TEST_F(RadiostationsTest, StarAliasesBecomeStarsWhereTheyAreTyped) {
  for (QComboBox* box : {&dialog.ControlDeviceBox(), dialog.Box(1160)}) {
    box->lineEdit()->setText("ab");
    box->lineEdit()->setCursorPosition(1);
    for (const char alias : {',', '$', '~'}) {
      QTest::keyClick(box->lineEdit(), alias);
      EXPECT_EQ(box->lineEdit()->text().at(box->lineEdit()->cursorPosition() - 1), QChar('*'));
    }
    EXPECT_EQ(box->lineEdit()->text(), "a***b");
    EXPECT_EQ(box->lineEdit()->cursorPosition(), 4);
  }
  EXPECT_EQ(dialog.Station(0).m_strMicHeadset2, "a***b");
}

// "Сброс" empties the working copy only; Esc, the apply command, then stores it.
TEST_F(RadiostationsTest, ResetThenEscStoresAnEmptyStationWithDefaultModes) {
  dialog.OnReset();
  EXPECT_EQ(store.getString(Section("1"), "Headset1"), "hs1");
  EXPECT_EQ(dialog.ControlDeviceBox().currentText(), "");
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_EQ(store.getString(Section("1"), "Control"), "");
  EXPECT_EQ(store.getString(Section("1"), "Headset1"), "");
  EXPECT_EQ(store.getInteger(Section("1"), "ReciveMode", -9), 2);
  EXPECT_EQ(store.getInteger(Section("1"), "TransmitMode", -9), 2);
}

TEST_F(RadiostationsTest, ModeWithoutDeviceIsRefused) {
  dialog.ModeButton(1015)->click();  // the speaker box is empty
  EXPECT_EQ(dialog.ReceiveMode(), 0);
  EXPECT_TRUE(dialog.ModeButton(1192)->isChecked());
  EXPECT_EQ(dialog.Station(0).m_nReciveMode, 0);
}

// Saving the station the radio mode dialog shows makes it show the new settings at once.
TEST_F(RadiostationsTest, ApplyRedrawsTheRadioModeDialogOfThatStation) {
  radioMode.SetRadiostation("1");
  EXPECT_EQ(radioMode.IconOf(1186), 249);
  EXPECT_FALSE(radioMode.Button(1186)->isEnabled());
  Replace(*dialog.Box(1157), "unplugged");
  dialog.OnApply();
  EXPECT_TRUE(radioMode.Button(1186)->isEnabled());
  EXPECT_EQ(radioMode.IconOf(1186), 279);
}

// "Резервирование" opens the one station set again, its rows read afresh: no second window, no rows twice.
TEST_F(RadiostationsTest, ReservationShowsOneStationSetRefilledOnEachPress) {
  dialog.ReservationButton().click();
  store.setString(Section("1"), "Pair", "3");
  dialog.ReservationButton().click();

  std::vector<CDlgRadiostationSet*> sets;
  for (QDialog* window : mainWindow.findChildren<QDialog*>())
    if (auto* set = dynamic_cast<CDlgRadiostationSet*>(window)) sets.push_back(set);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_TRUE(sets[0]->isVisible());
  const CMyListCtrl& list = sets[0]->List();
  ASSERT_EQ(list.RowCount(), 2);
  EXPECT_EQ(list.ItemText(0, 0), "Альфа");
  EXPECT_EQ(list.ItemText(0, 1), "Гамма");
  EXPECT_EQ(list.ItemText(1, 0), "Бета");
}

TEST_F(RadiostationsTest, MoreStationsThanTheOldTableAreAllEditable) {
  for (int i = 0; i < 130; ++i) AddStation(fmt::format("s{}", i), fmt::format("Станция {}", i));
  dialog.Refresh();
  ASSERT_EQ(dialog.StationBox().count(), 133);
  SelectStation(132);
  Replace(*dialog.Box(1158), "hs2");
  dialog.OnApply();
  EXPECT_EQ(store.getString(Section("s129"), "Speaker"), "hs2");
}

}  // namespace
}  // namespace ui::testing
