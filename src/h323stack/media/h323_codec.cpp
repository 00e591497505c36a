/*
 * Runs the PCM side of a call's codecs: one path reads a sound channel, filters, judges silence
 * and encodes, the other decodes, filters and writes. Each path marks its channel in hand only
 * around the blocking read or write, and attach, swap and close wait for that mark to clear.
 * Filters and silence settings sit under a second mutex, so changing them never waits for audio.
 * The PCM buffer has no lock, so one codec serves one media thread at a time.
 */
#include "h323stack/media/h323_codec.h"

#include "platform/trace.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <spandsp/telephony.h>
#include <spandsp/bit_operations.h>
#include <spandsp/g711.h>

namespace h323 {

H323Codec::H323Codec(std::string formatName, Direction direction, unsigned samplesPerFrame, unsigned bytesPerFrame)
    : m_formatName(std::move(formatName)),
      m_direction(direction),
      m_samplesPerFrame(samplesPerFrame),
      m_bytesPerFrame(bytesPerFrame) {}

// The channel of one frame, marked in hand for the frame's length. Empty when no channel is attached.
class H323Codec::FrameInHand {
public:
  // Waits until no change is pending, then takes the channel pointer and sets the mark under the
  // same lock. No change can therefore delete the channel between the two steps.
  explicit FrameInHand(H323Codec& codec) : m_codec(codec) {
    std::unique_lock lock(codec.m_channelMutex);
    codec.m_channelIdle.wait(lock, [&] { return codec.m_changesWaiting == 0; });
    m_channel = codec.m_channel;
    codec.m_frameInHand = m_channel != nullptr;
  }
  ~FrameInHand() {
    if (!m_channel) return;
    std::lock_guard lock(m_codec.m_channelMutex);
    m_codec.m_frameInHand = false;
    if (m_codec.m_changesWaiting > 0) m_codec.m_channelIdle.notify_all();
  }
  FrameInHand(const FrameInHand&) = delete;
  FrameInHand& operator=(const FrameInHand&) = delete;

