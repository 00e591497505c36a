// call/my_connection_end.cpp - The connection at the far end's Alerting, at the end of the call, and the
// recordings of a call's audio into WAV files.
#include "call/my_connection.h"

#include "audio/pcm_to_wav_file.h"
#include "audio/rtp_to_pcm_wav_file.h"
#include "call/my_endpoint.h"
#include "foundation/message_codes.h"
#include "foundation/record_text.h"
#include "foundation/time_stamp.h"
#include "h323stack/h323_audio_channel.h"
#include "platform/trace.h"

#include <fmt/format.h>

#include <ctime>
#include <span>

namespace call {

namespace {

constexpr std::uint8_t kAudioSession = 1;

/// The audio channel of the session in one direction; none when it is not open.
h323::H323AudioChannel* audioChannel(const h323::H323Connection& connection, bool fromRemote) {
  return dynamic_cast<h323::H323AudioChannel*>(connection.FindChannel(kAudioSession, fromRemote));
}

/// "hh_mm_ss_uuu dd_MM_yyyy" of `time` in local time (uuu: milliseconds).
std::string recordingTimeText(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  return fmt::format("{:02}_{:02}_{:02}_{:03} {:02}_{:02}_{:04}", local.tm_hour, local.tm_min, local.tm_sec, millis,
                     local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
}

/// The producer the short recording's blocks name: the call's decoding codec.
struct CodecProducer final : audio::FilterProducer {};

}  // namespace

bool CMyConnection::OnAlerting(const h323::H323SignalPDU& pdu, const std::string&) {
  foundation::ALERTING_PROPERTY_MSG record{};
  foundation::GetTimeStamp(&record.stamp);
  if (pdu.q931().type() == h323::Q931::MsgType::Alerting) {
    record.request = m_buttonReference;
    record.bAlerting = 1;
    foundation::copyText(record.szToken, GetCallToken());
    m_linkQueue.Post(foundation::CONNECTION_ALERTING, sizeof record, &record);
  }
  // An unanswered step of an automatic hunt ends when the hunting time passes.
  if (m_bAutoHuntingCall)
    SetSignallingReadTimeout(std::chrono::seconds(std::max(0, m_endpoint.GetSettings().autoHuntingTimeout)));
  return true;
}

void CMyConnection::CleanUpOnCallEnd() {
  StopForwardNoAnswerTimer();
  m_pDisconnectFilter->Stop();
  if (m_bAudioPaired) {
    if (m_bPairOwner) {
      // The other call uses this call's link channel: it goes back to its own before this call ends. It is
      // locked with this call's lock let go (see the lock order in h323stack/connection_lock.h): its far
      // end's hold locks this call while that call is locked.
      const std::string pairedToken = m_strPairedToken;
      h323::ConnectionLocksReleased released;
      engine::ConnectionLock other(m_endpoint.findMyConnection(pairedToken));
      if (other) {
        static_cast<CMyConnection&>(*other).DetachFromPair();
        m_endpoint.H323EndPoint::ClearCall(pairedToken, h323::EndedByLocalUser);
      }
    } else {
      DetachFromPair();
      m_endpoint.H323EndPoint::ClearCall(m_strPairedToken, h323::EndedByLocalUser);
    }
  }
  StopCallRecording();
  StopShortTimeRecord();
  {
    // A play or record in progress on a device returns now.
    std::lock_guard guard(m_soundChannelMutex);
    if (m_pEncoderChannel) m_pEncoderChannel->Abort();
    if (m_pDecoderChannel) m_pDecoderChannel->Abort();
  }
  {
    std::lock_guard guard(m_mcuChannelMutex);
    if (m_pMcuIncomingAudio) m_pMcuIncomingAudio->Close();
    if (m_pMcuOutgoingAudio) m_pMcuOutgoingAudio->Close();
  }
  if (IsLocalRoomCall() || m_bConferenceInvite || m_bConferenceJoin) m_endpoint.McuRemoveMember(m_strRoom, GetCallToken());
  if (m_bMcuMember) {
    // Closing the room locks each of its calls: not under this call's lock.
    const std::string room = m_strRoom;
    h323::ConnectionLocksReleased released;
    m_endpoint.McuCloseAllConnectionsInRoom(room);
  }
  H323Connection::CleanUpOnCallEnd();
}

void CMyConnection::OnCleared() {
  CTRACE(5, "CMyConnection::OnCleared()");
  H323Connection::OnCleared();
  CTRACE(5, "H323Connection::OnCleared()");
}

bool CMyConnection::StartCallRecording() {
  const EndPointSettings settings = m_endpoint.GetSettings();
  if (!settings.recordCalls) return true;
  h323::H323AudioChannel* channel = audioChannel(*this, false);
  if (!channel) return false;
  StopCallRecording();
  const auto connected = H323Connection::GetConnectionStartTime().value_or(std::chrono::system_clock::now());
  const std::filesystem::path path =
      std::filesystem::path(settings.recordingDirectory) / (recordingTimeText(connected) + "--OUT--.wav");
  m_pCallRecorder = std::make_shared<audio::CRtpToPcmWavFile>(path);
  // The notifier holds the recorder: a packet in hand on the media thread keeps it alive past a stop.
  m_callRecorderNotifier = std::make_unique<h323::H323_RTPChannel::RtpFilterNotifier>(
      [recorder = m_pCallRecorder](h323::RTP_DataFrame& frame, std::intptr_t) {
        recorder->ReceivedPacket(frame.GetPayloadType(),
                                 std::span(reinterpret_cast<const std::uint8_t*>(frame.GetPayloadPtr()),
                                           frame.GetPayloadSize()));
      });
  channel->GetMedia().AddFilter(*m_callRecorderNotifier);
  CTRACE(3, "CMyConnection::StartCallRecording {} to {}", GetCallToken(), path.string());
  return true;
}

bool CMyConnection::StopCallRecording() {
  if (!m_pCallRecorder) return false;
  if (h323::H323AudioChannel* channel = audioChannel(*this, false))
    channel->GetMedia().RemoveFilter(*m_callRecorderNotifier);
  m_callRecorderNotifier.reset();
  m_pCallRecorder.reset();
  return true;
}

bool CMyConnection::StartShortTimeRecord() {
  h323::H323AudioChannel* channel = audioChannel(*this, true);
  h323::H323Codec* codec = channel ? channel->GetCodec() : nullptr;
  if (!codec) return true;
  StopShortTimeRecord();
  m_pShortRecord = std::make_shared<audio::CPcmToWavFile>("ShortTimeRecord.wav", audio::CPcmToWavFile::kPcmFormat);
  m_shortRecordNotifier = std::make_unique<h323::H323Codec::FilterNotifier>(
      [recorder = m_pShortRecord](h323::H323Codec::FilterInfo& info, std::intptr_t) {
        static CodecProducer producer;
        audio::FilterInfo block{producer, static_cast<std::int16_t*>(info.buffer), static_cast<std::int32_t>(info.bufferSize),
                                static_cast<std::int32_t>(info.bufferLength)};
        recorder->ReceivedPacket(block, 0);
      });
  codec->AddFilter(*m_shortRecordNotifier);
  return true;
}

bool CMyConnection::StopShortTimeRecord() {
  if (!m_pShortRecord) return false;
  h323::H323AudioChannel* channel = audioChannel(*this, true);
  if (h323::H323Codec* codec = channel ? channel->GetCodec() : nullptr) codec->RemoveFilter(*m_shortRecordNotifier);
  m_shortRecordNotifier.reset();
  m_pShortRecord.reset();
  return true;
}

}  // namespace call
