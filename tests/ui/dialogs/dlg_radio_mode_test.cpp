// The radio and intercom mode dialogs: icons for configured, missing and unset devices, a press accepted
// (saved and posted, for the pair too) or refused (selection back, nothing saved or posted).
#include "talk_dialog_fixture.h"

#include "foundation/message_codes.h"
#include "ui/dialogs/dlg_radio_mode.h"

#include <QAbstractButton>
#include <QImage>

namespace ui::testing {
namespace {

using foundation::KEY_CLICK_SOUND;

/// Station 7 listens on headset 1 ("hs1") and transmits on the headset 1 microphone ("mic1"); its headset
/// 2 ("hs2") is configured, its speaker is not.
class RadioModeTest : public TalkDialogFixture {
protected:
  RadioModeTest() {
    AddStation("7", "Река");
    AddStation("8", "Река резерв");
    const std::string s = Section("7");
    store.setString(s, "Control", "25*rc");
    store.setString(s, "Headset1", "hs1");
    store.setString(s, "Headset2", "hs2");
    store.setString(s, "MicHeadset1", "mic1");
    store.setInteger(s, "ReciveMode", 0);
    store.setInteger(s, "TransmitMode", 0);
    devices.playing = {"hs1"};
    devices.all = {"hs1", "mic1"};
    dialog.Create();
  }

  /// What was posted besides the key clicks.
  std::vector<PostedRecord> requests() {
    std::vector<PostedRecord> records;
    for (const PostedRecord& record : posted())
      if (record.code != KEY_CLICK_SOUND) records.push_back(record);
    return records;
  }

  CDlgRadioMode dialog{&mainWindow, services(), devices};
};

TEST_F(RadioModeTest, TitleNamesNoStationBeforeOneIsSet) {
  dialog.Show(true);
  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(CDlgRadioMode::kNoStationTitle));
  dialog.SetRadiostation("7");
  dialog.Show(true);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Река"));
}

// Attached: normal icon; configured but unplugged: the missing icon, still enabled; unset: disabled.
TEST_F(RadioModeTest, IconsTellAttachedMissingAndUnsetDevices) {
  dialog.SetRadiostation("7");
  struct Case {
    int control;
    int icon;
    bool enabled;
  };
  for (const Case& c : {Case{1185, 248, true}, Case{1186, 279, true}, Case{1187, 199, false},
                        Case{1016, 248, true}, Case{1189, 254, false}}) {
    EXPECT_EQ(dialog.IconOf(c.control), c.icon) << c.control;
    EXPECT_EQ(dialog.Button(c.control)->isEnabled(), c.enabled) << c.control;
  }
  EXPECT_TRUE(dialog.Button(1185)->isChecked());
}

/// How many clearly red pixels the button shows as drawn.
int RedPixels(QAbstractButton& button) {
  const QImage image = button.grab().toImage();
  int red = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      red += c.red() > 200 && c.green() < 80 && c.blue() < 80 ? 1 : 0;
    }
  return red;
}

// As the operator sees them: the unplugged headset is crossed out in red, the attached one is not.
TEST_F(RadioModeTest, UnpluggedDeviceIsDrawnCrossedOut) {
  dialog.SetRadiostation("7");
  dialog.Show(true);
  EXPECT_GT(RedPixels(*dialog.Button(1186)), 20);
  EXPECT_EQ(RedPixels(*dialog.Button(1185)), 0);
}

TEST_F(RadioModeTest, UnattachedDeviceIsRefusedAndNothingIsPosted) {
  dialog.SetRadiostation("7");
  posted();
  dialog.Button(1186)->click();
  EXPECT_EQ(dialog.ReceiveMode(), 0);
  EXPECT_TRUE(dialog.Button(1185)->isChecked());
  EXPECT_FALSE(dialog.Button(1186)->isChecked());
  EXPECT_EQ(store.getInteger(Section("7"), "ReciveMode", -9), 0);
  EXPECT_TRUE(requests().empty());
}

