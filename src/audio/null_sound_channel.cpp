/*
 * Acts as a sound device without hardware: Write discards, Read gives the listening mix, the hold
 * signal or silence, and both keep real-time pace. The mix wins over the hold signal.
 * StartRemoteHoldSound loads the signal and starts the timer, whose tick inverts m_playing and,
 * when a hold device is named, has the host play the signal there. The sound, its position and the
 * device name change under m_holdLock, the listening buffers under m_bufferLock.
 */
#include "audio/null_sound_channel.h"

#include "audio/hold_signal_rhythm.h"
#include "audio/my_sound.h"
#include "audio/read_sound_once.h"
#include "audio/signal_buffer.h"
#include "foundation/sound_signal_cfg.h"
#include "platform/trace.h"

#include <cstring>

namespace audio {

namespace {

// The tone played on a hold device without a signal file: one 100 ms period of 751 Hz.
constexpr int kHoldTonePeriodMs = 100;
constexpr int kHoldToneFrequency = 751;

}  // namespace

CNullSoundChannel::CNullSoundChannel(const std::string& deviceName, const std::string& documentingDevice,
                                     NullChannelHost* host, ChannelClocks clocks)
    : m_name(deviceName),
      m_documentingDevice(documentingDevice),
      m_host(host),
      m_writePacing(clocks.time),
      m_readPacing(clocks.time) {
  m_holdTimer = std::make_unique<platform::Timer>(clocks.timers ? *clocks.timers : platform::timerService(),
                                                  [this](platform::Timer&) { OnRemoteHoldSoundAgain(); });
  CTRACE(5, "Creating NULL Sound Channel");
}

CNullSoundChannel::~CNullSoundChannel() {
  // The exchange tells whether AttachToMixer ran, so a channel that was not attached asks nothing
  // of the host. Leaving comes first, while the members are still whole.
  if (m_listener.exchange(false) && m_host) m_host->RemoveFromListeningMixer(*this);
  // The timer goes before StopHoldSound, as a later tick could invert m_playing back to true.
  m_holdTimer.reset();
  StopHoldSound();
  CTRACE(5, "Deleting NULL Sound Channel");
}

bool CNullSoundChannel::Read(void* buffer, std::size_t length) {
  std::memset(buffer, 0, length);
  if (m_listener.load())
    ReadListening(buffer, length);
  else if (m_playing.load())
    ReadHoldSound(buffer, length);
  m_readPacing.pace(length);
  m_lastReadCount = length;
  // A closed channel still fills the buffer and paces; the result alone tells the caller that it
  // is closed.
  return m_open.load();
}

void CNullSoundChannel::ReadListening(void* buffer, std::size_t length) {
  const std::shared_ptr<AudioBuffer> mix = GetSecondListeningBuffer();
  if (!mix || length == 0) return;
  const int count = static_cast<int>(length);
  // The flag is used up once a buffer is there, so silent reads before that do not cost the
  // catch-up.
  if (m_firstRead) {
    m_firstRead = false;
    // The first read starts at most two reads' worth behind the mixer.
    const int reads = mix->GetSize() / count;
    // With 1600 bytes waiting and reads of 320, reads is 5: 960 bytes are dropped and 640 remain.
    if (reads > 2) {
      std::vector<char> discarded(static_cast<std::size_t>(reads - 2) * length);
      mix->Read(discarded.data(), static_cast<int>(discarded.size()));
    }
  }
  mix->Read(buffer, count);
}

void CNullSoundChannel::ReadHoldSound(void* buffer, std::size_t length) {
  std::lock_guard guard(m_holdLock);
  if (m_holdSound.empty()) {
    m_holdPosition = 0;
    return;
  }
  // While a device plays the signal the channel itself stays silent.
  if (!m_holdDevice.empty()) return;
  // With the flag cleared here, the next tick sets it and the signal can sound again.
  if (readSoundOnce(m_holdSound, m_holdPosition, buffer, length)) m_playing = false;
}

bool CNullSoundChannel::Write(const void*, std::size_t length) {
  m_writePacing.pace(length);
  m_lastWriteCount = length;
  return m_open.load();
}

bool CNullSoundChannel::Close() {
  // Stopped before the flag is cleared, for the same reason as in the destructor.
  m_holdTimer->stop();
  StopHoldSound();
  m_open = false;
  return true;
}

void CNullSoundChannel::StopHoldSound() {
  std::lock_guard guard(m_holdLock);
  m_holdSound.clear();
  m_holdPosition = 0;
  m_holdDevice.clear();
  m_playing = false;
}

void CNullSoundChannel::AttachToMixer() {
  m_listener = true;
  if (m_host) m_host->AddToListeningMixer(*this);
}

void CNullSoundChannel::StartRemoteHoldSound(const std::string& holdDevice) {
  const foundation::CSoundSignalCfg signal(foundation::CSoundSignalCfg::Held);
  {
    std::lock_guard guard(m_holdLock);
    // The device is noted even when the signal is disabled or cannot be built; the timer is not
    // started then.
    m_holdDevice = holdDevice;
    if (!signal.IsEnabled()) return;
    std::vector<int16_t> sound;
    if (!BuildSignalBuffer(kHeldCallSignal, signal.GetSoundFile(), signal.GetVolume(), sound)) return;
    m_holdSound = std::move(sound);
    m_holdPosition = 0;
    m_playing = true;
  }
  // The first tick runs at once: it plays the signal on the hold device, and in the channel it inverts the
  // flag just set, so the channel's own signal starts at the first timer tick.
  OnRemoteHoldSoundAgain();
  m_holdTimer->startPeriodic(holdTimerPeriod(signal));
}

void CNullSoundChannel::OnRemoteHoldSoundAgain() {
  CTRACE(5, "Enter - OnRemoteHoldSoundAgain");
  toggleHoldSignal(m_playing);
  std::string device;
  {
    std::lock_guard guard(m_holdLock);
    // Copied out so that the host is called without m_holdLock and a Read on another thread need
    // not wait for it.
    device = m_holdDevice;
  }
  // The device is served on each tick whatever m_playing says; that flag shapes just the channel's
  // own reads.
  if (!device.empty() && m_host) {
    const foundation::CSoundSignalCfg signal(foundation::CSoundSignalCfg::Held);
    if (signal.HasSoundFile())
      m_host->PlaySoundFile(signal.GetVolume(), device, {}, signal.GetSoundFile());
    else
      m_host->PlaySine(signal.GetVolume(), device, {}, kHoldTonePeriodMs, kHoldToneFrequency, 0, 0, 0, 0);
  }
  CTRACE(5, "Exit - OnRemoteHoldSoundAgain");
}

// Read takes its audio from the second buffer; the first is merely stored and handed back.
void CNullSoundChannel::SetFirstListeningBuffer(std::shared_ptr<AudioBuffer> buffer) {
  std::lock_guard guard(m_bufferLock);
  m_firstListening = std::move(buffer);
}

void CNullSoundChannel::SetSecondListeningBuffer(std::shared_ptr<AudioBuffer> buffer) {
  std::lock_guard guard(m_bufferLock);
  m_secondListening = std::move(buffer);
}

std::shared_ptr<AudioBuffer> CNullSoundChannel::GetFirstListeningBuffer() const {
  std::lock_guard guard(m_bufferLock);
  return m_firstListening;
}

std::shared_ptr<AudioBuffer> CNullSoundChannel::GetSecondListeningBuffer() const {
  std::lock_guard guard(m_bufferLock);
  // The returned copy keeps the buffer alive for its reader while a setter replaces the member.
  return m_secondListening;
}

}  // namespace audio
