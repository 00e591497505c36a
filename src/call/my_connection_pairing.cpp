// call/my_connection_pairing.cpp - Audio pairing: two calls of the terminal joined through the owner's
// two cross-linked channels, so that each far end hears the other without an operator device.
#include "call/my_connection.h"

#include "call/my_endpoint.h"
#include "foundation/message_codes.h"
#include "foundation/record_text.h"
#include "h323stack/h323_audio_channel.h"
#include "platform/trace.h"

namespace call {

void CMyConnection::markPaired(const std::string& token) {
  m_strPairedToken = token;
  m_bAudioPaired = true;
  m_kinds.duplexPttCall = m_requestedKinds.duplexPttCall = false;
}

void CMyConnection::PairAudio(CMyConnection& other) {
  PairAsOwner(other.GetCallToken());
  other.JoinPair(GetCallToken(), m_transferOutgoingAudio);
}

void CMyConnection::PairAsOwner(const std::string& otherToken) {
  CTRACE(3, "CMyConnection::PairAudio {} with {}", GetCallToken(), otherToken);
  markPaired(otherToken);
  m_bPairOwner = true;
  m_transferIncomingAudio->Link(*m_transferOutgoingAudio);
  AttachToAllCodecs(m_transferIncomingAudio);

  foundation::TOKEN_PAIR_MSG record{};
  foundation::copyText(record.szToken, GetCallToken());
  foundation::copyText(record.szPairedToken, otherToken);
  m_linkQueue.Post(foundation::CONNECTION_TOKEN_PAIR, sizeof record, &record);

  SetEnforcedDurationLimit(m_endpoint.GetEnforcedDurationLimit());
}

void CMyConnection::JoinPair(const std::string& ownerToken, const std::shared_ptr<audio::CLinkChannel>& ownerLink) {
  markPaired(ownerToken);
  AttachToAllCodecs(ownerLink);
}

bool CMyConnection::swapCodecChannels(const std::shared_ptr<audio::CLinkChannel>& channel) {
  bool accepted = false, attached = false;
  for (std::size_t i = 0; h323::H323Channel* logical = GetLogicalChannel(i); ++i) {
    auto* audioChannel = dynamic_cast<h323::H323AudioChannel*>(logical);
    h323::H323Codec* codec = audioChannel ? audioChannel->GetCodec() : nullptr;
    if (!codec) continue;
    // The codec keeps the media thread off its channel while it swaps; the pause keeps the thread from
    // starting a frame on the old one in between.
    audioChannel->SetPause(true);
    if (codec->AttachChannel(channel.get(), false)) accepted = true;
    attached = true;
    audioChannel->SetPause(false);
  }
  // The codecs' earlier channels were closed by the swap; the new one stays alive while they use it.
  if (attached) m_codecLinkChannel = channel;
  return accepted;
}

bool CMyConnection::AttachToAllCodecs(const std::shared_ptr<audio::CLinkChannel>& channel) {
  if (!swapCodecChannels(channel)) return false;
  std::lock_guard guard(m_soundChannelMutex);
  for (PSoundChannel* own : std::initializer_list<PSoundChannel*>{m_pDecoderNullChannel.get(), m_pEncoderNullChannel.get(),
                                                                   m_pDecoderChannel.get(), m_pEncoderChannel.get()})
    if (own) own->Close();
  m_pDecoderNullChannel.reset();
  m_pEncoderNullChannel.reset();
  m_pDecoderChannel.reset();
  m_pEncoderChannel.reset();
  return true;
}

bool CMyConnection::DetachFromPair() { return swapCodecChannels(m_transferIncomingAudio); }

}  // namespace call