// Accepted, listening or speaking: saved and posted; with a pair, the pair gets the devices and modes on its
// own control channel, and its post follows the station's.
TEST_F(RadioModeTest, AcceptedPressIsSavedAndPostedForTheStationAndItsPair) {
  struct Case {
    bool paired;
    int control;
    std::uint32_t code;
    const char* modeKey;
    const char* deviceKey;
    const char* device;
  };
  store.setString(Section("7"), "MicHeadset2", "mic2");
  devices.all = {"hs1", "mic1", "mic2"};
  devices.playing = {"hs1", "hs2"};
  for (const Case& c : {Case{false, 1186, foundation::SET_RECEIVE_DEVICE, "ReciveMode", "Headset2", "hs2"},
                        Case{true, 1186, foundation::SET_RECEIVE_DEVICE, "ReciveMode", "Headset2", "hs2"},
                        Case{false, 1188, foundation::SET_TRANSMIT_DEVICE, "TransmitMode", "MicHeadset2", "mic2"},
                        Case{true, 1188, foundation::SET_TRANSMIT_DEVICE, "TransmitMode", "MicHeadset2", "mic2"}}) {
    SCOPED_TRACE(::testing::Message() << c.control << (c.paired ? " paired" : " unpaired"));
    for (const char* station : {"7", "8"}) {
      store.setInteger(Section(station), "ReciveMode", 0);
      store.setInteger(Section(station), "TransmitMode", 0);
    }
    store.setString(Section("7"), "Pair", c.paired ? "8" : "");
    store.setString(Section("8"), "Control", "26*rc");
    dialog.SetRadiostation("7");
    posted();

    dialog.Button(c.control)->click();

    EXPECT_EQ(c.code == foundation::SET_RECEIVE_DEVICE ? dialog.ReceiveMode() : dialog.TransmitMode(), 1);
    EXPECT_EQ(store.getInteger(Section("7"), c.modeKey, -9), 1);
    const std::vector<PostedRecord> records = requests();
    ASSERT_EQ(records.size(), c.paired ? 2u : 1u);
    EXPECT_EQ(records[0].code, c.code);
    EXPECT_EQ(records[0].text, "7");
    EXPECT_EQ(records[0].size, 2u);
    if (!c.paired) continue;
    EXPECT_EQ(records[1].code, c.code);
    EXPECT_EQ(records[1].text, "8");
    EXPECT_EQ(store.getInteger(Section("8"), c.modeKey, -9), 1);
    EXPECT_EQ(store.getString(Section("8"), c.deviceKey), c.device);
    EXPECT_EQ(store.getString(Section("8"), "Control"), "26*rc");
  }
}

// A press writes the station's record whole; what the web pages stored while the dialog stood open stays.
TEST_F(RadioModeTest, APressKeepsTheDevicesStoredWhileTheDialogStoodOpen) {
  devices.playing = {"hs1", "hs2"};
  dialog.SetRadiostation("7");
  store.setString(Section("7"), "MicHeadset1", "mic-desk");
  store.setString(Section("7"), "Speaker", "spk");
  dialog.Button(1186)->click();
  EXPECT_EQ(store.getInteger(Section("7"), "ReciveMode", -9), 1);
  EXPECT_EQ(store.getString(Section("7"), "MicHeadset1"), "mic-desk");
  EXPECT_EQ(store.getString(Section("7"), "Speaker"), "spk");
}

// The event of a device set elsewhere: the dialog shows the mode stored now.
TEST_F(RadioModeTest, DeviceSetEventShowsTheStoredMode) {
  dialog.SetRadiostation("7");
  store.setInteger(Section("7"), "TransmitMode", -1);
  store.setInteger(Section("7"), "ReciveMode", 1);
  dialog.UpdateDeviceButtons("7");
  EXPECT_EQ(dialog.ReceiveMode(), 1);
  EXPECT_TRUE(dialog.Button(1186)->isChecked());
  EXPECT_FALSE(dialog.Button(1016)->isChecked());
}

// The intercom dialog's posts carry the empty text: one byte.
TEST_F(RadioModeTest, IntercomPressPostsTheEmptyText) {
  store.setString("InternalCommunicationControl", "Headset1", "hs1");
  store.setString("InternalCommunicationControl", "Telephone", "handset");
  store.setInteger("InternalCommunicationControl", "ReciveMode", 0);
  devices.playing = {"hs1", "handset"};
  CDlgInternalMode intercom(&mainWindow, services(), devices);
  intercom.Create();
  intercom.UpdateDeviceButtons();
  posted();

  intercom.Button(1192)->click();

  EXPECT_EQ(intercom.ReceiveMode(), 3);
  EXPECT_EQ(store.getInteger("InternalCommunicationControl", "ReciveMode", -9), 3);
  const std::vector<PostedRecord> records = requests();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].code, foundation::INTERNAL_RECEIVE_MODE_CHANGED);
  EXPECT_EQ(records[0].size, 1u);
}

}  // namespace
}  // namespace ui::testing
