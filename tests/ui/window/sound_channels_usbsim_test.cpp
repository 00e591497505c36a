// The sound channels dialog of a running window on devices that usbsim presents: the dialog lists the
// headset once its sound thread runs, switches its loop-back with its channel to itself in the device
// monitor and plays a tone on its speaker, and a statistics window opened for the radio-control unit shows
// the counters its thread reports.
#include "usbsim_window_fixture.h"

#include "support/goertzel.h"
#include "support/recording_so_far.h"
#include "ui/dialogs/page_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>

namespace ui::testing {
namespace {

class SoundChannelsUsbSimTest : public UsbSimWindowFixture {
protected:
  SoundChannelsUsbSimTest() : UsbSimWindowFixture({"Radio control #1,radio", "Headset #1,headset"}) {}
};

TEST_F(SoundChannelsUsbSimTest, TheDialogSwitchesLoopBackPlaysAToneAndShowsAUnitsStatistics) {
  ASSERT_TRUE(startOnSimulator("Radio control #1")) << sim.Output();
  CDlgSoundChannelProperty& dialog = window->Dialogs().SoundChannels();
  ASSERT_TRUE(waitShown([&] { return dialog.LoopbackDevice().findText("headset #1") >= 0; }))
      << "the dialog is refreshed when the headset's sound thread starts";
  EXPECT_EQ(dialog.Value(1004).value(), 1000);

  dialog.LoopbackDevice().setCurrentIndex(dialog.LoopbackDevice().findText("headset #1"));
  dialog.LoopbackCheck().click();
  int value = 0;
  EXPECT_TRUE(monitor->GetLoopback("headset #1", value));
  EXPECT_EQ(value, 1) << "with conversion";
  EXPECT_TRUE(monitor->HasDocumentingChannel("headset #1", "headset #1"));
  dialog.LoopbackCheck().click();
  EXPECT_FALSE(monitor->GetLoopback("headset #1", value));
  EXPECT_FALSE(monitor->HasDocumentingChannel("headset #1", "headset #1"));

  // The tone plays on the headset's speaker until it is switched off.
  const std::string wav = (dir.path / "speaker.wav").string();
  sim.Send("record \"Headset #1\" " + wav);
  dialog.ToneDevice().setCurrentIndex(dialog.ToneDevice().findText("headset #1"));
  dialog.ToneCheck().click();
  EXPECT_TRUE(waitShown([&] { return testsupport::lastHalfSecondCarries(testsupport::readRecordingSoFar(wav), 1000, 600); }))
      << "the headset plays 1000 Hz";
  dialog.ToneCheck().click();
  EXPECT_TRUE(dialog.ToneDevices().empty());
  sim.Send("record \"Headset #1\" off");

  // The control unit's thread reports its counters once a second.
  ASSERT_TRUE(waitShown([&] { return dialog.ToneDevice().findText("radio control #1") >= 0; }));
  dialog.ToneDevice().setCurrentIndex(dialog.ToneDevice().findText("radio control #1"));
  dialog.StatisticsKey().click();
  CDlgUsbProtoStatistic* statistics = dialog.StatisticWindow("radio control #1");
  ASSERT_NE(statistics, nullptr);
  EXPECT_TRUE(statistics->isVisible());
  EXPECT_TRUE(waitShown([&] { return !statistics->ValueText(1099).isEmpty() && !statistics->ValueText(1140).isEmpty(); }))
      << "the statistics period and the bytes sent to the unit arrive with the unit's statistics ticks";
}

}  // namespace
}  // namespace ui::testing
