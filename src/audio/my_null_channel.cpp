#include "audio/my_null_channel.h"

#include "platform/trace.h"

#include <cstring>

namespace audio {

namespace {

std::unique_ptr<AudioDelay> makePacing(AudioDelay::TimeSource* time) {
  return time ? std::make_unique<AudioDelay>(*time) : std::make_unique<AudioDelay>();
}

// 8000 samples of 16 bits a second: 16 bytes make one millisecond.
constexpr std::size_t kBytesPerMs = 16;

}  // namespace

CMyNullChannel::CMyNullChannel(AudioDelay::TimeSource* time)
    : m_writePacing(makePacing(time)), m_readPacing(makePacing(time)) {
  CTRACE(5, "Creating NULL channel");
}

CMyNullChannel::~CMyNullChannel() { CTRACE(5, "Deleting NULL channel"); }

bool CMyNullChannel::Read(void* buffer, std::size_t length) {
  std::memset(buffer, 0, length);
  m_readPacing->Delay(static_cast<int>(length / kBytesPerMs));
  m_lastReadCount = length;
  return true;
}

bool CMyNullChannel::Write(const void*, std::size_t length) {
  m_writePacing->Delay(static_cast<int>(length / kBytesPerMs));
  m_lastWriteCount = length;
  return true;
}

bool CMyNullChannel::Close() {
  m_open = false;
  return true;
}

}  // namespace audio
