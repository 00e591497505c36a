// The radio interface unit imitation over a pseudo-terminal: the frame's layout, start word and check word,
// the fault cycle's cleared word, and the housekeeping's pace of one frame every third second.
#include "call_road_support.h"
#include "engine/support/flag_guard.h"
#include "foundation/globals.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace engine::test {
namespace {

using namespace foundation;
using namespace std::chrono_literals;

constexpr std::size_t kFrameSize = 1472;
using Frame = std::array<std::uint8_t, kFrameSize>;

template <class T>
T At(const Frame& frame, std::size_t offset) {
  T value{};
  std::memcpy(&value, frame.data() + offset, sizeof value);
  return value;
}

class BsrImitation : public ::testing::Test {
protected:
  BsrImitation() {
    h.setHostAddress(kOwnHost);
    char name[128] = {};
    EXPECT_EQ(openpty(&controller, &device, name, nullptr, nullptr), 0);
    port = name;
  }
  ~BsrImitation() override {
    h.stop();
    ::close(controller);
    ::close(device);
  }
  void OpenPort() {
    platform::ConfigStore store;
    store.setBoolean("Parameters", "Terminal Test Mode", true);
    store.setString("Parameters", "PortName", port);
    h.engine().Initialise(platform::Config(store, "Parameters"), nullptr);
    h.sync();
  }
  /// The next frame written to the port; false when none came within the deadline.
  bool ReadFrame(Frame& frame) {
    std::size_t got = 0;
    while (got < kFrameSize) {
      pollfd fd{controller, POLLIN, 0};
      if (poll(&fd, 1, 5000) <= 0) return false;
      const ssize_t n = ::read(controller, frame.data() + got, kFrameSize - got);
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    return true;
  }
  /// Whether anything is waiting to be read.
  bool Pending() {
    pollfd fd{controller, POLLIN, 0};
    return poll(&fd, 1, 0) > 0;
  }
  void Send(int times) {
    h.sync();
    for (int i = 0; i < times; ++i) h.testModeLine().SendBsrImitation();
    h.sync();
  }

  // Initialise sets these process flags from the settings; they go back when the test ends.
  FlagGuard testMode{g_bTerminalTestMode, 0};
  FlagGuard ggsImitation{g_bGgsImitation, 0};
  FlagGuard bsrImitation{g_bBsrImitation, 0};
  int controller = -1;
  int device = -1;
  std::string port;
  EngineHarness h;
};

/// The check word computed as the unit does: start 0xAAAA; xor each word before it, rotate left by one.
std::uint16_t CheckWord(const Frame& frame) {
  std::uint16_t value = 0xAAAA;
  for (std::size_t offset = 0; offset < 38; offset += 2) {
    value ^= At<std::uint16_t>(frame, offset);
    value = static_cast<std::uint16_t>((value << 1) | (value >> 15));
  }
  return value;
}

// With the port closed nothing is written and the cycle does not move; then the first frame carries every
// status word, the host's address, the check word and the start word, and the eleventh clears word 9.
TEST_F(BsrImitation, FramesOverThePty) {
  Send(5);
  OpenPort();
  EXPECT_FALSE(Pending());
  Send(11);
  std::vector<Frame> frames(11);
  for (Frame& frame : frames) ASSERT_TRUE(ReadFrame(frame));
  EXPECT_FALSE(Pending());

  const Frame& first = frames[0];
  EXPECT_EQ(At<std::uint32_t>(first, 0), 44u);
  EXPECT_EQ(At<std::uint32_t>(first, 4), 22u);
  EXPECT_EQ(At<std::int64_t>(first, 8), kWallClockStart);
  for (std::size_t word = 0; word < 9; ++word) EXPECT_EQ(At<std::uint16_t>(first, 16 + 2 * word), 0x0303) << word;
  EXPECT_EQ(At<std::uint32_t>(first, 34), inet_addr(kOwnHost));
  Frame unchecked = first;
  unchecked[38] = unchecked[39] = 0;
  EXPECT_EQ(At<std::uint16_t>(first, 38), CheckWord(unchecked));
  EXPECT_EQ(At<std::uint32_t>(first, 40), 0xE4E5AB2Du);
  for (std::size_t i = 44; i < kFrameSize; ++i) ASSERT_EQ(first[i], 0) << i;

  const Frame& eleventh = frames[10];
  for (std::size_t word = 0; word < 8; ++word) EXPECT_EQ(At<std::uint16_t>(eleventh, 16 + 2 * word), 0x0303) << word;
  EXPECT_EQ(At<std::uint16_t>(eleventh, 32), 0);
  Frame uncheckedEleventh = eleventh;
  uncheckedEleventh[38] = uncheckedEleventh[39] = 0;
  EXPECT_EQ(At<std::uint16_t>(eleventh, 38), CheckWord(uncheckedEleventh));
  for (std::size_t word = 0; word < 9; ++word) EXPECT_EQ(At<std::uint16_t>(frames[9], 16 + 2 * word), 0x0303) << word;
}

// With the imitation switched on, housekeeping sends a frame on every third once-a-second step.
TEST_F(BsrImitation, HousekeepingSendsEveryThirdSecond) {
  OpenPort();
  g_bBsrImitation.store(1);
  for (int tick = 0; tick < 90; ++tick) h.advance(100ms);
  Frame frame;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(ReadFrame(frame)) << i;
  EXPECT_FALSE(Pending());
}

}  // namespace
}  // namespace engine::test
