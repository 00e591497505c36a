#include "usb/ftdi/ftdi_usb_driver.h"

#include "usb/usb_device.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// Without hardware the real back end lists no device and refuses to open one, without an error.
TEST(FtdiUsbDriver, ListsAttachedDevicesWithoutError) {
  usb::FtdiUsbDriver driver;
  std::vector<usb::UsbDeviceInfo> devices;
  ASSERT_EQ(driver.ListDevices(devices), usb::kUsbOk);
  RecordProperty("devices", static_cast<int>(devices.size()));
  if (!devices.empty()) GTEST_SKIP() << devices.size() << " FTDI devices attached; the checks below need none";

  std::unique_ptr<usb::UsbPort> port;
  EXPECT_EQ(driver.OpenByIndex(0, port), ENODEV);
  EXPECT_EQ(driver.OpenByDescription("headset #1", port), ENODEV);
  EXPECT_EQ(port, nullptr);

  usb::CUsbDevice device(driver);
  EXPECT_FALSE(device.OpenByIndex(0));
  EXPECT_FALSE(device.OpenByDescription("Headset #1"));
  EXPECT_TRUE(device.IsDead());
}

}  // namespace
