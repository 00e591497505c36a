// The USB sound channel's reading of what its device recorded, and the held-call sound that replaces it while
// a call is held; the second operator's voice is mixed into what is read.
#include "usb/usb_sound_channel.h"

#include "audio/audio_delay.h"
#include "audio/hold_signal_rhythm.h"
#include "audio/mix_pcm_samples.h"
#include "audio/my_sound.h"
#include "audio/signal_buffer.h"
#include "foundation/globals.h"
#include "foundation/sound_signal_cfg.h"
#include "platform/trace.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace usb {

namespace {

// Half a second of reads: long enough to span the beat of the device's blocks against the reads, and the
// lateness of either side that the ring has to ride out.
constexpr std::size_t kDrainWindowBytes = 8000;
// What counts as quiet for the drain: no sample of -48 dB of full scale or more.
constexpr int kQuietPeak = 128;
// How many of the device's blocks a paced read waits for when the ring holds less than it reads.
constexpr std::size_t kLateBlocks = 2;

// The device's blocks come late now and then on a busy machine: a paced read that finds less than it reads
// waits a little for the next block rather than reading a gap into the call. It waits two blocks' time at
// most, and never longer than its own length, so that a device that stopped delivering keeps the reader at
// its pace; the rest is then read as silence.
void awaitLateBlock(audio::AudioBuffer& record, std::size_t length, const SoundChannelClocks::RingWait& ringWait) {
  const auto block = static_cast<std::size_t>(std::max(foundation::g_PcmPacketBytes.load(), 1));
  const auto wait =
      std::chrono::duration_cast<std::chrono::microseconds>(audio::PcmDuration(std::min(kLateBlocks * block, length)));
  if (ringWait)
    ringWait(record, static_cast<int>(length), wait);
  else
    record.WaitForBytes(static_cast<int>(length), wait);
}

}  // namespace

bool CUsbSoundChannel::Read(void* buffer, std::size_t length) { return ReadRecorded(buffer, length, true); }

bool CUsbSoundChannel::ReadRecordData(std::int16_t* samples, int bytes) {
  return bytes >= 0 && ReadRecorded(samples, static_cast<std::size_t>(bytes), false);
}

bool CUsbSoundChannel::ReadRecorded(void* buffer, std::size_t length, bool paced) {
  if (length > kMaxTransfer) {
    CTRACE(2, "Sound channel {}: read of {} bytes refused (at most {})", GetDeviceName(), length, kMaxTransfer);
    return false;
  }
  if (!IsOpen()) return false;
  // The write lock, which Close and the second device's writes take, is not held while a read waits for a
  // late block or keeps its pace: a reader at raised priority would otherwise keep them out.
  {
    std::lock_guard read(m_readLock);
    const Buffers buffers = TakeBuffers();
    if (!buffers.record) return false;
    auto* samples = static_cast<std::int16_t*>(buffer);
    const int count = static_cast<int>(length);
    const bool muted = IsMuted();
    if (!muted) {
      DropBacklog(*buffers.record, length);
      if (paced) awaitLateBlock(*buffers.record, length, m_clocks.ringWait);
    }
    std::lock_guard write(m_writeLock);
    if (muted) {
      std::memset(buffer, 0, length);
    } else {
      if (m_secondRecord) {
        ReadWithSecondDevice(samples, length, *buffers.record);
      } else {
        buffers.record->Read(buffer, count);
        ApplyVolume(samples, length);
      }
      if (!m_holdActive.load()) PassOn(samples, length, buffers);
    }
    if (m_holdActive.load()) {
      std::memset(buffer, 0, length);
      if (m_holdSounding.load()) CopyHoldSound(samples, length);
    }
  }
  if (paced) m_readPacing.pace(length);
  m_lastReadCount = length;
  return true;
}

// The second operator's voice with this device's recording mixed in; the second operator hears the recording.
void CUsbSoundChannel::ReadWithSecondDevice(std::int16_t* samples, std::size_t length, audio::AudioBuffer& record) {
  const int count = static_cast<int>(length);
  if (!m_secondRecord->ReadRecordData(samples, count)) std::memset(samples, 0, length);
  std::array<std::int16_t, kMaxTransfer / 2 + 1> own;
  record.Read(own.data(), count);
  ApplyVolume(own.data(), length);
  if (m_secondPlay) m_secondPlay->WritePlayData(own.data(), count);
  audio::MixPcmSamples(samples, own.data(), count);
}

