/*
 * Tests CUsbDevice against an in-memory driver and port, so no hardware is needed. Each test sets
 * fields in a FakeState, calls the device, then checks both the device's answers and what the fake
 * recorded. The driver hands out a port that refers to the same FakeState, so a test can change
 * the behaviour of a port that is already open. The state has to outlive the device, because the
 * port writes to it even while being destroyed.
 */
#include "usb/usb_device.h"

#include "platform/trace.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

using usb::CUsbDevice;
using usb::kUsbOk;
using usb::UsbDeviceInfo;
using usb::UsbPort;
using usb::UsbStatus;

// What the fake device has seen and how it behaves.
struct FakeState {
  UsbDeviceInfo info;
  std::vector<std::uint8_t> written;
  std::vector<std::size_t> writeCalls;
  // The default of 1048576 bytes exceeds every buffer used here, so writes complete in one call
  // unless a test lowers it.
  std::size_t maxWriteChunk = 1 << 20;  // bytes a single write takes
  UsbStatus writeStatus = kUsbOk;
  // With the default of 0 a read succeeds but delivers nothing, so a test must set this before it
  // expects data.
  std::size_t readDelivers = 0;  // bytes a read delivers
  UsbStatus stopStatus = kUsbOk;
  int stopCalls = 0;
  int restartCalls = 0;
  // Only GetStatus looks at this flag; the other port calls keep succeeding after it is set.
  bool gone = false;
  // Set by the port's constructor and cleared by its destructor, which lets a test see that the
  // device really released the port.
  bool portAlive = false;
};

class FakePort final : public UsbPort {
public:
  explicit FakePort(FakeState& s) : m_s(s) { m_s.portAlive = true; }
  ~FakePort() override { m_s.portAlive = false; }
  UsbStatus GetDeviceInfo(UsbDeviceInfo& info) override {
    info = m_s.info;
    return kUsbOk;
  }
  UsbStatus Read(void* dst, std::size_t count, std::size_t& got) override {
    // A short delivery still returns kUsbOk, so the caller can notice it only by comparing got
    // with count.
    got = std::min(count, m_s.readDelivers);
    std::memset(dst, 0x7A, got);
    return kUsbOk;
  }
  UsbStatus Write(const void* src, std::size_t count, std::size_t& written) override {
    // Recorded before the status check, so failed attempts count too and retry limits can be
    // measured.
    m_s.writeCalls.push_back(count);
    if (m_s.writeStatus != kUsbOk) return m_s.writeStatus;
    // A limit of 0 gives success with zero bytes taken, which is how a stall is simulated.
    written = std::min(count, m_s.maxWriteChunk);
    auto p = static_cast<const std::uint8_t*>(src);
    m_s.written.insert(m_s.written.end(), p, p + written);
    return kUsbOk;
  }
  UsbStatus GetStatus(std::size_t& rx, std::size_t& tx) override {
    if (m_s.gone) return ENODEV;
    rx = 12;
    tx = 0;
    return kUsbOk;
  }
  UsbStatus Purge(unsigned) override { return kUsbOk; }
  UsbStatus SetTimeouts(std::chrono::milliseconds, std::chrono::milliseconds) override { return kUsbOk; }
  UsbStatus SetUsbParameters(std::size_t, std::size_t) override { return kUsbOk; }
  UsbStatus StopInTask() override {
    // Counted whatever the result, so the retry test sees each failed attempt.
    ++m_s.stopCalls;
    return m_s.stopStatus;
  }
  UsbStatus RestartInTask() override {
    ++m_s.restartCalls;
    return kUsbOk;
  }
  UsbStatus SetEventNotification(unsigned) override { return kUsbOk; }
  int GetEventFd() const override { return 42; }

private:
  FakeState& m_s;
};

class FakeDriver final : public usb::UsbDriver {
public:
  explicit FakeDriver(FakeState& s) : m_s(s) {}
  UsbStatus ListDevices(std::vector<UsbDeviceInfo>& devices) override {
    devices = {m_s.info};
    return kUsbOk;
  }
  UsbStatus OpenByIndex(int index, std::unique_ptr<UsbPort>& port) override {
    if (index != 0) return ENODEV;
    port = std::make_unique<FakePort>(m_s);
    return kUsbOk;
  }
  UsbStatus OpenByDescription(std::string_view description, std::unique_ptr<UsbPort>& port) override {
    // Matches the raw description exactly, with no trimming or case folding.
    if (description != m_s.info.description) return ENODEV;
    port = std::make_unique<FakePort>(m_s);
    return kUsbOk;
  }

private:
  FakeState& m_s;
};

