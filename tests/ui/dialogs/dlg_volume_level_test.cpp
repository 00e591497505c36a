// The volume dialog of a call button: the intercom's receive device, a station's receive device, or the
// station's own receive volume sent to its radio-control device; and the main window's volume request.
#include "dialog_fixture.h"
#include "fake_sound_host.h"
#include "page_dialogs_links.h"
#include "ui/window/label_check.h"

#include "foundation/button_records.h"
#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "foundation/radio_channel_groups.h"
#include "foundation/record_text.h"
#include "ui/dialogs/dlg_volume_level.h"
#include "ui/dialogs/page_dialogs.h"

#include <fmt/format.h>

#include <cstring>

namespace ui::testing {
namespace {

// The fixture makes the test's store the settings store, describes two stations in it and drives
// the dialog against a recording sound host. A test picks a target with SetDevice, presses the
// level keys, then reads what reached the host, what was stored and where the bar stands.
// g_VolumeOnControlConfigKey chooses between a station's own volume and the output level of its
// receive device, so the tests that depend on it set it before they choose a target. The last test
// reaches the dialog through PageDialogs and link messages instead.
class VolumeLevel : public DialogFixture {
protected:
  VolumeLevel() {
    platform::setSettingsStore(&store);
    // The text before the first comma is the description shown as the caption. Station 102 has
    // none, so its id is shown.
    store.setString("Radiostations", "101", "Станция 1,0,1,10.0.0.9");
    store.setString("Radiostations", "102", ",0,1,10.0.0.9");
    // The value joins a channel and a device name with '*'. The stored channel is from group 3,
    // while the dialog is expected to address the group 1 channel of the same number.
    store.setString("RadiostationsControl\\101", "Control",
                    fmt::format("{}*radio control #1", foundation::RadioChannelGroups::GetGroup3Channel(1)));
    store.setString("RadiostationsControl\\101", "Headset1", "headset #2");
    store.setString("RadiostationsControl\\101", "ReciveMode", "0");
    dialog.Create();
  }
  // The key and the settings store pointer are global and outlive the fixture, so both are put
  // back for the next test.
  ~VolumeLevel() override {
    foundation::g_VolumeOnControlConfigKey = 1;
    platform::setSettingsStore(nullptr);
  }

