// The device monitor with the terminal's sound thread factory: a plugged headset gets a sound thread that
// channels reach through the monitor, and unplugging it ends the thread, which the monitor then drops.
#include "usb/sound_thread_factory.h"

#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "platform/config_store.h"
#include "scripted_usb_driver.h"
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
  usb::NullPcmDeviceProvider cards;
  usb::SoundThreadFactory factory(cards);
  foundation::Queue input;
  foundation::Queue link;
  platform::ManualClock clock;
  platform::TimerService timers(clock);
  {
    usb::CUsbDeviceMonitor monitor(driver, factory, &input, usb::MonitorLinks{&link, nullptr, &timers, {}, {}});
    factory.Bind(monitor);
    usb::MonitorSoundChannelHost host(monitor);
    monitor.Resume();
    ASSERT_TRUE(monitor.WaitInitialised(10s));
    for (int tick = 0; tick < 2; ++tick) input.Post(foundation::USB_MONITOR_TICK);
    ASSERT_TRUE(waitUntil([&] { return foundation::g_UsbDevicesReady == 1; }));
    ASSERT_NE(monitor.FindSoundThread("headset #1"), nullptr);

    usb::CUsbSoundChannel player("headset #1", "", PSoundChannel::Player, host);
    ASSERT_TRUE(player.IsOpen());
    // The monitor primes the play ring with silence.
    EXPECT_GT(player.GetPlayBuffer()->GetSize(), 0);

    headset->Unplug();
    ASSERT_TRUE(waitUntil([&] { return monitor.FindSoundThread("headset #1") == nullptr; }));
    EXPECT_EQ(player.GetPlayBuffer(), nullptr);
    player.Close();
    monitor.Stop();
  }
  platform::setSettingsStore(nullptr);
  foundation::g_UsbDevicesReady = 0;
}

}  // namespace
