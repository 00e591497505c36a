/*
 * Runs one playback on its own thread, from the constructor's Resume to the finished flag. Main
 * chooses the file or the tones by m_toneMode, plays through the PlayChannel given at construction
 * and closes it. Another thread can cut this short through StopPlaying or AbortPlaying, which act
 * on the same channel; its pointer stays fixed for the player's life.
 */
#include "usb/usb_play_sound_thread.h"

#include "platform/contained_work.h"
#include "platform/trace.h"

#include <system_error>

namespace usb {

namespace {

constexpr int kTimeCritical = 15;

}  // namespace

// m_deviceName reads m_channel because the parameter has been moved from by then, so m_channel
// must stay declared before it.
CUsbPlaySoundThread::CUsbPlaySoundThread(std::filesystem::path fileName, std::unique_ptr<PlayChannel> channel)
    : CMyThread("File play thread"),
      m_fileName(std::move(fileName)),
      m_toneMode(false),
      m_channel(std::move(channel)),
      m_deviceName(m_channel ? m_channel->GetDeviceName() : std::string()) {
  SetThreadPriority(kTimeCritical);
  // Resume comes last because Main may run at once on the new thread: the members are set by now,
  // and the class is final, so the virtual call reaches this Main.
  Resume();
}

CUsbPlaySoundThread::CUsbPlaySoundThread(std::unique_ptr<PlayChannel> channel, ToneSequence tones)
    : CMyThread("Sine generator thread"),
      m_tones(tones),
      m_toneMode(true),
      m_channel(std::move(channel)),
      m_deviceName(m_channel ? m_channel->GetDeviceName() : std::string()) {
  SetThreadPriority(kTimeCritical);
  Resume();
}

CUsbPlaySoundThread::CUsbPlaySoundThread() : CMyThread("Play sound thread"), m_toneMode(false) {
  SetThreadPriority(kTimeCritical);
  Resume();
}

CUsbPlaySoundThread::~CUsbPlaySoundThread() {
  // The thread uses the members, so it has to end before they are destroyed.
  StopPlaying();
}

void CUsbPlaySoundThread::StopPlaying() {
  // Abort goes first so that Stop does not wait for the whole sound to play out.
  if (m_channel)
    m_channel->Abort();
  Stop();
  if (m_channel)
    m_channel->Close();
}

void CUsbPlaySoundThread::AbortPlaying() {
  if (!m_channel) return;
  m_channel->Abort();
  m_channel->Close();
}

int CUsbPlaySoundThread::Main() {
  if (m_channel) {
    // A file that cannot be read or a channel that fails ends this playback only, never the process.
    platform::runContained(m_deviceName, m_toneMode ? "A tone playback" : "A file playback", [this] {
      if (m_toneMode)
        PlayTones();
      else
        PlayFile();
    });
    m_channel->Close();
  }
  // Stored after Close with release order, so a thread that sees IsFinished true also sees what
  // Close did.
  m_finished.store(true, std::memory_order_release);
  return 0;
}

void CUsbPlaySoundThread::PlayFile() {
  const std::string file = m_fileName.string();
  std::error_code error;
  // The error_code overload reports a path that cannot be examined as missing instead of throwing.
  if (m_fileName.empty() || !std::filesystem::exists(m_fileName, error)) {
    CTRACE(5, "Playing thread NOT running:no file\tDevice:{}\tFile:{}", m_deviceName, file);
    return;
  }
  CTRACE(5, "Playing thread running\tDevice:{}\tFile:{}", m_deviceName, file);
  const audio::CMySound sound(m_fileName);
  m_channel->PlaySound(sound);
  CTRACE(5, "Playing thread stopped\tDevice:{}\tFile:{}", m_deviceName, file);
}

void CUsbPlaySoundThread::PlayTones() {
  const auto fields = fmt::format("\tGenerate sine Duration:{} freq1:{} freq2:{} freq3:{} silence:{} pulse:{}",
                                  m_tones.tonePeriodMs, m_tones.frequency1, m_tones.frequency2, m_tones.frequency3,
                                  m_tones.silencePeriodMs, m_tones.pulses);
  CTRACE(5, "Playing thread running\tDevice:{}{}", m_deviceName, fields);
  m_channel->PlaySineSequence(m_tones.tonePeriodMs, m_tones.frequency1, m_tones.frequency2, m_tones.frequency3,
                              m_tones.silencePeriodMs, m_tones.pulses);
  CTRACE(5, "Playing thread stopped\tDevice:{}{}", m_deviceName, fields);
}

}  // namespace usb
