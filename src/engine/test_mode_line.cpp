// engine/test_mode_line.cpp - Opening the test serial port and setting its lines.
#include "engine/test_mode_line.h"

#include "engine/journal.h"
#include "engine/ports/web_form_port.h"
#include "platform/config_store.h"
#include "platform/trace.h"

#include <fmt/format.h>

namespace engine {

// The outcome is reported as an information text, not returned, and the page gets its fields
// whether or not the port opened.
void CTestModeLine::OpenTestSerialPort(const platform::Config& parameters, WebFormPort* page) {
  platform::SerialSettings settings;
  settings.port = parameters.getString("PortName", "/dev/ttyS0");
  settings.speed = parameters.getInteger("PortSpeed", 9600);
  settings.dataBits = parameters.getInteger("PortDataBits", 8);
  settings.parity = parameters.getInteger("PortParity", 0);
  settings.stopBits = parameters.getInteger("PortStopBits", 1);
  // Taken once the parameters are read and held to the end, because the settings put on the page
  // are read from the port itself.
  std::lock_guard lock(m_SerialPortMutex);
  std::string error;
  if (m_SerialPort.open(settings, error)) {
    PostInfoMessage(m_DialogQueue, fmt::format("Serial port {} is opened\n", settings.port));
    // Both lines start low, so a measuring device sees no mark until TimingStart raises DTR.
    m_SerialPort.setRts(false);
    m_SerialPort.setDtr(false);
  } else {
    CTRACE(2, "Serial port {}: {}", settings.port, error);
    PostInfoMessage(m_DialogQueue, fmt::format("Serial port {} is NOT opened\n", settings.port));
  }
  if (!page) return;
  const platform::SerialSettings& port = m_SerialPort.settings();
  page->AddStringField("PortName", "Последовательный порт:", 25, port.port);
  page->AddIntegerField("PortSpeed", "           Скорость:", 9600, 115200, port.speed, {});
  page->AddIntegerField("PortDataBits", "    Битов данных:", 8, 9, port.dataBits, {});
  page->AddIntegerField("PortParity", "        Четность:", 0, 5, port.parity,
                        "0 - DefaultParity, 1 - NoParity, 2 - EvenParity, 3 - OddParity, 4 - MarkParity, "
                        "5 - SpaceParity");
  page->AddIntegerField("PortStopBits", "      Стоп-битов:", 1, 2, port.stopBits, {});
}

void CTestModeLine::SetSerialLines(bool dtr, bool rts) {
  std::lock_guard lock(m_SerialPortMutex);
  // With the port closed the marks are dropped silently, so the timing methods need no check of
  // their own. DTR changes before RTS, in two separate steps.
  if (!m_SerialPort.isOpen()) return;
  m_SerialPort.setDtr(dtr);
  m_SerialPort.setRts(rts);
}

}  // namespace engine
