// The output level set in the level dialog of a running window reaches the simulated headset: a tone
// played on it arrives at usbsim's speaker recording at that level, and after the headset is unplugged
// and plugged back the stored level is applied to its new sound thread again.
#include "usbsim_window_fixture.h"

#include "support/wav_samples.h"
#include "ui/dialogs/dlg_volume.h"
#include "ui/dialogs/page_dialogs.h"
#include "usb/usb_play_requests.h"

#include <algorithm>
#include <cstdlib>

namespace ui::testing {
namespace {

constexpr int kToneMs = 400;

class OutputLevelUsbSimTest : public UsbSimWindowFixture {
protected:
  OutputLevelUsbSimTest() : UsbSimWindowFixture({"Headset #1,headset"}) {}

  /// Plays a 1000 Hz tone on the headset and returns the peak of what its speaker recorded. Every block of
  /// the tone holds its peak: on a loaded machine usbsim may take fewer of them than the tone has, as it then
  /// asks for blocks at a slower pace than the tone is played.
  int recordedPeak(const std::string& name) {
    const std::string wav = (dir.path / (name + ".wav")).string();
    sim.Send("record \"Headset #1\" " + wav);
    sim.Send("echo " + name);
    EXPECT_TRUE(sim.WaitForLine(name));
    const std::size_t channels = monitor->CountBoundChannels("headset #1");
    EXPECT_TRUE(usb::Usb_PlaySine(50, "headset #1", "", *monitor, kToneMs, 1000, 0, 0, 0, 0));
    // The tone is over once its play channel has left the device: no more of it is sent.
    EXPECT_TRUE(waitShown([&] { return monitor->CountBoundChannels("headset #1") == channels; }));
    sim.Send("record \"Headset #1\" off");
    // The file is whole once usbsim has ended this recording; the "recorded" line of an earlier one would
    // not say so.
    sim.Send("echo " + name + " recorded");
    EXPECT_TRUE(sim.WaitForLine(name + " recorded")) << sim.Output();
    int peak = 0;
    for (const auto sample : testsupport::readWavSamples(wav)) peak = std::max(peak, std::abs(static_cast<int>(sample)));
    return peak;
  }
  double deviceGain() const {
    double gain = -1.0;
    return monitor->GetOutputGain("headset #1", gain) != 0 ? gain : -1.0;
  }
};

TEST_F(OutputLevelUsbSimTest, TheLevelSetInTheDialogIsHeardAndOutlivesAReplug) {
  ASSERT_FALSE(dir.path.empty());
  ASSERT_TRUE(startOnSimulator("Headset #1")) << sim.Output();
  CDlgVolume& dialog = *window->Dialogs().Volume();
  ASSERT_TRUE(waitShown([&] { return dialog.Devices() == std::vector<std::string>{"headset #1"}; }));
  EXPECT_EQ(dialog.LevelPosition(), 50);
  const int unity = recordedPeak("unity");
  ASSERT_GT(unity, 1000);

  // Three steps down from 50: 0.4.
  dialog.Show(true);
  for (int i = 0; i < 3; ++i) dialog.OnLevelDown();
  EXPECT_DOUBLE_EQ(store.getReal("SpeechDevicesParameters", "headset #1 :output"), 0.4);
  EXPECT_NEAR(recordedPeak("lowered") / static_cast<double>(unity), 0.4, 0.04);

  sim.Send("unplug \"Headset #1\"");
  ASSERT_TRUE(sim.WaitForLine("unplugged \"Headset #1\""));
  ASSERT_TRUE(waitShown([&] { return monitor->FindSoundThread("headset #1") == nullptr; }));
  sim.Send("plug \"Headset #1\" headset");
  ASSERT_TRUE(waitShown([&] { return monitor->FindSoundThread("headset #1") != nullptr && deviceGain() == 0.4; }))
      << "gain " << deviceGain();
  EXPECT_NEAR(recordedPeak("replugged") / static_cast<double>(unity), 0.4, 0.04);
}

}  // namespace
}  // namespace ui::testing
