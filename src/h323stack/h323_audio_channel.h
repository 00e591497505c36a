// h323stack/h323_audio_channel.h - A logical channel that carries the call's audio over RTP.
//
// The connection's RTP session of the channel's session id is shared by both directions. Starting the channel
// makes its codec, asks the connection for the codec's sound channel (H323Connection::OpenAudioChannel) and
// starts the media thread; closing stops it.
#pragma once

#include "h323stack/h323_channel.h"
#include "h323stack/media/h323_rtp_channel.h"

#include <memory>

namespace h323 {

class H323AudioChannel final : public H323Channel {
public:
  H323AudioChannel(H323Connection& connection, const AudioCapability& capability, Directions direction,
                   uint8_t sessionID, RTP_Session& session);
  ~H323AudioChannel() override;

  std::optional<TransportAddress> GetLocalMediaAddress() const override;
  std::optional<TransportAddress> GetLocalControlAddress() const override;
  bool SetRemoteAddresses(std::optional<TransportAddress> media, std::optional<TransportAddress> control) override;
  bool Start() override;
  void Close() override;

  H323_RTPChannel& GetMedia() { return *m_media; }
  /// The codec once the channel has started; nullptr before.
  H323Codec* GetCodec() const { return m_media->GetCodec(); }
  void SetPause(bool pause) { m_media->SetPause(pause); }
  bool IsPaused() const { return m_media->IsPaused(); }
  RTP_Session& GetSession() const { return m_session; }

private:
  RTP_Session& m_session;
  H323Capability m_mediaCapability;
  std::unique_ptr<H323_RTPChannel> m_media;
};

/// The media capability that an H.245 audio capability stands for.
H323Capability ToMediaCapability(const AudioCapability& capability);

}  // namespace h323
