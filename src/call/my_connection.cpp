// call/my_connection.cpp - The connection object: locking for the engine, the button reference, the call
// data record, the remote address, the statistics snapshot.
#include "call/my_connection.h"

#include "call/codec_filter_adapter.h"
#include "call/my_endpoint.h"
#include "call/my_h45011_handler.h"
#include "call/my_h4502_handler.h"
#include "call/my_h4504_handler.h"
#include "call/remote_address.h"
#include "foundation/channel_address.h"
#include "foundation/record_text.h"
#include "h323stack/media/h323_codec.h"
#include "h323stack/media/rtp_session.h"
#include "platform/trace.h"
#include "usb/usb_sound_channel.h"

#include <algorithm>

#include <fmt/format.h>

namespace call {

// Initialisers run in the header's declaration order, not the order written here: both filters are
// declared before the four notifiers built from their handlers, so the dereferences are valid.
// Keep that order when moving members. The timer and silence-filter callbacks capture this object,
// so they must not run once it is gone.
CMyConnection::CMyConnection(CMyEndPoint& endpoint, unsigned callReference, foundation::Queue& linkQueue)
    : H323Connection(endpoint, callReference),
      m_endpoint(endpoint),
      m_linkQueue(linkQueue),
      m_mcuMemberBuffers(std::make_shared<McuMemberBuffers>()),
      m_forwardNoAnswerTimer(endpoint.timers(), [this](platform::Timer&) { OnForwardNoAnswerTimer(); }),
      m_pDisconnectFilter(std::make_unique<audio::CVoiceDetectAndDisconnectFilter>(audio::CVoiceDetectAndDisconnectFilter::Links{
          endpoint.timers(), [&endpoint] { return endpoint.GetDisconnectOnSilenceTimeOut(); },
          [this] { ClearCall(h323::EndedByDurationLimit); }})),
      m_voiceDetectTransmit(MakeCodecFilter(*m_voiceDetectFilter.GetTransmitHandler())),
      m_voiceDetectReceived(MakeCodecFilter(*m_voiceDetectFilter.GetReceivedHandler())),
      m_disconnectTransmit(MakeCodecFilter(*m_pDisconnectFilter->GetTransmitHandler())),
      m_disconnectReceived(MakeCodecFilter(*m_pDisconnectFilter->GetReceivedHandler())),
      m_transferIncomingAudio(std::make_shared<audio::CLinkChannel>("transferIncomingAudio")),
      m_transferOutgoingAudio(std::make_shared<audio::CLinkChannel>("transferOutgoingAudio")),
      m_nExternalLineSpeakerEnableTimeout(platform::Config(endpoint.config(), "EndPointParameters")
                                              .getInteger("ExternalLineSpeakerEnableTimeout", 200)),
      m_pttSpeakerEnableTimer(endpoint.timers(), [this](platform::Timer&) { OnPttSpeakerEnableTimer(); }) {
  // The three supplementary-service handlers are created in the body because each takes this
  // connection and the base class's dispatcher; only the last one also gets the link queue.
  SetH4504Handler(std::make_unique<CMyH4504Handler>(*this, GetH450Dispatcher()));
  SetH4502Handler(std::make_unique<CMyH4502Handler>(*this, GetH450Dispatcher()));
  SetH45011Handler(std::make_unique<CMyH45011Handler>(*this, GetH450Dispatcher(), linkQueue));
}

// Teardown goes from callbacks to resources: the timers and the silence filter stop first because
// their callbacks use this object, then the channels are released, then the endpoint forgets the
// cycle keys.
CMyConnection::~CMyConnection() {
  CTRACE(5, "Connection deleted!!!! {}", static_cast<const void*>(this));
  m_forwardNoAnswerTimer.stop();
  m_pttSpeakerEnableTimer.stop();
  m_pDisconnectFilter->Stop();
  {
    // The same mutex guards every change of the channel pointers, so a thread still muting a
    // channel cannot meet one half destroyed.
    std::lock_guard guard(m_soundChannelMutex);
    if (m_pDecoderChannel) CTRACE(5, "delete m_pDecoderChannel {}", static_cast<const void*>(m_pDecoderChannel.get()));
    m_pDecoderChannel.reset();
    m_pEncoderChannel.reset();
    m_pDecoderNullChannel.reset();
    m_pEncoderNullChannel.reset();
  }
  // An empty key means that this direction registered no cycle, so there is nothing to remove.
  // Each direction has its own key.
  if (!m_strEncodingCycleKey.empty()) m_endpoint.RemoveCycleConnection(m_strEncodingCycleKey);
  if (!m_strDecodingCycleKey.empty()) m_endpoint.RemoveCycleConnection(m_strDecodingCycleKey);
}

// The hold is added only after the lock is obtained, because the lock is what guards the list. On
// false neither lock nor hold was taken, so the caller must not call Unlock().
bool CMyConnection::LockForPort() {
  if (!Lock()) return false;
  m_portHolds.push_back(shared_from_this());
  return true;
}

void CMyConnection::Unlock() {
  // The hold may be the last reference: drop it only after the lock is released.
  std::shared_ptr<h323::H323Connection> hold;
  // The list is empty when the lock was taken without LockForPort(), and then only the lock is
  // released. Popping has to come before the base Unlock(), since another thread may change the
  // list straight afterwards. All holds point to this same object, so it does not matter which one
  // is taken.
  if (!m_portHolds.empty()) {
    hold = std::move(m_portHolds.back());
    m_portHolds.pop_back();
  }
  H323Connection::Unlock();
}

void CMyConnection::SetButtonReference(const foundation::USER_REQUEST_MSG& request) {
  const foundation::BUTTON_PROPERTY_MSG& button = request.property;
  const std::string_view speaker = foundation::fieldText(button.speaker);
  const std::string_view microphone = foundation::fieldText(button.microphone);
  const std::string_view secondSpeaker = foundation::fieldText(button.additionalSpeaker);
  const std::string_view secondMicrophone = foundation::fieldText(button.additionalMicrophone);
  CTRACE(3,
         "CMyConnection::SetButtonReference [PlaySoundDevice={}, RecordSoundDevice={}, SecondPlaySoundDevice={}, "
         "SecondRecordSoundDevice={}]",
         speaker, microphone, secondSpeaker, secondMicrophone);
  m_strSoundPlayDevice = speaker;
  m_strSoundRecordDevice = microphone;
  m_strSecondSoundPlayDevice = secondSpeaker;
  m_strSecondSoundRecordDevice = secondMicrophone;
  // The button can only switch this kind on: a later request with a zero flag leaves an earlier
  // mark in place.
  if (button.duplexHandsetPtt != 0) m_kinds.duplexPttCall = m_requestedKinds.duplexPttCall = true;
  m_buttonReference = request;
}

// Address "200" with gateway "gw1" gives "200@gw1"; without a gateway the result is plain "200".
std::string CMyConnection::GetButtonAddress() const {
  std::string address(foundation::fieldText(m_buttonReference.property.address));
  const std::string_view gateway = foundation::fieldText(m_buttonReference.property.gateway);
  if (!gateway.empty()) address.append("@").append(gateway);
  return address;
}

// The member pointer selects the same field in both records. A kind not yet in force is only
// requested, so queries such as HasCallDataText() stay false until it takes effect.
void CMyConnection::requestText(std::optional<std::string> CallKinds::*kind, const std::string& text) {
  m_requestedKinds.*kind = text;
  if (m_kinds.*kind) m_kinds.*kind = text;
}

void CMyConnection::SetSwitchAddress(const std::string& address) {
  m_requestedKinds.switchAddress = m_kinds.switchAddress = address;
}

std::string CMyConnection::GetSwitchAddress() const {
  return m_kinds.switchAddress.value_or(m_requestedKinds.switchAddress.value_or(""));
}

// Reports the kinds in force, not those merely requested. The record is cleared first, so absent
// kinds leave a zero flag and empty text.
void CMyConnection::FillCallPropertyData(foundation::CALL_PROPERTY_DATA& out) const {
  out = {};
  out.bFromGgsLine = m_bFromGgsLine;
  out.bAnsweringSide = m_bAnsweringSide;
  out.bSimplexCall = m_kinds.simplexCall;
  out.bDuplexPttCall = m_kinds.duplexPttCall;
  out.bMixListeningCall = m_kinds.mixListeningCall;
  out.bListeningCall = m_kinds.listeningCall;
  out.bOnHold = m_bOnHold;
  // The flag follows the presence of the value, not its length: a kind holding an empty string
  // still sets its flag to 1.
  const auto text = [](const std::optional<std::string>& value, std::uint32_t& flag, auto& field) {
    if (!value) return;
    flag = 1;
    foundation::copyText(field, *value);
  };
  text(m_kinds.callDataText, out.bCallDataText, out.szCallDataText);
  text(m_kinds.lineAddress, out.bLineCall, out.szLineAddress);
  text(m_kinds.ggsLineAddress, out.bGgsLineCall, out.szGgsLineAddress);
  text(m_kinds.switchAddress, out.bSwitchAddress, out.szSwitchAddress);
  std::string number;
  // The call splits the remote address into a returned prefix and `number`. Without a prefix the
  // call is no external line, and `number` is ignored.
  const std::string prefix = foundation::GetExternalLinePrefix(GetRemoteAddress(), number);
  if (!prefix.empty()) {
    out.bExternalLine = 1;
    foundation::copyText(out.szLinePrefix, prefix);
    foundation::copyText(out.szLineNumber, number);
  }
}

std::string CMyConnection::GetRemoteAddress() const {
  return TerminalRemoteAddress(GetRemotePartyAddress(), GetSignallingRemoteAddress());
}

std::string CMyConnection::GetRemoteHost() const {
  const std::string remote = GetRemoteAddress();
  // The split is at the first "@": "200@gw1" gives "gw1", while "gw1" alone is returned whole.
  const auto at = remote.find('@');
  return at == std::string::npos ? remote : remote.substr(at + 1);
}

std::time_t CMyConnection::GetConnectionStartTime() const {
  const auto start = H323Connection::GetConnectionStartTime();
  // 0 stands for a call that has no start time yet.
  return start ? std::chrono::system_clock::to_time_t(*start) : 0;
}

int CMyConnection::GetRadioControlOnCount() const {
  return static_cast<int>(std::ranges::count(m_groupControlOn, true));
}

void CMyConnection::CaptureRtpStatistics(const h323::RTP_Session& session) const {
  const h323::RTP_Statistics s = session.GetStatistics();
  // The order must match enum RtpCounter entry for entry, as the loop below copies by index. A
  // value left out at the end would silently become 0. The jitter buffer size is divided by 8 to
  // turn 8 kHz timestamp units into milliseconds: 480 becomes 60.
  const std::uint64_t values[RtpCounterCount] = {
      s.packetsSent,        s.octetsSent,         s.packetsReceived,    s.octetsReceived,     s.packetsLost,
      s.packetsTooLate,     s.packetsOutOfOrder,  s.averageSendTime,    s.maximumSendTime,    s.minimumSendTime,
      s.averageReceiveTime, s.maximumReceiveTime, s.minimumReceiveTime, s.averageJitter,      s.maximumJitter,
      s.jitterBufferSize / 8u,
      static_cast<std::uint64_t>(GetRoundTripDelay().count())};
  // The cast keeps the low 32 bits, so 4294967297 is stored as 1. Each counter is atomic by
  // itself, but a reader may see new and old counters side by side during the copy.
  for (int i = 0; i < RtpCounterCount; ++i) m_rtpStatistics[i] = static_cast<std::uint32_t>(values[i]);
}

// ----- Conference audio.

bool CMyConnection::OpenMcuAudioChannel(bool isEncoding, unsigned, h323::H323Codec& codec) {
  const std::string& token = H323Connection::GetCallToken();
  CTRACE(3, "Enter - OpenMcuAudioChannel\tToken:{}\tRoom:{}", token, m_strRoom);
  codec.SetSilenceDetectionMode(h323::H323Codec::NoSilenceDetection);
  PSoundChannel* channel = nullptr;
  {
    // Both codecs may arrive here on different threads. Whichever comes first creates both
    // channels, and later calls reuse them.
    std::lock_guard guard(m_mcuChannelMutex);
    if (!m_pMcuIncomingAudio) m_pMcuIncomingAudio = std::make_unique<CMcuIncomingAudio>(*this);
    if (!m_pMcuOutgoingAudio) m_pMcuOutgoingAudio = std::make_unique<CMcuOutgoingAudio>(*this);
    // The encoder reads the room's mix from the outgoing channel; the decoder writes the remote
    // party's speech to the incoming one.
    channel = isEncoding ? static_cast<PSoundChannel*>(m_pMcuOutgoingAudio.get()) : m_pMcuIncomingAudio.get();
  }
  // The codec gets a bare pointer while this connection keeps ownership, so the channel must stay
  // alive as long as the codec uses it.
  codec.AttachChannel(channel, false);
  CTRACE(3, "Exit - OpenMcuAudioChannel\tToken:{}\tRoom:{}", token, m_strRoom);
  return true;
}

bool CMyConnection::OnMcuOutgoingAudio(void* buffer, int length) {
  const std::string& token = H323Connection::GetCallToken();
  // The room comes from the member buffers, which may be used from any thread, and not from
  // m_strRoom, which needs the connection lock.
  const std::string room = m_mcuMemberBuffers->GetRoom();
  CTRACE(3, "Enter - OnMcuOutgoingAudio\tToken:{}\tRoom:{}", token, room);
  const bool mixed = m_endpoint.ReadAudio(token, buffer, length, room);
  CTRACE(3, "Exit - OnMcuOutgoingAudio\tToken:{}", token);
  return mixed;
}

bool CMyConnection::OnMcuIncomingAudio(const void* buffer, int length) {
  // The qualified call avoids this class's own GetCallToken(), which returns a new string each
  // time; this path runs for every block of audio.
  const std::string& token = H323Connection::GetCallToken();
  const std::string room = m_mcuMemberBuffers->GetRoom();
  CTRACE(3, "Enter - OnMcuIncomingAudio\tToken:{}\tRoom:{}", token, room);
  const bool handed = m_endpoint.WriteAudio(token, buffer, length, room);
  CTRACE(3, "Exit - OnMcuIncomingAudio\tToken:{}", token);
  return handed;
}

}  // namespace call