class UsbDeviceTest : public ::testing::Test {
protected:
  // A failed ASSERT_TRUE returns from this helper only; the calling test would carry on with a
  // closed device.
  void open(std::uint32_t deviceId, const char* description = "Headset #1") {
    state.info = {deviceId, "FT1234", description};
    ASSERT_TRUE(device.OpenByIndex(0));
  }
  // Declaration order matters: members are destroyed in reverse, so the device goes first, while
  // the driver and state it depends on still exist.
  FakeState state;
  FakeDriver driver{state};
  CUsbDevice device{driver};
};

// The kind table by product id; every kind needs the operators' vendor id.
TEST(UsbDeviceKinds, TableByProductId) {
  struct Row {
    std::uint32_t deviceId;
    bool sound, control, play, record, blockable, ptt, ggs, radioVolume;
  };
  const Row rows[] = {
      {0xFFF08003, false, true, false, false, false, true, false, false},
      {0xFFF08004, true, false, true, true, true, false, false, false},
      {0xFFF08005, false, false, false, false, false, false, false, false},
      {0xFFF08007, false, false, false, false, false, false, false, false},
      {0xFFF08008, true, false, false, true, false, true, false, false},
      {0xFFF08009, true, false, true, true, true, true, false, false},
      {0xFFF0800A, false, true, false, false, false, false, true, false},
      {0xFFF0800B, false, true, false, false, false, false, false, true},
      {0xFFF0800C, false, true, false, false, false, false, false, false},
      {0xFFF0800D, true, false, true, true, false, false, false, false},
      {0xFFF0800E, true, false, false, true, false, false, false, false},
      {0xFFF0800F, true, false, true, true, true, true, false, false},
      {0xFFF08010, false, false, false, false, false, false, false, false},
      {0x04038009, false, false, false, false, false, false, false, false},  // foreign vendor id
      {0xFFF18003, false, false, false, false, false, false, false, false},
  };
  for (const auto& r : rows) {
    // Adds the device id in hex to any failure message, since all rows share the same checks.
    SCOPED_TRACE(::testing::Message() << std::hex << r.deviceId);
    FakeState state;
    state.info = {r.deviceId, "S", "Dev"};
    FakeDriver driver(state);
    CUsbDevice device(driver);
    ASSERT_TRUE(device.OpenByIndex(0));
    EXPECT_EQ(device.IsSoundDevice(), r.sound);
    EXPECT_EQ(device.IsControlDevice(), r.control);
    EXPECT_EQ(device.IsPlayDevice(), r.play);
    // Kind 1 follows the play column, while kinds 0 and 2 both follow the record column.
    EXPECT_EQ(device.IsSoundKind(1), r.play);
    EXPECT_EQ(device.IsSoundKind(0), r.record);
    EXPECT_EQ(device.IsSoundKind(2), r.record);
    EXPECT_EQ(device.IsWriteBlockableDevice(), r.blockable);
    EXPECT_EQ(device.IsPttDevice(), r.ptt);
    EXPECT_EQ(device.IsGgsTerminalDevice(), r.ggs);
    EXPECT_EQ(device.IsRadioVolumeDevice(), r.radioVolume);
  }
}

TEST(UsbDeviceKinds, NameIsTrimmedAndLowerCased) {
  EXPECT_EQ(CUsbDevice::MakeName(" Headset #1 "), "headset #1");
  // Tabs and line ends are trimmed as well as spaces, but the spaces between words stay.
  EXPECT_EQ(CUsbDevice::MakeName("\tLINE Unit 2\r\n"), "line unit 2");
  EXPECT_EQ(CUsbDevice::MakeName("   "), "");
}

TEST_F(UsbDeviceTest, OpenReadsIdentity) {
  open(0xFFF08009, "  Headset #1 ");
  EXPECT_TRUE(device.IsOpen());
  EXPECT_EQ(device.GetName(), "headset #1");
  EXPECT_EQ(device.GetSerialNumber(), "FT1234");
  // The 32-bit id 0xFFF08009 splits into the vendor id in the upper 16 bits and the product id in
  // the lower 16.
  EXPECT_EQ(device.GetVendorId(), 0xFFF0u);
  EXPECT_EQ(device.GetProductId(), 0x8009u);
  EXPECT_EQ(device.GetEvent(), 42);
  EXPECT_EQ(state.stopCalls, 0);  // no input restart when opened by index
  EXPECT_FALSE(device.OpenByIndex(0));  // an open device is not reopened
  EXPECT_TRUE(device.IsOpen());
}

TEST_F(UsbDeviceTest, OpenByDescriptionRestartsInput) {
  state.info = {0xFFF0800C, "S1", "Line Unit"};
  EXPECT_FALSE(device.OpenByDescription("Other"));
  EXPECT_FALSE(device.IsOpen());
  ASSERT_TRUE(device.OpenByDescription("Line Unit"));
  // Exactly one stop also shows that the failed open above never reached a port.
  EXPECT_EQ(state.stopCalls, 1);
  EXPECT_EQ(state.restartCalls, 1);
  EXPECT_EQ(device.GetName(), "line unit");
}