bool CUsbSoundChannel::ReadForMix(std::int16_t* samples, int bytes) {
  if (bytes < 0 || static_cast<std::size_t>(bytes) > kMaxTransfer) return false;
  std::lock_guard write(m_writeLock);
  const Buffers buffers = TakeBuffers();
  if (!IsOpen() || !buffers.record) return false;
  if (IsMuted()) return true;
  const auto length = static_cast<std::size_t>(bytes);
  DropBacklog(*buffers.record, length);
  buffers.record->Read(samples, bytes);
  PassOn(samples, length, buffers);
  m_lastReadCount = length;
  return true;
}

// The record ring is kept at most a read ahead of its reader. The first read keeps the newest part of what
// waited, at most one read: when that is less than the read, the read waits for the device's next block, and
// the reads that follow keep pace with the blocks as they come rather than a whole read behind them.
// Later, reads that found the ring empty in a stall of the device read silence, and what the device then
// delivered at once keeps the ring that much fuller for the rest of the call: when every read of a window
// found more than a read stored, the surplus is dropped at the head of the ring once it is quiet, unheard.
void CUsbSoundChannel::DropBacklog(audio::AudioBuffer& record, std::size_t length) {
  if (length == 0) return;
  const int read = static_cast<int>(length);
  const int stored = record.GetSize();
  if (m_dropBacklog) {
    m_dropBacklog = false;
    if (stored <= read) return;
    std::vector<char> discarded(static_cast<std::size_t>((stored - 1) / read * read));
    record.Read(discarded.data(), static_cast<int>(discarded.size()));
    return;
  }
  m_lowestStored = std::min(m_lowestStored, stored);
  m_windowRead += length;
  if (m_windowRead >= kDrainWindowBytes) {
    m_surplus = std::max(m_lowestStored - read, 0) & ~1;
    m_lowestStored = std::numeric_limits<int>::max();
    m_windowRead = 0;
  }
  // The read that follows still finds its whole length.
  if (m_surplus == 0 || stored < read + m_surplus || !record.DropQuiet(m_surplus, kQuietPeak)) return;
  m_surplus = 0;
  m_lowestStored = std::numeric_limits<int>::max();
  m_windowRead = 0;
}

// What was recorded goes on to the listening mixer (or its return is mixed in) and to the documenting copy.
void CUsbSoundChannel::PassOn(std::int16_t* samples, std::size_t length, const Buffers& buffers) {
  const int count = static_cast<int>(length);
  if (m_recordMixing.load()) {
    if (buffers.listeningReturn) buffers.listeningReturn->ReadMix(samples, count);
  } else if (buffers.listeningFeed) {
    buffers.listeningFeed->Write(samples, count);
  }
  if (m_documentingCopy) m_documentingCopy->WritePlayData(samples, count);
}

void CUsbSoundChannel::CopyHoldSound(std::int16_t* samples, std::size_t length) {
  const std::size_t soundBytes = m_holdSound.size() * 2;
  if (m_holdPosition >= soundBytes) {
    // The end was reached: this read stays silent and the next timer tick lets the sound start again.
    m_holdPosition = 0;
    m_holdSounding = false;
    return;
  }
  const std::size_t count = std::min(length, soundBytes - m_holdPosition) & ~std::size_t{1};
  std::memcpy(samples, m_holdSound.data() + m_holdPosition / 2, count);
  m_holdPosition += count;
}

bool CUsbSoundChannel::PlayHoldSound(bool start) {
  std::lock_guard read(m_readLock);
  if (!start) {
    m_holdTimer->stop();
    m_holdActive = false;
    m_holdSound.clear();
    return true;
  }
  const foundation::CSoundSignalCfg signal(foundation::CSoundSignalCfg::Held);
  if (!signal.IsEnabled()) return false;
  std::vector<std::int16_t> sound;
  if (signal.HasSoundFile()) {
    // A named file that does not load leaves hold off: the tone is only for a signal without a file.
    audio::CMySound file(signal.GetSoundFile());
    if (file.IsEmpty()) {
      CTRACE(2, "Sound channel {}: hold sound file \"{}\" not loaded", GetDeviceName(), signal.GetSoundFile());
      return false;
    }
    sound = file.GetSamples();
  } else if (!audio::BuildSignalBuffer(audio::kHeldCallSignal, {}, signal.GetVolume(), sound)) {
    return false;
  }
  m_holdSound = std::move(sound);
  m_holdActive = true;
  m_holdSounding = true;
  m_holdTimer->startPeriodic(audio::holdTimerPeriod(signal));
  return true;
}

void CUsbSoundChannel::OnHoldSoundPlayAgain() {
  CTRACE(5, "Enter - OnHoldSoundPlayAgain");
  audio::toggleHoldSignal(m_holdSounding);
  CTRACE(5, "Exit - OnHoldSoundPlayAgain");
}

}  // namespace usb
