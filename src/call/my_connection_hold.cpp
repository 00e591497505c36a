// call/my_connection_hold.cpp - Holding and retrieving a call at this end, and the far end's hold.
//
// The terminal holds a call mostly by itself: the logical channels pause, and where the call has a host of
// its own the held party hears the hold signal on the transmit side. A line held at a local channel hears
// the hold signal on its line device in place of the remote terminal. Only calls without a host of their
// own, calls to local channels, rooms and conference calls are also held at the far end (H.450.4).
// Every operation runs with the connection locked: the link thread's through the endpoint's locking lookup,
// the hold service's on the signalling thread. The far end's hold of a paired call holds the pair's owner,
// which is locked only once this call's lock is let go.
#include "call/my_connection.h"

#include "call/my_endpoint.h"
#include "engine/journal.h"
#include "foundation/channel_address.h"
#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "foundation/record_text.h"
#include "foundation/time_stamp.h"
#include "h323stack/h323_audio_channel.h"
#include "platform/trace.h"

#include <fmt/format.h>

namespace call {

namespace {

h323::H323AudioChannel* audioChannel(const h323::H323Connection& connection, std::size_t index) {
  return dynamic_cast<h323::H323AudioChannel*>(connection.GetLogicalChannel(index));
}

bool isTransmitting(const h323::H323Channel& channel) {
  return channel.GetDirection() == h323::H323Channel::IsTransmitter;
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
  if (m_bAudioPaired) {
    m_transferIncomingAudio->SetHoldSound(on);
    return;
  }
  std::lock_guard guard(m_soundChannelMutex);
  if (m_pEncoderChannel) m_pEncoderChannel->PlayHoldSound(on);
}

void CMyConnection::postInfoInTestMode(const std::string& text) {
  if (foundation::g_bTerminalTestMode.load() == 0) return;
  if (foundation::Queue* dialogQueue = m_endpoint.dialogQueue()) engine::PostInfoMessage(*dialogQueue, text);
}

void CMyConnection::holdLineDevice(std::size_t index, h323::H323Codec& codec) {
  std::unique_ptr<audio::CNullSoundChannel> hold =
      makeNullChannel(m_strSecondSoundPlayDevice, m_endpoint.GetSoundTelefoneDocumentizeDevice());
  std::lock_guard guard(m_soundChannelMutex);
  const bool attached = codec.AttachChannel(hold.get(), false);
  // The codec keeps the null channel whatever the attachment answers, and it closed the device channel
  // that the null channel replaced: the connection owns the new one from here on.
  m_pDecoderNullChannel = std::move(hold);
  m_pDecoderChannel.reset();
  if (!attached) return;
  CTRACE(0, "CMyConnection::HoldCall() - 14 {}", index);
  m_pDecoderNullChannel->StartRemoteHoldSound(m_strSecondSoundPlayDevice);
  CTRACE(0, "CMyConnection::HoldCall() - 15 {}", index);
  m_bOnHold = true;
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
    h323::H323Codec* codec = channel->GetCodec();
    if (isTransmitting(*channel)) {
      // A call with a host of its own plays the hold signal to the held party; other calls stay silent.
      if (HasRemoteHost() && !localChannel && !roomOrConference) {
        playHoldSound(true);
        channel->SetPause(false);
      }
    } else if (localChannel && (IsLineCall() || IsGgsLineCall()) && !roomOrConference) {
      if (codec) holdLineDevice(i, *codec);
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

void CMyConnection::reopenDeviceOnRetrieve(h323::H323Codec& codec, bool transmitting) {
  const std::string& device = transmitting ? m_strSecondSoundRecordDevice : m_strSecondSoundPlayDevice;
  const char* kind = transmitting ? "REC" : "PLAY";
  const bool mixFeed = m_kinds.mixListeningCall && m_bAnsweringSide;
  std::unique_ptr<usb::CUsbSoundChannel> reopened =
      OpenUsbSoundChannel(m_endpoint.soundDevices(), device, "",
                          transmitting ? PSoundChannel::Recorder : PSoundChannel::Player);
  std::lock_guard guard(m_soundChannelMutex);
  auto& nullChannel = transmitting ? m_pEncoderNullChannel : m_pDecoderNullChannel;
  if (reopened) {
    postInfoInTestMode(fmt::format("Retrive Opened for {}:{}\n", kind, device));
    reopened->SetBuffers(transmitting ? m_nEncoderBufferSize : m_nDecoderBufferSize, m_endpoint.GetSoundChannelBufferDepth());
    if (transmitting && mixFeed) reopened->SetRecordMixing();
    const bool attached = codec.AttachChannel(reopened.get(), false);
    // The codec holds the new channel even when it did not stay open (its device went between opening and
    // attaching), so the connection keeps owning it: freeing it would leave the codec a dangling channel.
    (transmitting ? m_pEncoderChannel : m_pDecoderChannel) = std::move(reopened);
    nullChannel.reset();
    if (attached) {
      m_bOnHold = false;
      return;
    }
    postInfoInTestMode(fmt::format("Retrive NOT Opened for {}:{}\n", kind, device));
    return;
  }
  // The device did not open: the direction stays on its null channel (a held line keeps hearing the hold
  // signal).
  if (nullChannel && mixFeed) nullChannel->AttachToMixer();
}

int CMyConnection::RetrieveCall() {
  CTRACE(5, "CMyConnection::RetrieveCall() - Enter");
  const bool localChannel = foundation::IsLocalChannelAddress(GetRemoteAddress());
  std::size_t channels = 0;
  for (std::size_t i = 0; i < GetLogicalChannelCount(); ++i) {
    h323::H323AudioChannel* channel = audioChannel(*this, i);
    if (!channel) continue;
    ++channels;
    channel->SetPause(true);
    const bool transmitting = isTransmitting(*channel);
    h323::H323Codec* codec = channel->GetCodec();
    if (!transmitting && localChannel && (IsLineCall() || IsGgsLineCall())) {
      if (codec) reopenDeviceOnRetrieve(*codec, false);
    } else if (m_bReopenDevicesOnRetrieve) {
      // A call switched in here takes the second devices when it is taken back.
      if (codec) reopenDeviceOnRetrieve(*codec, transmitting);
    } else if (HasRemoteHost() && transmitting) {
      playHoldSound(false);
    }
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

bool CMyConnection::holdPairOwner(bool hold) {
  if (m_bPairOwner) {
    // The far end of the other call hears the hold signal through the pair's link.
    m_transferOutgoingAudio->SetHoldSound(hold);
    return false;
  }
  // The owner is held or retrieved under its own lock only, never under this call's (see the lock order in
  // h323stack/connection_lock.h): its clean-up locks this call to take it out of the pair.
  const std::string ownerToken = m_strPairedToken;
  h323::ConnectionLocksReleased released;
  engine::ConnectionLock owner(m_endpoint.findMyConnection(ownerToken));
  if (owner) {
    auto* call = static_cast<CMyConnection*>(owner.get());
    if (hold)
      call->HoldCall();
    else
      call->RetrieveCall();
  }
  return false;
}

bool CMyConnection::OnRemoteHold() {
  CTRACE(5, "CMyConnection::OnRemoteHold {}", GetCallToken());
  if (m_bAudioPaired) return holdPairOwner(true);
  const std::size_t channels = pauseAllChannels(true);
  if (!IsLineCall() && !IsGgsLineCall()) postRemoteHoldState(foundation::CONNECTION_REMOTE_HOLD);
  SetMicrophoneMute(true);
  return channels > 0;
}

bool CMyConnection::OnRemoteRetrieve() {
  CTRACE(5, "CMyConnection::OnRemoteRetrieve {}", GetCallToken());
  if (m_bAudioPaired) return holdPairOwner(false);
  const std::size_t channels = pauseAllChannels(false);
  if (!IsLineCall() && !IsGgsLineCall()) postRemoteHoldState(foundation::CONNECTION_REMOTE_RETRIEVE);
  SetMicrophoneMute(false);
  SetReverseMute(0);
  return channels > 0;
}

}  // namespace call
