/*
 * Carries one direction of a call's audio by joining an H.245 logical channel to an
 * H323_RTPChannel that runs on a shared RTP session. The local addresses come from that session,
 * and the far end's are passed down to it. Start opens the media, with the connection supplying
 * the sound channel, before it starts it and marks the channel running; Close undoes this in
 * reverse.
 */
#include "h323stack/h323_audio_channel.h"

#include "h323stack/h323_connection.h"
#include "platform/trace.h"

namespace h323 {

namespace {

platform::SocketAddress toEndpoint(const TransportAddress& address) { return {address.ip, address.port}; }
TransportAddress toTransport(const platform::SocketAddress& endpoint) { return {endpoint.ip, endpoint.port}; }

}  // namespace

// A codec other than G711Alaw64k becomes mu-law, so a new codec needs its own case here. One
// framesPerPacket value sets both directions.
H323Capability ToMediaCapability(const AudioCapability& capability) {
  const bool alaw = capability.codec == AudioCodec::G711Alaw64k;
  H323Capability media(capability.name(), capability.payloadType(), alaw ? H323_G711Codec::ALaw : H323_G711Codec::MuLaw);
  media.SetTxFramesInPacket(capability.framesPerPacket);
  media.SetRxFramesInPacket(capability.framesPerPacket);
  return media;
}

// A direction other than IsTransmitter, IsBidirectional included, makes a receiver. m_media is
// built from m_mediaCapability, which must stay declared before it.
H323AudioChannel::H323AudioChannel(H323Connection& connection, const AudioCapability& capability, Directions direction,
                                   uint8_t sessionID, RTP_Session& session)
    : H323Channel(connection, capability, direction, sessionID),
      m_session(session),
      m_mediaCapability(ToMediaCapability(capability)),
      m_media(std::make_unique<H323_RTPChannel>(direction == IsTransmitter ? H323_RTPChannel::IsTransmitter
                                                                           : H323_RTPChannel::IsReceiver,
                                                m_mediaCapability, session)) {}

H323AudioChannel::~H323AudioChannel() { m_media->Close(); }

std::optional<TransportAddress> H323AudioChannel::GetLocalMediaAddress() const {
  return toTransport(m_session.GetLocalDataEndpoint());
}

std::optional<TransportAddress> H323AudioChannel::GetLocalControlAddress() const {
  return toTransport(m_session.GetLocalControlEndpoint());
}

bool H323AudioChannel::SetRemoteAddresses(std::optional<TransportAddress> media, std::optional<TransportAddress> control) {
  H323Channel::SetRemoteAddresses(media, control);
  std::optional<platform::SocketAddress> data, rtcp;
  if (media) data = toEndpoint(*media);
  // With media on port 5004 and no control address, RTCP goes to 5005. The base class still
  // records the control address as absent.
  if (control)
    rtcp = toEndpoint(*control);
  else if (media)  // RTCP goes to the port above the media when the far end names no control address
    rtcp = platform::SocketAddress{media->ip, static_cast<uint16_t>(media->port + 1)};
  m_session.SetRemoteSocketInfo(data, rtcp);
  return true;
}

bool H323AudioChannel::Start() {
  const bool opened = m_media->Open([this](bool isEncoding, unsigned bufferSize, H323Codec& codec) {
    return GetConnection().OpenAudioChannel(isEncoding, bufferSize, codec);
  });
  // A failure leaves IsRunning() false; media already opened is closed by Close or the destructor.
  if (!opened || !m_media->Start()) return false;
  return H323Channel::Start();
}

void H323AudioChannel::Close() {
  m_media->Close();
  H323Channel::Close();
}

}  // namespace h323