  // Members are built in declaration order and destroyed in reverse, so the host has to stand
  // before the dialog that is given it.
  FakeSoundHost host;
  CDlgVolumeLevel dialog{&mainWindow, services(), host};
};

TEST_F(VolumeLevel, PerStationVolumeGoesToTheControlDevice) {
  foundation::g_VolumeOnControlConfigKey = 1;
  // The bar has 50 positions per unit of gain, so 0.5 shows as 25.
  store.setReal("RadiostationsControl\\101", "ReceiveVolume", 0.5);
  dialog.SetDevice("101");
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Станция 1"));
  EXPECT_EQ(dialog.Device(), "radio control #1");
  const int channel = foundation::RadioChannelGroups::GetGroup1Channel(1);
  EXPECT_EQ(dialog.Channel(), channel);
  EXPECT_EQ(dialog.LevelPosition(), 25);

  host.log.clear();
  // One step up takes the bar from 25 to 35, and 35 / 50 is the 0.7 that is sent and stored.
  dialog.OnLevelUp();
  EXPECT_EQ(host.log, (std::vector<std::string>{fmt::format("volume {} radio control #1 0.7", channel)}));
  EXPECT_DOUBLE_EQ(store.getReal("RadiostationsControl\\101", "ReceiveVolume"), 0.7);
  EXPECT_TRUE(store.keys("SpeechDevicesParameters").empty()) << "no device's output level touched";

  // The control device unreachable: nothing stored, and the target stays whole, so the press after it
  // reaches the station's own channel again.
  host.refused.insert("radio control #1");
  dialog.OnLevelUp();
  EXPECT_DOUBLE_EQ(store.getReal("RadiostationsControl\\101", "ReceiveVolume"), 0.7);
  EXPECT_EQ(dialog.Channel(), channel);
  host.refused.clear();
  host.log.clear();
  // The refused press still moved the bar, from 35 to 45, so this one reaches 55, which is a gain
  // of 1.1 and not 0.9.
  dialog.OnLevelUp();
  EXPECT_EQ(host.log, (std::vector<std::string>{fmt::format("volume {} radio control #1 1.1", channel)}));
  EXPECT_DOUBLE_EQ(store.getReal("RadiostationsControl\\101", "ReceiveVolume"), 1.1);
}

TEST_F(VolumeLevel, WithoutPerStationVolumesTheReceiveDevicesOutputLevel) {
  foundation::g_VolumeOnControlConfigKey = 0;
  // 1.4 shows as 70; one step down gives 60, which is stored as 1.2.
  store.setReal("SpeechDevicesParameters", "headset #2 :output", 1.4);
  dialog.SetDevice("102");
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("102")) << "no description: the id";
  dialog.SetDevice("101");
  EXPECT_EQ(dialog.Device(), "headset #2");
  EXPECT_EQ(dialog.LevelPosition(), 70);
  dialog.OnLevelDown();
  EXPECT_DOUBLE_EQ(store.getReal("SpeechDevicesParameters", "headset #2 :output"), 1.2);
  EXPECT_DOUBLE_EQ(host.outputGains["headset #2"], 1.2);
  EXPECT_FALSE(store.hasKey("RadiostationsControl\\101", "ReceiveVolume"));
}

TEST_F(VolumeLevel, BeforeAnyTargetTheButtonsOnlyMoveTheBar) {
  dialog.OnLevelUp();
  EXPECT_EQ(dialog.LevelPosition(), 10);
  EXPECT_TRUE(host.log.empty());
  EXPECT_TRUE(host.outputGains.empty());
}

TEST_F(VolumeLevel, TestPlaysTheRingBackToneWithoutAFile) {
  foundation::g_VolumeOnControlConfigKey = 0;
  dialog.SetDevice("101");
  host.log.clear();
  dialog.OnTest();
  // The fields are volume, device, duration in milliseconds and two frequencies, the second being
  // 0 here.
  EXPECT_EQ(host.log, (std::vector<std::string>{"sine 50 headset #2 1000 425 0"}));
}

TEST_F(VolumeLevel, EveryTextShowsWhole) {
  foundation::g_VolumeOnControlConfigKey = 0;
  dialog.SetDevice("101");
  dialog.Show(true);
  EXPECT_EQ(TextsNotWhole(dialog), std::vector<std::string>{});
}

// The main window's volume request: a station button opens the dialog on its station, a button without
// a station on the intercom, a station button without an id sounds the error; each releases the command.
TEST_F(VolumeLevel, ACallButtonsVolumeRequest) {
  PageDialogsLinks links(timers, linkQueue);
  PageDialogs dialogs(&mainWindow, services(), DialerCalls{}, links.soundChannels, links.talkDevices);
  dialogs.SetSoundHost(&host);
  dialogs.Create();
  // Builds the link message as the window receives it: the message owns a byte copy of the record,
  // and its size tells how many bytes are there.
  const auto request = [](bool station, const char* id) {
    foundation::USER_REQUEST_MSG record{};
    record.property.isStation = station ? 1 : 0;
    foundation::copyText(record.property.stationId, id);
    foundation::LINK_MSG msg;
    msg.code = foundation::GUI_BUTTON_VOLUME;
    msg.size = sizeof record;
    msg.data = std::make_unique<std::byte[]>(sizeof record);
    std::memcpy(msg.data.get(), &record, sizeof record);
    return msg;
  };
  foundation::g_VolumeOnControlConfigKey = 0;
  posted();
  dialogs.Button_SelectVolume(request(true, "101"));
  CDlgVolumeLevel& volume = *dialogs.InternalVolume();
  EXPECT_TRUE(volume.IsShown());
  EXPECT_EQ(volume.Station(), "101");
  EXPECT_EQ(host.log.back(), "release volume command");

  store.setString("InternalCommunicationControl", "ReciveMode", "0");
  dialogs.Button_SelectVolume(request(false, ""));
  EXPECT_EQ(volume.Station(), "");
  EXPECT_EQ(volume.windowTitle(), QStringLiteral("Громкость"));

  // Reading the posted records also takes them out, so the next read holds just what this request
  // caused.
  posted();
  dialogs.Button_SelectVolume(request(true, ""));
  const auto records = posted();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().code, foundation::PLAY_ERROR_SOUND);
  EXPECT_EQ(volume.Station(), "") << "no dialog for a station without an id";

  // Four bytes cannot hold the request record, so no station may be read from it and the dialog
  // keeps its target.
  foundation::LINK_MSG shortRecord;
  shortRecord.size = 4;
  shortRecord.data = std::make_unique<std::byte[]>(4);
  dialogs.Button_SelectVolume(shortRecord);
  EXPECT_EQ(volume.Station(), "");
}

}  // namespace
}  // namespace ui::testing
