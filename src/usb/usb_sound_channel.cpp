// The USB sound channel's binding to its device (open, close, the documenting copy), its writes and its
// settings. Reading and the held-call sound are in usb_sound_channel_read.cpp.
#include "usb/usb_sound_channel.h"

#include "audio/mix_pcm_samples.h"
#include "foundation/globals.h"
#include "platform/trace.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace usb {

CUsbSoundChannel::CUsbSoundChannel(SoundChannelHost& host, SoundChannelClocks clocks)
    : m_host(host),
      m_clocks(clocks),
      m_writePacing(clocks.time),
      m_readPacing(clocks.time),
      m_timers(clocks.timers ? *clocks.timers : platform::timerService()) {
  CTRACE(5, "(1)CUsbSoundChannel::CUsbSoundChannel() {}", reinterpret_cast<std::uintptr_t>(this));
  // True from the start when the host names no radio documenting device; Open can turn it on later
  // but does not turn it off.
  m_radioDocumenting = m_host.GetRadioDocumentizeDevice().empty();
  m_holdTimer = std::make_unique<platform::Timer>(m_timers, [this](platform::Timer&) { OnHoldSoundPlayAgain(); });
}

CUsbSoundChannel::CUsbSoundChannel(const std::string& device, const std::string& documentingDevice,
                                   Directions direction, SoundChannelHost& host, SoundChannelClocks clocks)
    : CUsbSoundChannel(host, clocks) {
  // The delegated constructor has finished, so the object counts as built: if Open throws, the
  // destructor still runs and detaches the channel.
  Open(device, documentingDevice, direction);
}

CUsbSoundChannel::~CUsbSoundChannel() {
  CTRACE(5, "CUsbSoundChannel::~CUsbSoundChannel() {}", reinterpret_cast<std::uintptr_t>(this));
  // The timer's callback holds `this`, so the timer goes before the channel is taken apart.
  m_holdTimer.reset();
  Close();
}

// The three format arguments are unnamed and have no effect. When AttachChannel fails, the channel
// stays closed but keeps the new names and direction.
bool CUsbSoundChannel::Open(const std::string& device, const std::string& documentingDevice, Directions direction,
                            unsigned, unsigned, unsigned) {
  std::lock_guard write(m_writeLock);
  Close();
  {
    // Released before the host is called: the name lock is not recursive, and GetDeviceName and
    // OpenDocumentingCopy take it again.
    std::lock_guard names(m_nameLock);
    m_deviceName = device;
    m_documentingDevice = documentingDevice;
  }
  if (m_host.GetRadioDocumentizeDevice() == documentingDevice) m_radioDocumenting = true;
  m_direction = direction;
  // Names and direction are set by now because the host receives the channel itself and can ask it
  // for both.
  if (m_host.AttachChannel(*this, device, direction == Player)) {
    m_open = true;
    CTRACE(5, "Sound channel open: {}", device);
    OpenDocumentingCopy();
    m_host.AddChannelToListeningMixer(*this);
  }
  return m_open.load();
}

// Also runs on a channel that was never opened, as Open calls it first. The write lock makes it
// wait for the blocks of a running write, so the copy and the second operator's channels are not
// destroyed while WriteBlocks uses them.
bool CUsbSoundChannel::Close() {
  std::lock_guard write(m_writeLock);
  m_open = false;
  m_host.RemoveChannelFromListeningMixer(*this);
  m_host.DetachChannel(*this);
  m_documentingCopy.reset();
  CloseSecondDeviceChannels();
  return true;
}

bool CUsbSoundChannel::Abort() {
  // Set without the write lock, so that it reaches a writer that is holding it.
  m_aborted = true;
  return true;
}

void CUsbSoundChannel::OpenDocumentingCopy() {
  m_documentingCopy.reset();
  std::string device;
  std::string documenting;
  {
    // Copied out so that the name lock is not held while the copy opens through the host.
    std::lock_guard names(m_nameLock);
    device = m_deviceName;
    documenting = m_documentingDevice;
  }
  if (documenting.empty() || documenting == device) return;
  // The copy names its own device as its documenting device, so that it makes no copy of its own.
  auto copy = std::make_unique<CUsbSoundChannel>(documenting, documenting, Player, m_host, m_clocks);
  // A copy that cannot open is dropped, and this channel goes on without one.
  if (!copy->IsOpen()) return;
  copy->MarkSecondary();
  m_documentingCopy = std::move(copy);
}

bool CUsbSoundChannel::Write(const void* buffer, std::size_t length) {
  if (length > kMaxTransfer) {
    CTRACE(2, "Sound channel {}: write of {} bytes refused (at most {})", GetDeviceName(), length, kMaxTransfer);
    return false;
  }
  {
    std::lock_guard write(m_writeLock);
    if (!IsOpen()) return false;
    // Volume and mixing change samples in place, so they work on a copy of the caller's data.
    std::array<std::int16_t, kMaxTransfer / 2 + 1> work;
    std::memcpy(work.data(), buffer, length);
    WriteBlocks(work.data(), length);
  }
  // Paced without the lock: Close must not wait behind a writer at raised priority.
  m_writePacing.pace(length);
  return true;
}

