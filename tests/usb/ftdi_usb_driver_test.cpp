#include "usb/ftdi/ftdi_usb_driver.h"

#include "usb/ftdi/ftdi_port.h"
#include "usb/usb_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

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

// A device that always has bytes to give: each byte carries the number of receive purges so far, and a purge
// that overlaps a read is counted.
class BusyChannel final : public usb::FtdiChannel {
public:
  int Read(unsigned char* buffer, int size) override {
    ++m_reading;
    if (m_purging) ++overlaps;
    const int n = std::min(size, 16);
    std::memset(buffer, m_generation.load(), static_cast<std::size_t>(n));
    std::this_thread::yield();
    --m_reading;
    return n;
  }
  int Write(const unsigned char*, int size) override { return size; }
  bool PurgeRx() override {
    m_purging = true;
    if (m_reading > 0) ++overlaps;
    ++m_generation;
    std::this_thread::yield();
    m_purging = false;
    return true;
  }
  bool PurgeTx() override { return true; }
  void SetReadChunk(unsigned) override {}
  void SetWriteTimeout(int) override {}
  std::string ErrorText() override { return {}; }

  unsigned char generation() const { return m_generation; }
  std::atomic<int> overlaps{0};

private:
  std::atomic<int> m_reading{0};
  std::atomic<bool> m_purging{false};
  std::atomic<unsigned char> m_generation{0};
};

// After a receive purge the queue holds only bytes read after the flush, and the flush never meets a read.
TEST(FtdiPort, PurgeKeepsTheReaderOutOfTheDevice) {
  auto owned = std::make_unique<BusyChannel>();
  BusyChannel& channel = *owned;
  const auto port = usb::MakeFtdiPort(std::move(owned), {});
  std::vector<std::uint8_t> bytes(65536);
  int stale = 0;
  for (int round = 0; round < 200; ++round) {
    ASSERT_EQ(port->Purge(usb::kUsbPurgeRx | usb::kUsbPurgeTx), usb::kUsbOk);
    const unsigned char current = channel.generation();
    std::size_t waiting = 0, tx = 0;
    ASSERT_EQ(port->GetStatus(waiting, tx), usb::kUsbOk);
    std::size_t got = 0;
    ASSERT_EQ(port->Read(bytes.data(), waiting, got), usb::kUsbOk);
    for (std::size_t i = 0; i < got; ++i) stale += bytes[i] != current;
  }
  EXPECT_EQ(stale, 0);
  EXPECT_EQ(channel.overlaps, 0);
}

// A paused reader stays paused through a purge, and reads again once restarted.
TEST(FtdiPort, PurgeWhilePausedKeepsThePause) {
  auto owned = std::make_unique<BusyChannel>();
  const auto port = usb::MakeFtdiPort(std::move(owned), {});
  ASSERT_EQ(port->StopInTask(), usb::kUsbOk);
  ASSERT_EQ(port->Purge(usb::kUsbPurgeRx), usb::kUsbOk);
  std::size_t waiting = 1, tx = 0;
  ASSERT_EQ(port->GetStatus(waiting, tx), usb::kUsbOk);
  EXPECT_EQ(waiting, 0u);
  ASSERT_EQ(port->RestartInTask(), usb::kUsbOk);
  std::uint8_t byte = 0;
  std::size_t got = 0;
  EXPECT_EQ(port->Read(&byte, 1, got), usb::kUsbOk);
  EXPECT_EQ(got, 1u);
}

}  // namespace
