/*
 * Opens a recorder and a player channel through the given host, holds them briefly and closes
 * them, over and over until a stop is requested. The constructor starts the thread and the
 * destructor stops it, so the host must outlive the object.
 */
#include "usb/test_usb_channel_thread.h"

namespace usb {

namespace {

constexpr int kTimeCritical = 15;
constexpr std::size_t kBufferSize = 256;
constexpr std::size_t kBufferCount = 256;

}  // namespace

CTestUsbChannelThread::CTestUsbChannelThread(SoundChannelHost& host, SoundChannelClocks clocks)
    : CMyThread("TestUsbChannelThread"), m_host(host), m_clocks(clocks) {
  SetThreadPriority(kTimeCritical);
  Resume();
}

// Stops here rather than in the base class, while the host reference and clocks that Main uses
// still exist.
CTestUsbChannelThread::~CTestUsbChannelThread() { Stop(); }

int CTestUsbChannelThread::Main() {
  if (!InitInstance()) return 0;
  SignalInitialised();
  while (!IsStopRequested()) {
    const auto recorder = OpenChannel(kRecordDevice, PSoundChannel::Recorder);
    const auto player = OpenChannel(kPlayDevice, PSoundChannel::Player);
    // The pause ends early on a stop request.
    if (WaitForMessages(kHoldOpen)) PumpMessages();
    recorder->Close();
    player->Close();
  }
  return ExitInstance();
}

std::unique_ptr<CUsbSoundChannel> CTestUsbChannelThread::OpenChannel(const std::string& device,
                                                                     PSoundChannel::Directions direction) {
  auto channel = std::make_unique<CUsbSoundChannel>(m_host, m_clocks);
  // A failed Open still returns the channel, only without buffers, so Main can call Close without
  // a null check.
  if (channel->Open(device, kDocumentingDevice, direction, 1, 8000, 16)) channel->SetBuffers(kBufferSize, kBufferCount);
  return channel;
}

}  // namespace usb
