// h323stack/media/h323_rtp_channel.h - One direction of a call's audio: a codec and its thread over an RTP
// session.
//
// A transmitting channel reads PCM through its codec (paced by the codec's sound channel), encodes it and
// sends a packet per `frames in packet`; a receiving channel takes packets from the session's jitter buffer,
// decodes them and writes the PCM to its sound channel. Paused channels neither read nor write. The media
// thread ends with the frame in hand when the session stops (its call is being cleared).
#pragma once

#include "h323stack/media/h323_capabilities.h"
#include "h323stack/media/h323_codec.h"
#include "h323stack/media/rtp_session.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace h323 {

class H323_RTPChannel {
public:
  enum Directions { IsTransmitter, IsReceiver };
  /// The connection's choice of sound channel for the codec (isEncoding, PCM bytes per packet, codec).
  using OpenAudioChannelFunction = std::function<bool(bool isEncoding, unsigned bufferSize, H323Codec& codec)>;

  /// A handler of whole RTP packets (sent by a transmitter, received by a receiver); identity as for
  /// H323Codec::FilterNotifier.
  class RtpFilterNotifier {
  public:
    using Handler = std::function<void(RTP_DataFrame&, std::intptr_t)>;
    explicit RtpFilterNotifier(Handler handler) : m_handler(std::move(handler)) {}
    void operator()(RTP_DataFrame& frame, std::intptr_t extra) const { m_handler(frame, extra); }

  private:
    Handler m_handler;
  };

  H323_RTPChannel(Directions direction, const H323Capability& capability, RTP_Session& session);
  ~H323_RTPChannel();
  H323_RTPChannel(const H323_RTPChannel&) = delete;
  H323_RTPChannel& operator=(const H323_RTPChannel&) = delete;

  /// Makes the codec and asks `openAudio` for its sound channel. False when that fails.
  bool Open(const OpenAudioChannelFunction& openAudio);
  /// Starts the media thread of an opened channel.
  bool Start();
  void Close();

  void SetPause(bool pause);
  bool IsPaused() const { return m_paused.load(); }
  bool IsRunning() const { return m_running.load(); }
  Directions GetDirection() const { return m_direction; }
  unsigned GetSessionID() const { return m_session.GetSessionID(); }
  const H323Capability& GetCapability() const { return m_capability; }
  H323Codec* GetCodec() const { return m_codec.get(); }
  RTP_Session& GetSession() const { return m_session; }

  void AddFilter(const RtpFilterNotifier& notifier);
  bool RemoveFilter(const RtpFilterNotifier& notifier);

private:
  void transmitLoop(std::stop_token stop);
  void receiveLoop(std::stop_token stop);
  void runFilters(RTP_DataFrame& frame);
  void waitFor(std::stop_token& stop, std::chrono::microseconds duration);

  const Directions m_direction;
  const H323Capability m_capability;  // a copy: the table may be rebuilt while the call runs
  RTP_Session& m_session;
  std::unique_ptr<H323Codec> m_codec;
  std::atomic<bool> m_paused{false};
  std::atomic<bool> m_running{false};

  std::mutex m_waitMutex;
  std::condition_variable_any m_wake;

  std::mutex m_filterMutex;
  std::vector<std::pair<const RtpFilterNotifier*, RtpFilterNotifier>> m_filters;

  platform::StoppableThread m_thread;  // last: joined before the members it uses go
};

}  // namespace h323