// A device that never lets its input stop fails the open after a bounded number of tries and is closed.
TEST_F(UsbDeviceTest, InTaskRetriesAreBounded) {
  state.info = {0xFFF0800C, "S1", "Line Unit"};
  state.stopStatus = EIO;
  EXPECT_FALSE(device.OpenByDescription("Line Unit"));
  EXPECT_EQ(state.stopCalls, CUsbDevice::kMaxInTaskTries);
  EXPECT_EQ(state.restartCalls, 0);
  EXPECT_FALSE(device.IsOpen());
  EXPECT_FALSE(state.portAlive);
  // The error that ended the retries is still readable after the device has closed itself.
  EXPECT_EQ(device.GetLastStatus(), EIO);
}

TEST_F(UsbDeviceTest, ReadFailsOnShortDelivery) {
  open(0xFFF08009);
  std::vector<std::uint8_t> buffer(128);
  // The port reports success with 100 of 128 bytes, so the failure has to come from the device's
  // own length check.
  state.readDelivers = 100;
  EXPECT_FALSE(device.Read(buffer.data(), 128));
  state.readDelivers = 128;
  EXPECT_TRUE(device.Read(buffer.data(), 128));
}

// A device that takes a few bytes at a time still receives the whole frame, in order.
TEST_F(UsbDeviceTest, ShortWritesNeverSplitAFrame) {
  open(0xFFF08009);
  std::vector<std::uint8_t> frame(1040);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 7);
  state.maxWriteChunk = 7;
  EXPECT_TRUE(device.Write(frame.data(), frame.size()));
  EXPECT_EQ(state.written, frame);
  // The first call offers the whole frame; the chunking comes from the port, not from the device.
  EXPECT_EQ(state.writeCalls.front(), 1040u);
  // Rounds up: 148 writes of 7 bytes carry 1036, and a 149th carries the last 4.
  EXPECT_EQ(state.writeCalls.size(), (1040u + 6) / 7);
}

// A device that takes nothing fails the write after a bounded number of tries; a driver error at once.
TEST_F(UsbDeviceTest, StalledWriteIsBounded) {
  open(0xFFF08009);
  const std::uint8_t bytes[16] = {};
  state.maxWriteChunk = 0;
  EXPECT_FALSE(device.Write(bytes, sizeof bytes));
  EXPECT_EQ(state.writeCalls.size(), static_cast<std::size_t>(CUsbDevice::kMaxWriteStalls));
  EXPECT_EQ(device.GetLastStatus(), ETIMEDOUT);

  // The stalled attempts must be cleared, or they would be added to the count below.
  state.writeCalls.clear();
  // Room for all 16 bytes, so only the driver error can make this write fail.
  state.maxWriteChunk = 100;
  state.writeStatus = EIO;
  EXPECT_FALSE(device.Write(bytes, sizeof bytes));
  EXPECT_EQ(state.writeCalls.size(), 1u);
}

TEST_F(UsbDeviceTest, NoWriteFlagSendsNothing) {
  open(0xFFF08004);
  const std::uint8_t bytes[300] = {};
  device.SetNoWrite(true);
  EXPECT_TRUE(device.Write(bytes, sizeof bytes));
  // No call at all reaches the port, not even an empty one, although Write reports success.
  EXPECT_TRUE(state.writeCalls.empty());
  device.SetNoWrite(false);
  EXPECT_TRUE(device.Write(bytes, sizeof bytes));
  // Only the second write's 300 bytes arrive; the suppressed ones are dropped rather than sent
  // later.
  EXPECT_EQ(state.written.size(), sizeof bytes);
}

TEST_F(UsbDeviceTest, DeadDeviceAndClose) {
  open(0xFFF08009);
  EXPECT_FALSE(device.IsDead());
  EXPECT_EQ(device.GetRxBytes(), 12u);
  state.gone = true;
  EXPECT_TRUE(device.IsDead());
  // When the status query fails, the count falls back to 0 instead of keeping the earlier 12.
  EXPECT_EQ(device.GetRxBytes(), 0u);
  // The fake port would accept this call, so the refusal comes from the device itself.
  EXPECT_FALSE(device.SetEventNotification());
  EXPECT_TRUE(device.Close());
  EXPECT_FALSE(state.portAlive);
  // Closing an already closed device succeeds.
  EXPECT_TRUE(device.Close());
  EXPECT_FALSE(device.IsOpen());
  EXPECT_TRUE(device.IsDead());
  // Without a port there is no descriptor, so -1 replaces the 42 the fake supplies.
  EXPECT_EQ(device.GetEvent(), -1);
  const std::uint8_t b = 0;
  EXPECT_FALSE(device.Write(&b, 1));
}

}  // namespace
