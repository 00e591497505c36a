// engine/test_mode_line.h - CTestModeLine, the test serial port of "Terminal Test Mode": its DTR and RTS
// lines mark the engine's handling for a measuring device, the connection and reaction times go to the
// information window, and it carries the imitated radio interface unit messages.
//
// Threads: Initialise opens the port on the user-interface thread; the link thread sets its lines and
// writes to it. The port and the imitation's fault cycle are under m_SerialPortMutex. The rest is link
// thread only.
#pragma once

#include "platform/serial_channel.h"

#include <cstdint>
#include <mutex>

namespace foundation {
class Queue;
}
namespace platform {
class Config;
}

namespace engine {

class WebFormPort;

class CTestModeLine {
public:
  /// The opening and the times are reported as information texts to `dialogQueue`.
  explicit CTestModeLine(foundation::Queue& dialogQueue) : m_DialogQueue(dialogQueue) {}
  CTestModeLine(const CTestModeLine&) = delete;
  CTestModeLine& operator=(const CTestModeLine&) = delete;

  /// Opens the port the parameters name with both lines dropped and adds its settings to `page` (when
  /// given). User-interface thread.
  void OpenTestSerialPort(const platform::Config& parameters, WebFormPort* page);

  // Handling marks; without "Terminal Test Mode" they do nothing.
  void TimingStart();
  void TimingEnd();
  void TimingConnected();
  void TimingReaction();

  /// Writes one imitated radio interface unit message when the port is open. A test may call it while
  /// the link thread idles between two syncs.
  void SendBsrImitation();
  /// The housekeeping's once-a-second call: while the imitation is on, every third call sends a message.
  void ImitationStep();

private:
  void SetSerialLines(bool dtr, bool rts);

  foundation::Queue& m_DialogQueue;
  std::mutex m_SerialPortMutex;
  platform::SerialChannel m_SerialPort;
  std::uint32_t m_BsrImitationCycle = 0;  // under m_SerialPortMutex
  std::uint32_t m_BsrImitationPass = 0;
  std::int64_t m_HandlingStartTick = 0;  // millisecond tick at which handling began
};

}  // namespace engine
