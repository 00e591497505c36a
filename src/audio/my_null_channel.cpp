/*
 * Stands in for a sound device: Read zeroes the buffer, Write ignores its data, and both then wait
 * in their own pacing before they report the full length as done.
 */
#include "audio/my_null_channel.h"

#include "platform/trace.h"

#include <cstring>

namespace audio {

CMyNullChannel::CMyNullChannel(AudioDelay::TimeSource* time)
    : m_writePacing(time), m_readPacing(time) {
  CTRACE(5, "Creating NULL channel");
}

CMyNullChannel::~CMyNullChannel() { CTRACE(5, "Deleting NULL channel"); }

bool CMyNullChannel::Read(void* buffer, std::size_t length) {
  std::memset(buffer, 0, length);
  m_readPacing.pace(length);
  m_lastReadCount = length;
  return true;
}

bool CMyNullChannel::Write(const void*, std::size_t length) {
  m_writePacing.pace(length);
  m_lastWriteCount = length;
  return true;
}

bool CMyNullChannel::Close() {
  // Read and Write do not consult this flag.
  m_open = false;
  return true;
}

}  // namespace audio
