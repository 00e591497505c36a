// engine/timing_marks.cpp - Test-mode marks of the engine's message handling: the DTR and RTS lines of the
// test serial port show a measuring device when handling starts, reacts and ends, and the connection and
// reaction times are printed in the information window. Without "Terminal Test Mode" they do nothing.
#include "engine/test_mode_line.h"

#include "engine/journal.h"

#include "foundation/globals.h"

#include <chrono>

#include <fmt/format.h>

namespace engine {
namespace {

bool TestMode() { return foundation::g_bTerminalTestMode.load() != 0; }

std::int64_t TickCount() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void CTestModeLine::TimingStart() {
  if (!TestMode()) return;
  m_HandlingStartTick = TickCount();
  SetSerialLines(true, false);
}

void CTestModeLine::TimingEnd() {
  if (!TestMode()) return;
  m_HandlingStartTick = 0;
  SetSerialLines(false, false);
}

void CTestModeLine::TimingConnected() {
  if (!TestMode()) return;
  SetSerialLines(false, false);
  PostInfoMessage(m_DialogQueue, fmt::format("Время соединения:{} (мсек)\n", TickCount() - m_HandlingStartTick));
  m_HandlingStartTick = 0;
}

void CTestModeLine::TimingReaction() {
  if (!TestMode()) return;
  {
    std::lock_guard lock(m_SerialPortMutex);
    if (m_SerialPort.isOpen()) {
      m_SerialPort.setRts(true);
      m_SerialPort.setRts(false);
    }
  }
  PostInfoMessage(m_DialogQueue, fmt::format("Время реакции:{} (мсек)\n", TickCount() - m_HandlingStartTick));
}

}  // namespace engine
