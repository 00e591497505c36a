/*
 * Carries audio between two calls through a pair of rings that the two ends use in opposite roles.
 * Link hands them out, the first Write or Read on an end sizes its ring to the block length, and
 * later calls move bytes and then wait in the pacing. While hold is active, Read on a linked end
 * takes its audio from the hold sound instead, and the timer's tick switches that sound on and off
 * through m_playing.
 */
#include "audio/link_channel.h"

#include "audio/hold_signal_rhythm.h"
#include "audio/my_sound.h"
#include "audio/read_sound_once.h"
#include "audio/signal_buffer.h"
#include "foundation/sound_signal_cfg.h"
#include "platform/trace.h"

#include <cstring>
#include <filesystem>

namespace audio {

namespace {

// A ring holds three blocks of the size its end moves. Sizing empties the ring, so a ring that already has
// that size is left alone: the peer's first blocks must not be lost when this end starts later.
void sizeRing(AudioBuffer& ring, std::size_t length) {
  // Blocks of 320 bytes make a ring of 960, which is 60 ms of audio at the channel's pace.
  const int size = static_cast<int>(3 * length);
  if (ring.GetBufferSize() != size) ring.Resize(size);
}

}  // namespace

CLinkChannel::CLinkChannel(std::string name, ChannelClocks clocks)
    : m_name(std::move(name)), m_writePacing(clocks.time), m_readPacing(clocks.time) {
  m_holdTimer = std::make_unique<platform::Timer>(clocks.timers ? *clocks.timers : platform::timerService(),
                                                  [this](platform::Timer&) { OnHoldSoundPlayAgain(); });
  CTRACE(5, "Creating LINK channel:\t{}", m_name);
}

CLinkChannel::~CLinkChannel() {
  // The tick works on this object through a raw pointer, so the timer goes before the other
  // members.
  m_holdTimer.reset();
  CTRACE(5, "Deleting LINK channel:\t{}", m_name);
}

bool CLinkChannel::Link(CLinkChannel& peer) {
  auto input = std::make_shared<AudioBuffer>();
  auto output = std::make_shared<AudioBuffer>();
  SetRings(input, output);
  peer.SetRings(output, input);
  return true;
}

void CLinkChannel::SetRings(std::shared_ptr<AudioBuffer> input, std::shared_ptr<AudioBuffer> output) {
  std::lock_guard guard(m_ringLock);
  m_rings = {std::move(input), std::move(output)};
  // The new rings are not sized for this end's blocks yet, so both first-use flags are armed
  // again.
  m_firstRead = m_firstWrite = true;
}

bool CLinkChannel::IsLinked() const {
  std::lock_guard guard(m_ringLock);
  return m_rings.input && m_rings.output;
}

CLinkChannel::Rings CLinkChannel::TakeRings() const {
  std::lock_guard guard(m_ringLock);
  return m_rings;
}

bool CLinkChannel::Write(const void* buffer, std::size_t length) {
  std::shared_ptr<AudioBuffer> output;
  {
    std::lock_guard guard(m_ringLock);
    // The copied pointer keeps the ring alive if SetRings replaces it meanwhile, so the transfer
    // can run outside m_ringLock.
    output = m_rings.output;
    if (output && m_firstWrite) {
      m_firstWrite = false;
      sizeRing(*output, length);
    }
  }
  if (output) output->Write(buffer, static_cast<int>(length));
  m_writePacing.pace(length);
  m_lastWriteCount = length;
  return true;
}

bool CLinkChannel::Read(void* buffer, std::size_t length) {
  std::shared_ptr<AudioBuffer> input;
  {
    std::lock_guard guard(m_ringLock);
    input = m_rings.input;
    if (input && m_firstRead) {
      m_firstRead = false;
      sizeRing(*input, length);
    }
  }
  if (input) {
    // During hold the input ring is not drained, so the peer's writes push out its oldest audio.
    if (m_holdActive.load())
      ReadHoldSound(buffer, length);
    else
      input->Read(buffer, static_cast<int>(length));
  } else {
    std::memset(buffer, 0, length);
  }
  m_readPacing.pace(length);
  m_lastReadCount = length;
  return true;
}

void CLinkChannel::ReadHoldSound(void* buffer, std::size_t length) {
  std::lock_guard guard(m_holdLock);
  std::memset(buffer, 0, length);
  if (!m_playing.load() || m_holdSound.empty()) return;
  // Clearing the flag here makes the next tick switch the sound on again rather than off.
  if (readSoundOnce(m_holdSound, m_holdPosition, buffer, length)) m_playing = false;
}

bool CLinkChannel::Close() {
  // Read and Write do not look at this flag and go on working after Close.
  m_open = false;
  return true;
}

void CLinkChannel::SetHoldSound(bool on) {
  std::lock_guard guard(m_holdLock);
  if (!on) {
    // The tick does not take m_holdLock, so stopping the timer while holding it cannot deadlock on
    // that lock.
    m_holdTimer->stop();
    m_holdActive = false;
    m_holdSound.clear();
    return;
  }
  const foundation::CSoundSignalCfg signal(foundation::CSoundSignalCfg::Held);
  if (!signal.IsEnabled()) return;
  std::vector<int16_t> sound;
  const std::string file = signal.GetSoundFile();
  // An existing file that CMySound refuses ends the start below; the built signal is not tried in
  // its place.
  if (!file.empty() && std::filesystem::exists(file)) {
    CMySound loaded(file);
    sound = loaded.GetSamples();
  } else if (!BuildSignalBuffer(kHeldCallSignal, {}, signal.GetVolume(), sound)) {
    return;
  }
  if (sound.empty()) {
    CTRACE(2, "LINK channel {}: the hold sound \"{}\" did not load", m_name, file);
    return;
  }
  m_holdSound = std::move(sound);
  m_holdPosition = 0;
  m_holdActive = true;
  m_playing = true;
  m_holdTimer->startPeriodic(holdTimerPeriod(signal));
}

void CLinkChannel::OnHoldSoundPlayAgain() {
  CTRACE(5, "Enter - OnHoldSoundPlayAgain");
  toggleHoldSignal(m_playing);
  CTRACE(5, "Exit - OnHoldSoundPlayAgain");
}

}  // namespace audio
