// The device monitor with the terminal's sound thread factory: a plugged headset gets a sound thread that
// channels reach through the monitor, and unplugging it ends the thread, which the monitor then drops.
#include "usb/sound_thread_factory.h"

#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "platform/config_store.h"
#include "scripted_usb_driver.h"
#include "sound_monitor_rig.h"
#include "support/wait_until.h"
#include "usb/usb_device_monitor.h"
#include "usb/usb_sound_channel.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using testsupport::waitUntil;

TEST(SoundThreadFactoryTest, MonitorRunsARealSoundThreadPerHeadset) {
  platform::ConfigStore store;
  platform::setSettingsStore(&store);
  foundation::g_UsbDevicesReady = 0;
  usbtest::ScriptedUsbDriver driver;
  auto headset = std::make_shared<usbtest::ScriptedDevice>(
      usb::UsbDeviceInfo{(usb::kOperatorVendorId << 16) | 0x8008, "S1", "Headset #1"});
  driver.Add(headset);
  {
    usbtest::SoundMonitorRig rig(driver);
    ASSERT_NO_FATAL_FAILURE(rig.start(2, "headset #1"));

    usb::CUsbSoundChannel player("headset #1", "", PSoundChannel::Player, rig.host);
    ASSERT_TRUE(player.IsOpen());
    // The monitor primes the play ring with silence.
    EXPECT_GT(player.GetPlayBuffer()->GetSize(), 0);

    headset->Unplug();
    ASSERT_TRUE(waitUntil([&] { return rig.monitor.FindSoundThread("headset #1") == nullptr; }));
    EXPECT_EQ(player.GetPlayBuffer(), nullptr);
    player.Close();
    rig.monitor.Stop();
  }
  platform::setSettingsStore(nullptr);
  foundation::g_UsbDevicesReady = 0;
}

}  // namespace