bool CUsbSoundChannel::WritePlayData(const std::int16_t* samples, int bytes) {
  if (bytes < 0 || static_cast<std::size_t>(bytes) > kMaxTransfer) return false;
  std::lock_guard write(m_writeLock);
  if (!IsOpen()) return false;
  std::array<std::int16_t, kMaxTransfer / 2 + 1> work;
  std::memcpy(work.data(), samples, static_cast<std::size_t>(bytes));
  return WriteBlocks(work.data(), static_cast<std::size_t>(bytes));
}

// Needs the write lock held, an open channel and a buffer it may change. Offsets count bytes and a
// sample has two, so the block size must be even, and above zero for the remainder. With a block
// of 320, a write of 1000 bytes gives whole = 960: three blocks and a tail of 40.
bool CUsbSoundChannel::WriteBlocks(std::int16_t* samples, std::size_t length) {
  const auto block = static_cast<std::size_t>(foundation::g_PcmPacketBytes.load());
  const std::size_t whole = length - length % block;
  m_lastWriteCount = 0;
  ++m_writeCount;
  // The second operator hears what arrives as it came, before this channel's volume and the mix. Both work
  // blocks are filled only with a second operator's channel: without one a block costs no copy.
  std::array<std::int16_t, kMaxTransfer / 2 + 1> unscaled;
  if (m_secondPlay) std::memcpy(unscaled.data(), samples, length);
  ApplyVolume(samples, length);
  std::array<std::int16_t, kMaxTransfer / 2 + 1> secondRecorded;
  if (m_secondRecord) {
    // At the full 8192 bytes this clears 8193, which needs the array's one sample beyond 8192 / 2.
    std::memset(secondRecorded.data(), 0, length + 1);  // the odd byte too: a sample is mixed whole
    m_secondRecord->ReadRecordData(secondRecorded.data(), static_cast<int>(length));
  }
  // A documenting channel in mode 1 keeps the second operator's voice out of what it documents.
  const bool mixSecond = m_secondRecord && !(m_documenting.load() && m_documentingMode.load() == 1);
  // One snapshot of rings and mute serves the whole write; the shared pointers keep a ring alive
  // if it is replaced meanwhile.
  const Buffers buffers = TakeBuffers();
  const bool muted = IsMuted();
  const bool feed = m_feedOnWrite.load() && buffers.listeningFeed;
  // A muted tail is replaced by a whole block of silence, kept from write to write (it is only read).
  static thread_local std::vector<std::int16_t> silence;
  if (muted && silence.size() < block / 2 + 1) silence.assign(block / 2 + 1, 0);
  const auto deliver = [&](std::size_t offset, std::size_t bytes) {
    std::int16_t* data = samples + offset / 2;
    if (mixSecond) audio::MixPcmSamples(data, secondRecorded.data() + offset / 2, static_cast<int>(bytes));
    // With a block of 320, a muted tail of 40 bytes goes out as 320 bytes of silence, while
    // m_lastWriteCount still grows by 40.
    const int count = static_cast<int>(muted ? block : bytes);
    const std::int16_t* out = muted ? silence.data() : data;
    if (buffers.play) buffers.play->Write(out, count);
    if (m_documentingCopy) m_documentingCopy->WritePlayData(out, count);
    if (m_secondPlay) m_secondPlay->WritePlayData(muted ? silence.data() : unscaled.data() + offset / 2, count);
    if (feed) buffers.listeningFeed->Write(out, count);
  };
  for (std::size_t offset = 0; offset < whole && !m_aborted.load(); offset += block) {
    deliver(offset, block);
    m_lastWriteCount += block;
  }
  // The tail does not depend on the abort flag, which only ends the loop over whole blocks.
  if (const std::size_t tail = length - whole; tail > 0) {
    deliver(whole, tail);
    m_lastWriteCount += tail;
  }
  return true;
}

bool CUsbSoundChannel::WriteDocumentingData(const std::int16_t* samples, int bytes) {
  return WriteDocumenting(samples, bytes, true);
}

bool CUsbSoundChannel::WriteDocumentingDataNoFeed(const std::int16_t* samples, int bytes) {
  return WriteDocumenting(samples, bytes, false);
}

