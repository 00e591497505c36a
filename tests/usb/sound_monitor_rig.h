// The terminal's device monitor with the sound thread factory over a test's driver: its timers on a manual
// clock, its link and information queues for the test to read, and the channel host that reaches its sound threads.
#pragma once

#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "foundation/queue.h"
#include "platform/clock.h"
#include "platform/timer_service.h"
#include "support/wait_until.h"
#include "usb/sound_thread_factory.h"
#include "usb/usb_device_monitor.h"
#include "usb/sound_channel_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace usbtest {

struct SoundMonitorRig {
  explicit SoundMonitorRig(usb::UsbDriver& driver)
      : factory(cards),
        timers(clock),
        monitor(driver, factory, &input, usb::MonitorLinks{&link, &info, &timers, {}, {}}),
        host(monitor) {
    factory.Bind(monitor);
  }

  /// Starts the monitor and ticks it `ticks` times; it must then report the devices ready, with a sound thread
  /// for `device`. Check with ASSERT_NO_FATAL_FAILURE.
  void start(int ticks, const std::string& device) {
    monitor.Resume();
    ASSERT_TRUE(monitor.WaitInitialised(std::chrono::seconds(10)));
    for (int tick = 0; tick < ticks; ++tick) input.Post(foundation::USB_MONITOR_TICK);
    ASSERT_TRUE(testsupport::waitUntil([&] { return foundation::g_UsbDevicesReady == 1; }));
    ASSERT_NE(monitor.FindSoundThread(device), nullptr);
  }

  usb::NullPcmDeviceProvider cards;
  usb::SoundThreadFactory factory;
  foundation::Queue input, link, info;
  platform::ManualClock clock;
  platform::TimerService timers;
  usb::CUsbDeviceMonitor monitor;
  usb::MonitorSoundChannelHost host;
};

}  // namespace usbtest
