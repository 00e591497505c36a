// The control thread's writes to its device: frames with their sequence numbers and counts, and texts.
#include "usb/usb_control_thread.h"

#include "platform/trace.h"

namespace usb {

bool CUsbControlThread::WriteFrame(const FrameBuilder& build) {
  std::lock_guard lock(m_writeLock);
  CUsbMessage frame;
  if (!build(frame, m_sentCounters)) return false;
  const std::uint16_t id = frame.GetId();
  if (!m_device || !m_device->Write(frame.bytes().data(), frame.size())) {
    CTRACE(0, "Error ({}) send data ID 0x{:04X} to device:{}", m_device ? m_device->GetLastStatus() : 0, id, m_name);
    return false;
  }
  CTRACE(5, "SENDING MSG ID: 0x{:04X} to device:{}", id, m_name);
  // Frames are numbered under this lock, so the sent sequence of an identifier has no gaps to count.
  std::lock_guard statisticsLock(m_statisticsLock);
  m_statistics.bytesSent += frame.size();
  if (id >= msgid::AUDIO_DATA && id <= msgid::GGS_TERM_STATE) {
    auto& entry = m_statistics.sent[id - msgid::AUDIO_DATA];
    entry.lastSequence = frame.GetSequence();
    ++entry.frames;
  }
  return true;
}

bool CUsbControlThread::WriteText(const std::string& text) {
  std::lock_guard lock(m_writeLock);
  if (!m_device || !m_device->Write(text.data(), text.size())) {
    CTRACE(0, "Error ({}) send data:{} to device:{}", m_device ? m_device->GetLastStatus() : 0, text, m_name);
    return false;
  }
  CTRACE(5, "SENDING MSG:{}", text);
  return true;
}

}  // namespace usb
