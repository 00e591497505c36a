// engine/bsr_imitation.cpp - The imitation of a radio interface unit's status message on the test serial
// port: every status word reads 0x0303 except the one the fault cycle clears.
#include "engine/test_mode_line.h"

#include "foundation/globals.h"
#include "foundation/host_address.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"

#include <array>
#include <cstring>

namespace engine {
namespace {

constexpr std::size_t kFrameSize = 1472;
constexpr std::uint32_t kStartWord = 0xE4E5AB2D;
constexpr std::size_t kStatusOffset = 16;
constexpr std::size_t kStatusWords = 9;
constexpr std::size_t kHostOffset = 34;
constexpr std::size_t kCheckOffset = 38;
constexpr std::size_t kStartOffset = 40;
/// Messages in one fault cycle; the one after it clears nothing and starts the next cycle.
constexpr std::uint32_t kCycleLength = 180;
/// The imitation sends on every third step.
constexpr std::uint32_t kImitationSteps = 2;

template <class T>
void Put(std::array<std::byte, kFrameSize>& frame, std::size_t offset, T value) {
  std::memcpy(frame.data() + offset, &value, sizeof value);
}

/// The status word (1-9) that message `cycle` (1-181) clears, 0 for none: ten messages with all words
/// set, then ten with one word cleared, word 9 first and then words 1 to 8.
std::size_t ClearedWord(std::uint32_t cycle) {
  if (cycle < 1 || cycle > kCycleLength) return 0;
  const std::uint32_t block = (cycle - 1) / 10;
  if (block % 2 == 0) return 0;
  const std::uint32_t index = block / 2;
  return index == 0 ? kStatusWords : index;
}

/// Start 0xAAAA; for each 16-bit word before the check word: exclusive-or it in, rotate left by one.
std::uint16_t BsrCheckWord(const std::byte* frame) {
  std::uint16_t value = 0xAAAA;
  for (std::size_t offset = 0; offset < kCheckOffset; offset += 2) {
    std::uint16_t word = 0;
    std::memcpy(&word, frame + offset, sizeof word);
    value ^= word;
    value = static_cast<std::uint16_t>((value << 1) | (value >> 15));
  }
  return value;
}

}  // namespace

void CTestModeLine::SendBsrImitation() {
  std::lock_guard lock(m_SerialPortMutex);
  if (!m_SerialPort.isOpen()) return;
  const std::uint32_t cycle = ++m_BsrImitationCycle;
  if (cycle > kCycleLength) m_BsrImitationCycle = 0;

  std::array<std::byte, kFrameSize> frame{};
  Put<std::uint32_t>(frame, 0, 44);
  Put<std::uint32_t>(frame, 4, 22);
  Put<std::int64_t>(frame, 8, foundation::NowMicroseconds());
  for (std::size_t word = 1; word <= kStatusWords; ++word)
    if (word != ClearedWord(cycle)) Put<std::uint16_t>(frame, kStatusOffset + 2 * (word - 1), 0x0303);
  Put<std::uint32_t>(frame, kHostOffset, foundation::GetHostIpAddress());
  Put<std::uint16_t>(frame, kCheckOffset, BsrCheckWord(frame.data()));
  Put<std::uint32_t>(frame, kStartOffset, kStartWord);

  if (!m_SerialPort.write(frame)) {
    CTRACE(2, "LinkThread: the unit imitation could not be written; the serial port is closed");
    m_SerialPort.close();
  }
}

void CTestModeLine::ImitationStep() {
  if (foundation::g_bBsrImitation.load() == 0 || ++m_BsrImitationPass <= kImitationSteps) return;
  m_BsrImitationPass = 0;
  SendBsrImitation();
}

}  // namespace engine