// Unlike WriteBlocks, this mixes in no second operator and ignores the mute, so a short tail stays
// short. The caller's `feed` decides on the listening feed here, not m_feedOnWrite.
bool CUsbSoundChannel::WriteDocumenting(const std::int16_t* samples, int bytes, bool feed) {
  if (bytes < 0 || static_cast<std::size_t>(bytes) > kMaxTransfer) return false;
  std::lock_guard write(m_writeLock);
  if (!IsOpen()) return false;
  const auto length = static_cast<std::size_t>(bytes);
  std::array<std::int16_t, kMaxTransfer / 2 + 1> work;
  std::memcpy(work.data(), samples, length);
  ApplyVolume(work.data(), length);
  m_lastWriteCount = 0;
  ++m_writeCount;
  const Buffers buffers = TakeBuffers();
  const auto deliver = [&](std::size_t offset, std::size_t count) {
    const std::int16_t* data = work.data() + offset / 2;
    if (buffers.play) buffers.play->Write(data, static_cast<int>(count));
    m_lastWriteCount += count;
    if (m_documentingCopy) m_documentingCopy->WritePlayData(data, static_cast<int>(count));
    if (feed && buffers.listeningFeed) buffers.listeningFeed->Write(data, static_cast<int>(count));
  };
  const auto block = static_cast<std::size_t>(foundation::g_PcmPacketBytes.load());
  const std::size_t whole = length - length % block;
  for (std::size_t offset = 0; offset < whole && !m_aborted.load(); offset += block) deliver(offset, block);
  if (whole < length) deliver(whole, length - whole);
  return true;
}

// The factor is read once, so a change from another thread applies from the next call. At factor
// 1.5 a sample of 3 gives 4.5 and becomes 4, while 30000 gives 45000 and is cut to 32767. The
// lower limit is -32767, so -32768 moves by one even at factor 1.
void CUsbSoundChannel::ApplyVolume(std::int16_t* samples, std::size_t bytes) const {
  const double factor = m_volume.load();
  for (std::size_t i = 0; i < bytes / 2; ++i) {
    const double product = samples[i] * factor;
    double whole = std::trunc(product);
    const double fraction = product - whole;
    // Halves round towards zero; anything past a half away from it.
    if (samples[i] > 0 && fraction > 0.5)
      whole += 1;
    else if (samples[i] <= 0 && fraction < -0.5)
      whole -= 1;
    // NaN would pass through clamp, and converting it to an integer is undefined, so it becomes 0
    // first.
    samples[i] = std::isnan(whole) ? 0 : static_cast<std::int16_t>(std::clamp(whole, -32767.0, 32767.0));
  }
}

// 100 doubles the samples and 0 silences them; dividing by 50.0 keeps 75 from being cut to 1.
void CUsbSoundChannel::SetVolume(int percent) { m_volume = percent / 50.0; }

int CUsbSoundChannel::GetVolume() const { return static_cast<int>(m_volume.load() * 50); }

std::string CUsbSoundChannel::GetDeviceName() const {
  std::lock_guard names(m_nameLock);
  return m_deviceName;
}

// Copies the four pointers together, so callers use the rings without holding the lock and a
// setter waits only for the copy. A ring replaced during a write still gets the rest of that
// write.
CUsbSoundChannel::Buffers CUsbSoundChannel::TakeBuffers() const {
  std::lock_guard lock(m_bufferLock);
  return m_buffers;
}

// A null pointer takes the ring away: writes then skip it, and UsbPlayChannel's HasPlayBuffer
// turns false.
void CUsbSoundChannel::SetPlayBuffer(std::shared_ptr<audio::AudioBuffer> buffer) {
  std::lock_guard lock(m_bufferLock);
  m_buffers.play = std::move(buffer);
}

std::shared_ptr<audio::AudioBuffer> CUsbSoundChannel::GetPlayBuffer() const {
  std::lock_guard lock(m_bufferLock);
  return m_buffers.play;
}

void CUsbSoundChannel::SetRecordBuffer(std::shared_ptr<audio::AudioBuffer> buffer) {
  std::lock_guard lock(m_bufferLock);
  m_buffers.record = std::move(buffer);
}

std::shared_ptr<audio::AudioBuffer> CUsbSoundChannel::GetRecordBuffer() const {
  std::lock_guard lock(m_bufferLock);
  return m_buffers.record;
}

// The first listening buffer is the feed this channel writes into; the second is the mixer's
// return.
void CUsbSoundChannel::SetFirstListeningBuffer(std::shared_ptr<audio::AudioBuffer> buffer) {
  std::lock_guard lock(m_bufferLock);
  m_buffers.listeningFeed = std::move(buffer);
}

void CUsbSoundChannel::SetSecondListeningBuffer(std::shared_ptr<audio::AudioBuffer> buffer) {
  std::lock_guard lock(m_bufferLock);
  m_buffers.listeningReturn = std::move(buffer);
}

std::shared_ptr<audio::AudioBuffer> CUsbSoundChannel::GetFirstListeningBuffer() const {
  std::lock_guard lock(m_bufferLock);
  return m_buffers.listeningFeed;
}

// The caller shares ownership, so the ring stays valid for it even after a later set.
std::shared_ptr<audio::AudioBuffer> CUsbSoundChannel::GetSecondListeningBuffer() const {
  std::lock_guard lock(m_bufferLock);
  return m_buffers.listeningReturn;
}

}  // namespace usb