  PSoundChannel* channel() const { return m_channel; }

private:
  H323Codec& m_codec;
  PSoundChannel* m_channel = nullptr;
};

// Waits for a frame in hand like any other change, and deletes the channel only if the codec owns
// it.
H323Codec::~H323Codec() { CloseRawDataChannel(); }

// Announces the change before it waits, so that a new frame holds back even while the current one
// still runs. Calling this from within the channel's own Read or Write would wait for itself.
std::unique_lock<std::mutex> H323Codec::lockForChange() {
  std::unique_lock lock(m_channelMutex);
  ++m_changesWaiting;
  m_channelIdle.wait(lock, [this] { return !m_frameInHand; });
  // The frame that waits for this change wakes to a lock still held; it starts once the change is done.
  if (--m_changesWaiting == 0) m_channelIdle.notify_all();
  return lock;
}

bool H323Codec::AttachChannel(PSoundChannel* channel, bool autoDelete) {
  const auto lock = lockForChange();
  // Attaching the same channel again keeps it open and only updates who owns it.
  if (m_channel && m_channel != channel) {
    m_channel->Close();
    if (m_autoDelete) delete m_channel;
  }
  m_channel = channel;
  m_autoDelete = autoDelete;
  // A channel that is not open stays attached all the same; only the result tells the caller.
  return channel != nullptr && channel->IsOpen();
}

// The previous channel's ownership flag is overwritten, so the caller becomes responsible for it
// even if the codec owned it. A null channel detaches, and frames then fail until another is
// attached.
PSoundChannel* H323Codec::SwapChannel(PSoundChannel* channel, bool autoDelete) {
  const auto lock = lockForChange();
  PSoundChannel* previous = m_channel;
  m_channel = channel;
  m_autoDelete = autoDelete;
  return previous;
}

PSoundChannel* H323Codec::GetRawDataChannel() const {
  std::lock_guard lock(m_channelMutex);
  return m_channel;
}

bool H323Codec::CloseRawDataChannel() {
  const auto lock = lockForChange();
  if (!m_channel) return false;
  m_channel->Close();
  if (m_autoDelete) delete m_channel;
  m_channel = nullptr;
  return true;
}

void H323Codec::AddFilter(const FilterNotifier& notifier) {
  std::lock_guard lock(m_filterMutex);
  // The address serves as the key for removal, the copy is what gets called.
  m_filters.emplace_back(&notifier, notifier);
}

bool H323Codec::RemoveFilter(const FilterNotifier& notifier) {
  std::lock_guard lock(m_filterMutex);
  const auto before = m_filters.size();
  // Drops every registration of this object. A frame that has already copied the list still calls
  // the filter once more.
  std::erase_if(m_filters, [&](const auto& f) { return f.first == &notifier; });
  return m_filters.size() != before;
}

void H323Codec::SetSilenceDetectionMode(SilenceDetectionMode mode, unsigned threshold, unsigned signalDeadband,
                                        unsigned silenceDeadband, unsigned adaptivePeriod) {
  std::lock_guard lock(m_filterMutex);
  m_silenceMode = mode;
  m_levelThreshold = std::min(threshold, 127u);
  m_signalDeadband = signalDeadband;
  m_silenceDeadband = silenceDeadband;
  m_adaptivePeriod = adaptivePeriod;
  // Detection starts in silence, so packets are suppressed until a signal has lasted for the
  // signal dead band.
  m_inTalkBurst = false;
  m_deadbandCount = 0;
  m_adaptiveCount = 0;
  // 127 and 0 stand for "no speech seen" and "no noise seen" in the adaptive period.
  m_signalMinimum = 127;
  m_silenceMaximum = 0;
  // An adaptive detector starts from a low threshold and learns the noise floor.
  if (mode == AdaptiveSilenceDetection && threshold == 0) m_levelThreshold = 4;
}

H323Codec::SilenceDetectionMode H323Codec::GetSilenceDetectionMode() const {
  std::lock_guard lock(m_filterMutex);
  return m_silenceMode;
}

bool H323Codec::detectSilence(const std::int16_t* samples, std::size_t count) {
  std::lock_guard lock(m_filterMutex);
  if (m_silenceMode == NoSilenceDetection || count == 0) return false;
  // Level on the logarithmic mu-law magnitude scale, 0 (silence) to 127 (full scale).
  unsigned sum = 0;
  // Mu-law stores magnitudes inverted: sample 0 encodes as 0xFF and gives 127 - 127 = 0, positive
  // full scale encodes as 0x80 and gives 127.
  for (std::size_t i = 0; i < count; ++i) sum += 127u - (linear_to_ulaw(samples[i]) & 0x7Fu);
  const unsigned level = sum / static_cast<unsigned>(count);
  const bool signal = level > m_levelThreshold;

  // Only an unbroken run against the current state counts; one packet that agrees with it starts
  // the dead band over.
  if (signal == m_inTalkBurst) {
    m_deadbandCount = 0;
  } else {
    m_deadbandCount += static_cast<unsigned>(count);
    // With the defaults and 80-sample packets, one loud packet opens a burst (80 >= 80), while it
    // takes 40 quiet ones (3200 samples) to end it. The first 39 of those are still sent, which
    // keeps word endings and short pauses.
    if (m_deadbandCount >= (signal ? m_signalDeadband : m_silenceDeadband)) {
      m_inTalkBurst = signal;
      m_deadbandCount = 0;
    }
  }

  if (m_silenceMode == AdaptiveSilenceDetection) {
    if (signal)
      m_signalMinimum = std::min(m_signalMinimum, level);
    else
      m_silenceMaximum = std::max(m_silenceMaximum, level);
    m_adaptiveCount += static_cast<unsigned>(count);
    // Starting from threshold 4: a loudest noise of 9 alone gives (4 + 9 + 1) / 2 = 7, a quietest
    // speech of 40 alone gives (4 + 40) / 2 = 22, and both together give (9 + 40) / 2 = 24. With
    // neither seen the threshold stays.
    if (m_adaptiveCount >= m_adaptivePeriod) {
      // Move the threshold half-way towards what the last period showed of noise and of speech.
      if (m_signalMinimum == 127 && m_silenceMaximum > 0)
        m_levelThreshold = (m_levelThreshold + m_silenceMaximum + 1) / 2;
      else if (m_silenceMaximum == 0 && m_signalMinimum < 127 && m_levelThreshold > 1)
        m_levelThreshold = (m_levelThreshold + m_signalMinimum) / 2;
      else if (m_signalMinimum < 127)
        m_levelThreshold = (m_silenceMaximum + m_signalMinimum) / 2;
      m_adaptiveCount = 0;
      m_signalMinimum = 127;
      m_silenceMaximum = 0;
    }
  }
  // The answer is the smoothed state, not this packet's own level.
  return !m_inTalkBurst;
}

void H323Codec::runFilters(std::int16_t* samples, std::size_t bytes, std::size_t capacity) {
  // Handlers run on a copy without the lock, so they may add or remove filters themselves.
  std::vector<FilterNotifier> filters;
  {
    std::lock_guard lock(m_filterMutex);
    if (m_filters.empty()) return;
    for (const auto& f : m_filters) filters.push_back(f.second);
  }
  // Sizes are in bytes. The callers use only the samples afterwards, so a filter that changes
  // bufferLength affects later filters but not the amount encoded or written.
  FilterInfo info(this, samples, static_cast<unsigned>(capacity), static_cast<unsigned>(bytes));
  for (const auto& f : filters) f(info, 0);
}

bool H323Codec::ReadAndEncode(unsigned frames, std::vector<std::uint8_t>& payload, bool& silent) {
  const std::size_t samples = static_cast<std::size_t>(frames) * m_samplesPerFrame;
  m_pcm.assign(samples, 0);
  {
    // The mark ends with this block, before the filters run, so a filter may change the channel
    // without waiting for its own frame.
    const FrameInHand frame(*this);
    PSoundChannel* channel = frame.channel();
    if (!channel || !channel->Read(m_pcm.data(), samples * 2)) return false;
    const std::size_t got = std::min(channel->GetLastReadCount(), samples * 2);
    // A short read is padded, not failed: 100 of 160 bytes leave samples 50 to 79 at zero.
    if (got < samples * 2) std::fill(m_pcm.begin() + static_cast<std::ptrdiff_t>(got / 2), m_pcm.end(), 0);
  }
  runFilters(m_pcm.data(), samples * 2, samples * 2);
  silent = detectSilence(m_pcm.data(), samples);
  // The payload is encoded even when `silent` is set; dropping it is up to the caller.
  payload.resize(static_cast<std::size_t>(frames) * m_bytesPerFrame);
  EncodeFrame(m_pcm.data(), samples, payload.data());
  return true;
}

bool H323Codec::IsQuietPayload(const std::uint8_t* payload, std::size_t length) const {
  // A buffer of its own leaves m_pcm untouched. An empty payload counts as quiet, and a single
  // sample of magnitude 128 or more makes the payload not quiet.
  std::vector<std::int16_t> samples(length * m_samplesPerFrame / m_bytesPerFrame);
  DecodeFrame(payload, length, samples.data());
  return std::all_of(samples.begin(), samples.end(), [](std::int16_t s) { return std::abs(s) < kQuietPeak; });
}

bool H323Codec::DecodeAndWrite(const std::uint8_t* payload, std::size_t length, unsigned silenceSamples) {
  const std::size_t samples = length > 0 ? length * m_samplesPerFrame / m_bytesPerFrame : silenceSamples;
  m_pcm.assign(samples, 0);
  if (length > 0) DecodeFrame(payload, length, m_pcm.data());
  // Filters also see the zeros that stand in for an empty payload, so they can put sound into a
  // gap.
  runFilters(m_pcm.data(), samples * 2, samples * 2);
  const FrameInHand frame(*this);
  return frame.channel() && frame.channel()->Write(m_pcm.data(), samples * 2);
}

// One frame is 8 samples in 8 bytes, so payload bytes and samples count alike.
H323_G711Codec::H323_G711Codec(Law law, Direction direction, bool /*at8k*/, unsigned frameSize)
    : H323Codec(law == ALaw ? "G.711-ALaw-64k" : "G.711-uLaw-64k", direction, 8, 8),
      sampleBuffer(frameSize, 0),
      m_law(law) {}

int H323_G711Codec::EncodeSample(short sample) const {
  return m_law == ALaw ? linear_to_alaw(sample) : linear_to_ulaw(sample);
}

short H323_G711Codec::DecodeSample(int sample) const {
  // Only the low 8 bits of the argument count.
  const auto byte = static_cast<std::uint8_t>(sample);
  return m_law == ALaw ? alaw_to_linear(byte) : ulaw_to_linear(byte);
}

bool H323_G711Codec::DecodeFrame(const std::uint8_t* buffer, unsigned length, unsigned& written, unsigned& samplesOutput) {
  // Input beyond the buffer is left undecoded and `written` reports it: 3000 bytes into a
  // 2048-sample buffer give 2048.
  const unsigned count = std::min<unsigned>(length, static_cast<unsigned>(sampleBuffer.size()));
  for (unsigned i = 0; i < count; ++i) sampleBuffer[i] = DecodeSample(buffer[i]);
  written = count;
  samplesOutput = count;
  return true;
}

void H323_G711Codec::EncodeFrame(const std::int16_t* samples, std::size_t count, std::uint8_t* out) const {
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>(EncodeSample(samples[i]));
}

void H323_G711Codec::DecodeFrame(const std::uint8_t* in, std::size_t count, std::int16_t* samples) const {
  for (std::size_t i = 0; i < count; ++i) samples[i] = DecodeSample(in[i]);
}

}  // namespace h323
