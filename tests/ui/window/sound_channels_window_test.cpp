// The sound channels dialog in the main window: created by the start-up and shown with its values, toggled
// for the advanced options dialog, refreshed after a web service set-up, and fed the statistics records
// the window receives, a record of another size dropped.
#include "window_fixture.h"

#include "foundation/message_codes.h"
#include "foundation/record_text.h"
#include "ui/dialogs/page_dialogs.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QSpinBox>

namespace ui::testing {
namespace {

class SoundChannelsWindowTest : public WindowFixture {
protected:
  SoundChannelsWindowTest() { startWindow(); }
  CDlgSoundChannelProperty& dialog() { return window->Dialogs().SoundChannels(); }
};

TEST_F(SoundChannelsWindowTest, TheStartUpShowsTheValuesAndTheAdvancedOptionsToggleTheDialog) {
  EXPECT_EQ(dialog().Value(1004).value(), 1000) << "the start-up ends with a refresh";
  EXPECT_EQ(dialog().Value(1218).value(), 120);
  EXPECT_FALSE(dialog().IsShown());
  window->Dialogs().ToggleSoundChannelsDlg();
  EXPECT_TRUE(dialog().isVisible());
  window->Dialogs().ToggleSoundChannelsDlg();
  EXPECT_FALSE(dialog().isVisible());
}

TEST_F(SoundChannelsWindowTest, AWebServiceSetUpRefreshesTheDialog) {
  dialog().Value(1004).setValue(5);
  window->DialogQueue().Post(foundation::WEB_SERVICE_INITIALISE);
  window->ProcessQueuedMessages();
  EXPECT_EQ(dialog().Value(1004).value(), 1000) << "the values are written to the controls again";
}

TEST_F(SoundChannelsWindowTest, ReinitialisingFromTheAdvancedOptionsRefreshesTheDialog) {
  dialog().Value(1004).setValue(5);
  CDlgAdvancedOptions& options = window->Dialogs().AdvancedOptions();
  options.EnableButtons(true);  // the key needs the configuration right
  options.Button(11)->click();
  EXPECT_EQ(dialog().Value(1004).value(), 1000) << "the values are written to the controls again";
}

TEST_F(SoundChannelsWindowTest, StatisticsRecordsReachTheWindowOfTheirDevice) {
  dialog().ToneDevice().addItem(QStringLiteral("radio control #1"));
  dialog().ToneDevice().setCurrentIndex(0);
  dialog().StatisticsKey().click();
  CDlgUsbProtoStatistic* statistics = dialog().StatisticWindow("radio control #1");
  ASSERT_NE(statistics, nullptr);

  foundation::USB_STATISTIC_MSG record{};
  foundation::copyText(record.szDevice, "radio control #1");
  record.bytesSent = 38;
  window->DialogQueue().Post(foundation::USB_STATISTIC, 100, &record);
  window->DialogQueue().Post(foundation::USB_STATISTIC, sizeof record, &record);
  window->ProcessQueuedMessages();
  EXPECT_EQ(statistics->ValueText(1140), "38");
}

}  // namespace
}  // namespace ui::testing
