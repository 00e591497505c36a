// The device monitor against usbsim: a headset unplugged and plugged in again is dropped from the attach list
// and written back; a control device's unplug ends its thread while the monitor keeps ticking.
#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "platform/config_store.h"
#include "support/temp_directory.h"
#include "support/wait_until.h"
#include "usb/sim_usb_driver.h"
#include "usb/usb_device_monitor.h"
#include "usbsim_process.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace std::chrono_literals;
using testsupport::waitUntil;

// Drives the monitor by hand: the test posts the ticks that make it scan, and a manual clock
// releases the control thread's delayed attach report. Results are read back from the settings
// store and the link queue. The store is installed globally before the monitor starts and taken
// out only after the inner block has destroyed the monitor. The ready flag is global too, so it is
// reset at both ends.
TEST(DeviceMonitorUsbSim, AttachListFollowsAHeadsetUnpluggedAndPluggedAgain) {
  const testsupport::TempDirectory dir("corvane-monitor-test");
  ASSERT_FALSE(dir.path.empty());
  const std::string socket = (dir.path / "usbsim.sock").string();
  platform::ConfigStore store;
  platform::setSettingsStore(&store);
  foundation::g_UsbDevicesReady = 0;
  {
    usbtest::UsbSimProcess sim(USBSIM_PATH, {"--socket", socket, "--device", "Headset #1,headset", "--device",
                                             "Radio Control,radio"});
    ASSERT_TRUE(sim.WaitForLine("plugged \"Radio Control\" 0x800b SIM00002")) << sim.Output();
    usb::SimUsbDriver driver(socket);
    usb::DeviceThreadFactory factory;
    // The queues, the clock and the timers are declared before the monitor that is given pointers
    // to them, so they are destroyed after it.
    foundation::Queue input, link;
    platform::ManualClock clock;
    platform::TimerService timers(clock);
    usb::CUsbDeviceMonitor monitor(driver, factory, &input, usb::MonitorLinks{&link, nullptr, &timers, {}, {}});
    monitor.Resume();
    ASSERT_TRUE(monitor.WaitInitialised(10s));
    const auto tick = [&] {
      // The count is taken before the post, so a tick that is handled at once still counts as
      // progress.
      const auto before = monitor.GetProcessedCount();
      input.Post(foundation::USB_MONITOR_TICK);
      return waitUntil([&] { return monitor.GetProcessedCount() > before; });
    };
    const auto amount = [&] { return store.getInteger(usb::kAttachListSection, "DevicesAmount"); };

    ASSERT_TRUE(tick());
    EXPECT_EQ(foundation::g_UsbDevicesReady, 1) << "the devices present are ready on the first scan";
    clock.advance(usb::CUsbControlThread::kInitDelay);  // the control thread reports itself attached
    ASSERT_TRUE(waitUntil([&] { return amount() == 2; }));
    EXPECT_EQ(store.getString(usb::kAttachListSection, "Device1"), "headset #1");

    sim.Send("unplug \"Headset #1\"");
    ASSERT_TRUE(sim.WaitForLine("unplugged \"Headset #1\""));
    // Each try posts a fresh tick, since a scan may run before the unplug has reached the driver.
    ASSERT_TRUE(waitUntil([&] { return tick() && amount() == 1; }));
    // Searching backwards from position 0 makes this a prefix test; what follows the semicolon is
    // left open.
    EXPECT_EQ(store.getString(usb::kAttachListSection, "Device0").rfind("radio control;", 0), 0u);

    sim.Send("plug \"Headset #1\" headset");
    ASSERT_TRUE(sim.WaitForLine("plugged \"Headset #1\" 0x8009 SIM00003"));
    ASSERT_TRUE(waitUntil([&] { return tick() && amount() == 2; }));
    EXPECT_EQ(store.getString(usb::kAttachListSection, "Device1"), "headset #1");

    sim.Send("unplug \"Radio Control\"");
    bool detached = false;
    // No tick is posted in this loop, so the detach record has to come without another scan. The
    // flag keeps a hit while the rest of the queue is drained.
    ASSERT_TRUE(waitUntil([&] {
      foundation::LINK_MSG msg;
      while (link.Get(msg)) detached = detached || msg.code == foundation::USB_DEVICE_DETACH;
      return detached;
    }));
    // The thread reports the detach before it has ended; the first tick after its end drops it.
    EXPECT_TRUE(waitUntil([&] { return tick() && monitor.FindControlThread("radio control") == nullptr; }));
    EXPECT_EQ(amount(), 1);
  }
  foundation::g_UsbDevicesReady = 0;
  platform::setSettingsStore(nullptr);
}

}  // namespace
