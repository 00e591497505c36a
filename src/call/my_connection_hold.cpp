// call/my_connection_hold.cpp - Holding and retrieving a call at this end, and the far end's hold.
//
// The terminal holds a call mostly by itself: the logical channels pause, and where the call has a host of
// its own the held party hears the hold signal on the transmit side. Only calls without a host of their
// own, calls to local channels, rooms and conference calls are also held at the far end (H.450.4).
// Every operation runs with the connection locked: the link thread's through the endpoint's locking lookup,
// the hold service's on the signalling thread.
#include "call/my_connection.h"

#include "call/my_endpoint.h"
#include "foundation/channel_address.h"
#include "foundation/message_codes.h"
#include "foundation/record_text.h"
#include "foundation/time_stamp.h"
#include "h323stack/h323_audio_channel.h"
#include "platform/trace.h"
#include "usb/usb_sound_channel.h"

namespace call {

namespace {

h323::H323AudioChannel* audioChannel(const h323::H323Connection& connection, std::size_t index) {
  return dynamic_cast<h323::H323AudioChannel*>(connection.GetLogicalChannel(index));
}

}  // namespace

std::size_t CMyConnection::pauseAllChannels(bool pause) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < GetLogicalChannelCount(); ++i) {
    if (h323::H323AudioChannel* channel = audioChannel(*this, i)) {
      channel->SetPause(pause);
      ++count;
    }
  }
  return count;
}

void CMyConnection::playHoldSound(bool on) {
  std::lock_guard guard(m_soundChannelMutex);
  if (m_pEncoderChannel) m_pEncoderChannel->PlayHoldSound(on);
}

int CMyConnection::HoldCall() {
  CTRACE(5, "CMyConnection::HoldCall() - Enter");
  const std::string remote = GetRemoteAddress();
  const bool localChannel = foundation::IsLocalChannelAddress(remote);
  const bool roomOrConference = IsLocalRoomCall() || m_bConferenceInvite || m_bConferenceJoin;
  for (std::size_t i = 0; i < GetLogicalChannelCount(); ++i) {
    h323::H323AudioChannel* channel = audioChannel(*this, i);
    if (!channel) continue;
    channel->SetPause(true);
    // A call with a host of its own plays the hold signal to the held party; other calls stay silent.
    if (channel->GetDirection() == h323::H323Channel::IsTransmitter && HasRemoteHost() && !localChannel &&
        !roomOrConference) {
      playHoldSound(true);
      channel->SetPause(false);
    }
  }
  if (IsLocalRoomCall() && !m_bConferenceInvite && !m_bConferenceJoin) {
    m_endpoint.McuHoldAllMember(m_strRoom, GetCallToken());
    m_bOnHold = true;
  }
  if (!IsLocalHold() && (!HasRemoteHost() || localChannel || (!m_bMcuMember && roomOrConference))) {
    H323Connection::HoldCall(true);
    SetMicrophoneMute(true);
  }
  CTRACE(5, "CMyConnection::HoldCall() - Exit");
  return 1;
}

int CMyConnection::RetrieveCall() {
  CTRACE(5, "CMyConnection::RetrieveCall() - Enter");
  std::size_t channels = 0;
  for (std::size_t i = 0; i < GetLogicalChannelCount(); ++i) {
    h323::H323AudioChannel* channel = audioChannel(*this, i);
    if (!channel) continue;
    ++channels;
    channel->SetPause(true);
    if (HasRemoteHost() && channel->GetDirection() == h323::H323Channel::IsTransmitter) playHoldSound(false);
    channel->SetPause(false);
  }
  if (IsLocalRoomCall() && !m_bConferenceInvite && !m_bConferenceJoin) {
    m_endpoint.McuRetrieveAllMember(m_strRoom, GetCallToken());
    m_bOnHold = false;
  }
  if (IsLocalHold()) {
    H323Connection::RetrieveCall();
    SetMicrophoneMute(false);
  }
  SetReverseMute(0);
  CTRACE(5, "CMyConnection::RetrieveCall() - Exit {}", channels);
  return channels > 0 ? 1 : 0;
}

void CMyConnection::postRemoteHoldState(std::uint32_t code) {
  foundation::TOKEN_STAMP_MSG record{};
  foundation::GetTimeStamp(&record.stamp);
  foundation::copyText(record.szToken, GetCallToken());
  m_linkQueue.Post(code, sizeof record, &record);
}

bool CMyConnection::OnRemoteHold() {
  CTRACE(5, "CMyConnection::OnRemoteHold {}", GetCallToken());
  const std::size_t channels = pauseAllChannels(true);
  if (!m_bLineCall && !m_bGgsLineCall) postRemoteHoldState(foundation::CONNECTION_REMOTE_HOLD);
  SetMicrophoneMute(true);
  return channels > 0;
}

bool CMyConnection::OnRemoteRetrieve() {
  CTRACE(5, "CMyConnection::OnRemoteRetrieve {}", GetCallToken());
  const std::size_t channels = pauseAllChannels(false);
  if (!m_bLineCall && !m_bGgsLineCall) postRemoteHoldState(foundation::CONNECTION_REMOTE_RETRIEVE);
  SetMicrophoneMute(false);
  SetReverseMute(0);
  return channels > 0;
}

}  // namespace call
