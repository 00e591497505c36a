/*
 * Moves one direction of a call's audio between a codec and an RTP session on a thread of its own.
 * Open makes the codec and has the callback provide its sound channel, Start launches the transmit
 * or receive loop, and Close stops and joins it. The sound channel's blocking read or write
 * normally sets the pace; where it cannot, the loops sleep for the same length of audio. Pause
 * flag, stop request and the session's sending state are checked once per packet.
 */
#include "h323stack/media/h323_rtp_channel.h"

#include "platform/contained_work.h"
#include "platform/random_source.h"
#include "platform/thread.h"
#include "platform/trace.h"

#include <algorithm>
#include <cstring>

namespace h323 {

namespace {

constexpr unsigned kSamplesPerMs = 8;

// At 8 samples per ms, 80 samples give 80 * 1000 / 8 = 10000 microseconds. The wide type keeps the
// multiplication from overflowing.
std::chrono::microseconds durationOf(unsigned samples) {
  return std::chrono::microseconds(static_cast<long long>(samples) * 1000 / kSamplesPerMs);
}

}  // namespace

H323_RTPChannel::H323_RTPChannel(Directions direction, const H323Capability& capability, RTP_Session& session)
    : m_direction(direction), m_capability(capability), m_session(session) {}

// The thread's function uses this object's members, so it must have ended before they go.
H323_RTPChannel::~H323_RTPChannel() { Close(); }

bool H323_RTPChannel::Open(const OpenAudioChannelFunction& openAudio) {
  const bool encoding = m_direction == IsTransmitter;
  m_codec = m_capability.CreateCodec(encoding ? H323Codec::Encoder : H323Codec::Decoder);
  const unsigned frames = encoding ? m_capability.GetTxFramesInPacket() : m_capability.GetRxFramesInPacket();
  // In bytes, two per sample: 10 frames of 8 samples need 160.
  const unsigned bufferSize = frames * m_codec->GetFrameRate() * 2;
  if (!openAudio || !openAudio(encoding, bufferSize, *m_codec)) {
    CTRACE(2, "H323RTP\tcould not open the {} sound channel of {}", encoding ? "encoding" : "decoding",
           m_capability.GetFormatName());
    return false;
  }
  return true;
}

bool H323_RTPChannel::Start() {
  // The codec test comes first, so a Start without Open does not leave the channel marked as
  // running. A second Start is refused until Close clears the mark, even if the loop has ended by
  // itself.
  if (!m_codec || m_running.exchange(true)) return false;
  if (m_direction == IsTransmitter)
    m_thread = platform::StoppableThread(kMediaThreadStack, [this](std::stop_token stop) { transmitLoop(stop); });
  else
    m_thread = platform::StoppableThread(kMediaThreadStack, [this](std::stop_token stop) { receiveLoop(stop); });
  return true;
}

// Must not be called from the media thread, for instance out of a filter, since it joins that
// thread. A loop inside a sound channel read or write sees the stop only when that call returns.
void H323_RTPChannel::Close() {
  if (m_thread.joinable()) {
    m_thread.requestStop();
    m_wake.notify_all();
    m_thread.join();
  }
  m_running = false;
}

// Takes effect between packets: the loops look at the flag before each one, and every 10 ms while
// paused.
void H323_RTPChannel::SetPause(bool pause) {
  m_paused = pause;
  m_wake.notify_all();
}

void H323_RTPChannel::AddFilter(const RtpFilterNotifier& notifier) {
  std::lock_guard lock(m_filterMutex);
  m_filters.emplace_back(&notifier, notifier);
}

bool H323_RTPChannel::RemoveFilter(const RtpFilterNotifier& notifier) {
  std::lock_guard lock(m_filterMutex);
  const auto before = m_filters.size();
  std::erase_if(m_filters, [&](const auto& f) { return f.first == &notifier; });
  return before != m_filters.size();
}

void H323_RTPChannel::runFilters(RTP_DataFrame& frame) {
  // The copy lets a filter register or remove filters without deadlock, and a slow one does not
  // block those calls.
  std::vector<RtpFilterNotifier> filters;
  {
    std::lock_guard lock(m_filterMutex);
    for (const auto& f : m_filters) filters.push_back(f.second);
  }
  for (const auto& f : filters) f(frame, 0);
}

void H323_RTPChannel::waitFor(std::stop_token& stop, std::chrono::microseconds duration) {
  std::unique_lock lock(m_waitMutex);
  // The predicate is always false, so a plain notify does not end the wait; only the stop request
  // or the timeout does.
  m_wake.wait_for(lock, stop, duration, [] { return false; });
}

void H323_RTPChannel::transmitLoop(std::stop_token stop) {
  platform::trace::setThreadName("Media tx");
  platform::setCurrentThreadPriority("Media tx", platform::ThreadPriority::TimeCritical);
  const std::string context = fmt::format("RTP session {}", GetSessionID());
  const unsigned frames = m_capability.GetTxFramesInPacket();
  const unsigned samples = frames * m_codec->GetFrameRate();
  // RTP timestamps start at a random value and wrap at 32 bits.
  std::uint32_t timestamp = platform::sharedRandom().Number();
  std::vector<std::uint8_t> payload;
  // Makes the first packet carry the marker that announces the start of a talk burst.
  bool afterSilence = true;
  while (!stop.stop_requested() && m_session.IsSending()) {
    if (m_paused) {
      waitFor(stop, std::chrono::milliseconds(10));
      continue;
    }
    // A packet whose codec or filter fails is dropped; the next one goes on at the same pace.
    const bool sent = platform::runContained(context, "A sent packet", [&] {
      bool silent = false;
      if (!m_codec->ReadAndEncode(frames, payload, silent)) {
        // Without this sleep a missing channel would make the loop spin at time-critical priority.
        waitFor(stop, durationOf(samples));  // no usable sound channel: keep the pace, send nothing
        return;
      }
      if (silent) {
        afterSilence = true;
      } else {
        RTP_DataFrame frame(payload.size());
        frame.SetPayloadType(m_capability.GetPayloadType());
        frame.SetMarker(afterSilence);
        frame.SetTimestamp(timestamp);
        std::memcpy(frame.GetPayloadPtr(), payload.data(), payload.size());
        runFilters(frame);
        m_session.WriteData(frame);
        // Cleared only after the write: if a filter throws, the marker passes on to the next
        // packet.
        afterSilence = false;
      }
    });
    // A failure may come before the read has paced this turn, so the packet's length is waited out
    // here.
    if (!sent) waitFor(stop, durationOf(samples));
    // Advances for suppressed and failed packets too, so the receiver sees the time that passed.
    // After five silent packets of 80 samples the next one sent is 480 ahead of the last.
    timestamp += samples;
  }
}

void H323_RTPChannel::receiveLoop(std::stop_token stop) {
  platform::trace::setThreadName("Media rx");
  platform::setCurrentThreadPriority("Media rx", platform::ThreadPriority::TimeCritical);
  const std::string context = fmt::format("RTP session {}", GetSessionID());
  const unsigned defaultSamples = m_capability.GetRxFramesInPacket() * m_codec->GetFrameRate();
  // Runs on this thread, inside the reads below, as the codec's decoding does.
  m_session.SetSilenceTest([this](const RTP_DataFrame& frame) {
    // Another payload type never counts as silence, because this codec cannot decode it.
    return frame.GetPayloadType() == m_capability.GetPayloadType() &&
           m_codec->IsQuietPayload(reinterpret_cast<const std::uint8_t*>(frame.GetPayloadPtr()), frame.GetPayloadSize());
  });
  RTP_DataFrame frame;
  while (!stop.stop_requested() && m_session.IsSending()) {
    if (m_paused) {
      waitFor(stop, std::chrono::milliseconds(10));
      continue;
    }
    unsigned gap = 0;
    bool written = false;
    // A frame whose filter or codec fails is dropped; the next one is played at the same pace.
    platform::runContained(context, "A received frame", [&] {
      switch (m_session.ReadBufferedData(frame, gap)) {
        case RTP_JitterBuffer::ReadResult::Frame:
          // Filters run before the payload type is compared, so they see frames of other types as
          // well.
          runFilters(frame);
          if (frame.GetPayloadType() == m_capability.GetPayloadType()) {
            written = m_codec->DecodeAndWrite(reinterpret_cast<const std::uint8_t*>(frame.GetPayloadPtr()),
                                              frame.GetPayloadSize(), 0);
          } else {
            CTRACE(5, "H323RTP\tpayload type {} ignored", frame.GetPayloadType());
            // An undecodable frame is replaced by silence of one sample per payload byte, so 160
            // bytes still take 20 ms and playout keeps time.
            written = m_codec->DecodeAndWrite(nullptr, 0, static_cast<unsigned>(frame.GetPayloadSize()));
          }
          // From here on gap holds the length handed to the codec, which the fallback wait below
          // needs.
          gap = static_cast<unsigned>(frame.GetPayloadSize());
          break;
        case RTP_JitterBuffer::ReadResult::Gap:
          written = m_codec->DecodeAndWrite(nullptr, 0, gap);
          break;
        case RTP_JitterBuffer::ReadResult::Waiting:
          // Silence up to the moment a waiting packet is due, so that its playout starts then and not at the
          // end of a whole packet's silence.
          gap = gap > 0 ? std::min(gap, defaultSamples) : defaultSamples;
          // With 30 samples to go, 30 are played instead of 80, and the packet starts after 3.75
          // ms.
          written = m_codec->DecodeAndWrite(nullptr, 0, gap);
          break;
      }
    });
    // A successful write has already taken its time. Otherwise the same length is slept, or a
    // default packet's when no length is known, so that the jitter buffer is not drained too fast.
    if (!written) waitFor(stop, durationOf(gap > 0 ? gap : defaultSamples));
  }
}

}  // namespace h323
