// The device monitor against scripted devices: readiness by ticks, set-up mode, reports passed on after the
// device is dropped, the attach list with state words, and the sound-device lists.
#include "usb/usb_device_monitor.h"

#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "platform/config_store.h"
#include "scripted_usb_driver.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

namespace usb {
namespace {

using namespace std::chrono_literals;
using testsupport::waitUntil;

class DeviceMonitorTest : public ::testing::Test {
protected:
  void SetUp() override {
    platform::setSettingsStore(&store);
    foundation::g_UsbDevicesReady = 0;
    foundation::g_SetupMode = 0;
  }
  void TearDown() override {
    monitor.reset();
    foundation::g_UsbDevicesReady = 0;
    foundation::g_SetupMode = 0;
    platform::setSettingsStore(nullptr);
  }

  std::shared_ptr<usbtest::ScriptedDevice> Plug(std::uint32_t productId, const std::string& description,
                                                std::uint32_t vendorId = kOperatorVendorId) {
    auto device = std::make_shared<usbtest::ScriptedDevice>(
        UsbDeviceInfo{(vendorId << 16) | productId, "S" + std::to_string(++serial), description});
    driver.Add(device);
    return device;
  }
  void StartMonitor() {
    monitor = std::make_unique<CUsbDeviceMonitor>(driver, factory, &input, MonitorLinks{&link, nullptr, &timers, {}});
    monitor->Resume();
    ASSERT_TRUE(monitor->WaitInitialised(10s));
  }
  void Tick() {
    const auto before = monitor->GetProcessedCount();
    input.Post(foundation::USB_MONITOR_TICK);
    ASSERT_TRUE(waitUntil([&] { return monitor->GetProcessedCount() > before; }));
  }
  std::string Entry(int i) { return store.getString(kAttachListSection, "Device" + std::to_string(i)); }

  platform::ConfigStore store;
  usbtest::ScriptedUsbDriver driver;
  DeviceThreadFactory factory;
  foundation::Queue input;
  foundation::Queue link;
  platform::ManualClock clock;
  platform::TimerService timers{clock};
  int serial = 0;
  std::unique_ptr<CUsbDeviceMonitor> monitor;
};

TEST_F(DeviceMonitorTest, ReadyOnTheSecondTickWithoutControlDevices) {
  Plug(0x8009, "Headset #1");
  Plug(0x1234, "Foreign", 0x0403);  // opened, of no kind, closed again
  StartMonitor();
  Tick();
  EXPECT_EQ(foundation::g_UsbDevicesReady, 0);
  EXPECT_EQ(monitor->GetAllSoundDeviceNames(), std::vector<std::string>{"headset #1"});
  Tick();
  EXPECT_EQ(foundation::g_UsbDevicesReady, 1);
}

TEST_F(DeviceMonitorTest, ReadyOnTheThirdTickWithAControlDevice) {
  Plug(0x8009, "Headset #1");
  Plug(kLineControlUnit, "Line Unit");
  StartMonitor();
  Tick();
  ASSERT_NE(monitor->FindControlThread("line unit"), nullptr);
  Tick();
  EXPECT_EQ(foundation::g_UsbDevicesReady, 0);
  Tick();
  EXPECT_EQ(foundation::g_UsbDevicesReady, 1);
}

TEST_F(DeviceMonitorTest, SetupModeIsReadyAtOnceAndListsTheAttachList) {
  foundation::g_SetupMode = 1;
  store.setInteger(kAttachListSection, "DevicesAmount", 2);
  store.setString(kAttachListSection, "Device0", "radio control;3;3;3;3;3;3;3;3;3;3;3");
  store.setString(kAttachListSection, "Device1", "headset #1");
  Plug(0x8009, "Headset #2");
  StartMonitor();
  Tick();
  EXPECT_EQ(foundation::g_UsbDevicesReady, 1);
  EXPECT_TRUE(monitor->GetAllSoundDeviceNames().empty());  // nothing opened, and this list takes no entries
  EXPECT_EQ(monitor->GetControlDeviceNames(),
            (std::vector<std::string>{"radio control;3;3;3;3;3;3;3;3;3;3;3", "headset #1"}));
  monitor->WriteAttachList({}, {"other"});  // a set-up instance never changes the section
  EXPECT_EQ(Entry(1), "headset #1");
}

TEST_F(DeviceMonitorTest, DetachDropsTheDeviceBeforeItIsPassedOn) {
  Plug(0x8009, "Headset #1");
  auto line = Plug(kLineControlUnit, "Line Unit");
  StartMonitor();
  Tick();
  ASSERT_NE(monitor->Usb_FindDevice("line unit"), nullptr);
  line->Unplug();
  driver.Remove(line);
  bool detached = false;
  ASSERT_TRUE(waitUntil([&] {
    foundation::LINK_MSG msg;
    while (link.Get(msg))
      if (msg.code == foundation::USB_DEVICE_DETACH) detached = true;
    return detached;
  }));
  EXPECT_EQ(monitor->Usb_FindDevice("line unit"), nullptr);
  EXPECT_EQ(store.getInteger(kAttachListSection, "DevicesAmount"), 1);
  EXPECT_EQ(Entry(0), "headset #1");
  Tick();  // the ended thread is pruned
  EXPECT_EQ(monitor->FindControlThread("line unit"), nullptr);
}

TEST_F(DeviceMonitorTest, AttachListCarriesTheStateWordsOfARadioControlUnit) {
  Plug(0x8009, "Headset #1");
  Plug(0x800D, "Bluetooth AV/HS Audio");
  auto radio = Plug(kRadioControlUnit, "Radio Control");
  StartMonitor();
  Tick();
  clock.advance(CUsbControlThread::kInitDelay);  // the thread reports itself attached
  ASSERT_TRUE(waitUntil([&] { return store.getInteger(kAttachListSection, "DevicesAmount") == 2; }));
  EXPECT_EQ(Entry(0), "radio control;65535;65535;65535;65535;65535;65535;65535;65535;65535;65535;65535");
  EXPECT_EQ(Entry(1), "headset #1");

  const std::string noHash(14, '\x01');
  radio->Send(noHash);
  radio->Send(noHash);
  ASSERT_TRUE(waitUntil([&] { return monitor->FindControlThread("radio control")->IsBinaryMode(); }));
  USB_SEQUENCE_COUNTERS counters;
  CUsbMessage frame;
  const std::array<std::uint16_t, 11> words{1, 1, 0, 0, 0, 0, 0, 0, 5, 6, 7};
  frame.MakeLineState(words, counters);
  radio->Send(frame.bytes().data(), frame.size());
  ASSERT_TRUE(waitUntil([&] { return Entry(0) == "radio control;5;6;1;1;0;0;0;0;0;0;7"; })) << Entry(0);
  EXPECT_EQ(Entry(1), "headset #1");
}

TEST_F(DeviceMonitorTest, PlayListsLeaveOutRecordOnlyDevices) {
  Plug(0x8009, "Headset #1");
  Plug(0x8008, "PTT Microphone");
  Plug(0x800E, "Desk Microphone");
  Plug(0x800D, "Bluetooth AV/HS Audio");
  StartMonitor();
  Tick();
  EXPECT_EQ(monitor->GetSoundDeviceList(1), (std::vector<std::string>{"headset #1"}));
  EXPECT_EQ(monitor->GetSoundDeviceList(0),
            (std::vector<std::string>{"headset #1", "ptt microphone", "desk microphone"}));
}

}  // namespace
}  // namespace usb
