// The call's sound channels: for each direction of its audio, the conference room, the USB sound device named
// by the call's button, or a null channel; the codec's silence detection, the voice-detection and
// silence-disconnect filters, the cycle keys that keep two calls from looping the same pair of devices, the
// urgent-call signal, and the muting of push-to-talk and line calls when a channel starts.
#include "call/my_connection.h"

#include "call/my_endpoint.h"
#include "engine/journal.h"
#include "foundation/channel_address.h"
#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "foundation/record_text.h"
#include "foundation/sound_signal_cfg.h"
#include "foundation/time_stamp.h"
#include "h323stack/h323_audio_channel.h"
#include "platform/trace.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace call {

namespace {

// The urgent-call signal on a loudspeaker-line channel: six pulses of 100 ms of 500 Hz and 1001 Hz.
constexpr int kUrgentTonePeriodMs = 100, kUrgentFrequency1 = 500, kUrgentFrequency3 = 1001;
constexpr int kUrgentSilenceMs = 100, kUrgentPulses = 6;

// Gives the text without blanks at either end and in lower case, byte by byte, so "  USB Mic "
// becomes "usb mic". The lambdas take unsigned char because isspace and tolower are undefined for
// negative char values, which bytes above 127 can be.
std::string trimmedLowerCase(const std::string& text) {
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  auto first = std::find_if_not(text.begin(), text.end(), blank);
  // The backward search stops at first, so a text of blanks only gives an empty result instead of
  // running past the start.
  auto last = std::find_if_not(text.rbegin(), std::make_reverse_iterator(first), blank).base();
  std::string result(first, last);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

// Filled in openDeviceChannel with the time, the device name and what is missing; the last word
// follows "без", so it must be in the genitive.
constexpr const char* kNoSoundDeviceText = "{}\nНет звукового устройства: {}\nВызов идёт без {}\n\n";

const char* directionName(bool isEncoding) { return isEncoding ? "encoding" : "decoding"; }

// The text goes through "%s" because it contains device names, and a percent sign in one must not
// be read as a format.
void printInTestMode(const std::string& text) {
  if (foundation::g_bTerminalTestMode.load() != 0) std::printf("%s", text.c_str());
}

}  // namespace

// Runs once for each direction. It prepares the codec, tries the conference room first, then picks
// a device name, and lastly attaches either a device channel or a null channel. The result is what
// AttachChannel returns, so a missing device does not by itself make the opening fail.
bool CMyConnection::OpenAudioChannel(bool isEncoding, unsigned bufferSize, h323::H323Codec& codec) {
  const std::string remote = GetRemoteAddress();
  CTRACE(3,
         "OpenAudioChannel {} [m_strSoundPlayDevice={},m_strSoundRecordDevice={},m_strSecondSoundPlayDevice={},"
         "m_strSecondSoundRecordDevice={}{}",
         isEncoding ? "Encoding" : "Decoding", m_strSoundPlayDevice, m_strSoundRecordDevice,
         m_strSecondSoundPlayDevice, m_strSecondSoundRecordDevice, isEncoding ? ">]" : "]");

  const bool ggsControl = foundation::IsLocalGgsControl(remote);
  // Only the encoding direction is refused, before the codec is touched or anything is posted; the
  // decoding direction of the same call goes on.
  if (isEncoding && ggsControl && m_bCircularCall) {
    CTRACE(3, "OpenAudioChannel: a circular call to a loudspeaker-line control channel sends nothing");
    return false;
  }

  const EndPointSettings settings = m_endpoint.GetSettings();
  // The deadbands are raised to at least 0 before the factor of 8, since a negative value cast to
  // unsigned would become huge: 50 ms gives 400, and -1 gives 0.
  codec.SetSilenceDetectionMode(settings.adaptiveSilenceDetection ? h323::H323Codec::AdaptiveSilenceDetection
                                                                  : h323::H323Codec::NoSilenceDetection,
                                0, static_cast<unsigned>(std::max(settings.signalDeadbandMs, 0)) * 8,
                                static_cast<unsigned>(std::max(settings.silenceDeadbandMs, 0)) * 8, 4800);
  m_linkQueue.Post(foundation::CONNECTION_AUDIO_OPEN, 0, nullptr);

  bool routed = false;
  // False means either that the call does not belong in the room or that the room channel did not
  // open; in both cases the devices below are used.
  if (openConferenceChannel(isEncoding, bufferSize, codec, ggsControl)) routed = true;
  if (routed) return true;

  // A local channel address selects the second pair of devices even when m_bUseSecondDevices is
  // not set.
  const bool secondDevices = m_bUseSecondDevices || foundation::IsLocalChannelAddress(remote);
  std::string device = isEncoding ? (secondDevices ? m_strSecondSoundRecordDevice : m_strSoundRecordDevice)
                                  : (secondDevices ? m_strSecondSoundPlayDevice : m_strSoundPlayDevice);
  // Voice detection goes only with the first pair of devices. It is added before the channel is
  // chosen, so the codec has the filter even if a null channel follows.
  if (!secondDevices) addVoiceDetection(isEncoding, codec);
  CTRACE(3, "OpenAudioChannel [{} device is <{}>]", isEncoding ? "Encoding" : "Decoding", device);
  const std::string documenting = documentingDevice(remote);
  device = trimmedLowerCase(device);

  bool play = true, record = true;
  // In a simplex call one side speaks and the other listens: the calling side records and does not
  // play, the answering side plays and does not record. The direction switched off gets a null
  // channel in attachEncoder or attachDecoder.
  if (!IsGgsLineCall() && !ggsControl && m_kinds.simplexCall) {
    const bool simplex = m_kinds.simplexCall || GetButtonSimplexMode();
    if (m_bAnsweringSide && simplex) {
      play = true, record = false;
    } else if (simplex) {
      play = false, record = true;
    }
  }
  // Stands after the simplex choice so that it overrides it: the calling side of a listening call
  // plays and does not record.
  if (m_kinds.listeningCall && !m_bAnsweringSide) play = true, record = false;
  const bool mixFeed = m_kinds.mixListeningCall && m_bAnsweringSide && !m_bConferenceInvite;
  const bool nullOnly = m_kinds.listeningCall && m_bAnsweringSide;

  // The result is not needed, because a refused key shows as an emptied device name, which leads
  // to the null channel below. A nullOnly call opens no device and so takes no key.
  if (!device.empty() && !nullOnly) offerCycleKey(isEncoding, device);

  // Held until the channel is attached, because SetMicrophoneMute and SetSpeakerMute read the same
  // channel pointers under this mutex.
  std::lock_guard guard(m_soundChannelMutex);
  if (nullOnly) {
    // The answering side of a listening call sends what the terminal's listening mixer hears.
    (isEncoding ? m_nEncoderBufferSize : m_nDecoderBufferSize) = bufferSize;
    // The connection's member owns the channel and the codec gets a bare pointer, so the channel
    // must live as long as the codec uses it.
    auto& channel = isEncoding ? m_pEncoderNullChannel : m_pDecoderNullChannel;
    channel = makeNullChannel(device, documenting);
    channel->AttachToMixer();
    return codec.AttachChannel(channel.get(), false);
  }
  // The name is empty either because none was set or because offerCycleKey cleared it. No device
  // was tried, so no failure is reported to the operator.
  if (device.empty()) {
    auto& channel = isEncoding ? m_pEncoderNullChannel : m_pDecoderNullChannel;
    channel = makeNullChannel(device, documenting);
    return codec.AttachChannel(channel.get(), false);
  }
  return isEncoding ? attachEncoder(bufferSize, codec, device, documenting, record, mixFeed)
                    : attachDecoder(bufferSize, codec, device, documenting, play, mixFeed, ggsControl);
}

// Decides whether this direction goes through the conference room and opens it there. Returns
// false, with nothing routed, when the devices should be used.
bool CMyConnection::openConferenceChannel(bool isEncoding, unsigned bufferSize, h323::H323Codec& codec,
                                          bool ggsControl) {
  const bool sent = !m_bAnsweringSide;
  // For an invite over a loudspeaker-line control channel only the answering side goes to the
  // room.
  bool toRoom = ggsControl && m_bConferenceInvite && !sent;
  // A conference invite sent to a loudspeaker-line control channel uses the devices.
  if (!toRoom && !(ggsControl && m_bConferenceInvite && sent)) {
    // Otherwise the room takes the calling side of a member's self call within the local room, the
    // calling side of an invite, and the answering side of a join.
    toRoom = (sent && m_bMcuMember && IsLocalRoomCall() && IsSelfCall()) || (m_bConferenceInvite && sent) ||
             (m_bConferenceJoin && !sent);
  }
  return toRoom && OpenMcuAudioChannel(isEncoding, bufferSize, codec);
}

// Takes the parameters by kind of line; a call that is neither kind of line call gets no filter,
// nor does a simplex call or one with mode 0.
void CMyConnection::addVoiceDetection(bool isEncoding, h323::H323Codec& codec) {
  SilenceDetectParams params;
  if (IsGgsLineCall())
    params = m_endpoint.GetGgsSilenceDetectParams();
  else if (IsLineCall())
    params = m_endpoint.GetSilenceDetectParams();
  else
    return;
  if (params.mode == 0 || m_kinds.simplexCall) return;
  // The detector is set up only in the encoding direction; the decoding direction just adds its
  // own filter.
  if (isEncoding) {
    const auto samples = [](int value) { return static_cast<std::uint32_t>(std::max(value, 0)); };
    m_voiceDetectFilter.SetSilenceDetectionMode(params.mode, codec.GetFrameRate(), samples(params.threshold),
                                                samples(params.signalDeadband), samples(params.silenceDeadband),
                                                samples(params.adaptivePeriod));
    codec.AddFilter(m_voiceDetectTransmit);
  } else {
    codec.AddFilter(m_voiceDetectReceived);
  }
}

// A group channel call is tested last, so the radio device replaces the telephone one. A channel
// address that is not a group call gets an empty name.
std::string CMyConnection::documentingDevice(const std::string& remote) const {
  std::string documenting;
  if (!foundation::IsLocalChannelAddress(remote)) documenting = m_endpoint.GetSoundTelefoneDocumentizeDevice();
  if (IsLocalGroupChannelCall()) documenting = m_endpoint.GetSoundRadioDocumentizeDevice();
  return documenting;
}

// A key is needed only when the chosen device differs from the first device of the same direction.
// Recording from "b" while the first play device is "a" gives "b->a"; playing to "b" while the
// first record device is "a" gives "b<-a", so the two directions never share a key. Returns false
// and empties device when the key is refused.
bool CMyConnection::offerCycleKey(bool isEncoding, std::string& device) {
  std::string key;
  if (isEncoding && device != m_strSoundRecordDevice)
    key = device + "->" + m_strSoundPlayDevice;
  else if (!isEncoding && device != m_strSoundPlayDevice)
    key = device + "<-" + m_strSoundRecordDevice;
  else
    return true;
  if (m_endpoint.AddCycleConnection(key)) {
    CTRACE(3, "OpenAudioChannel [Register {} cycle connection ({})]", directionName(isEncoding), key);
    (isEncoding ? m_strEncodingCycleKey : m_strDecodingCycleKey) = key;
    return true;
  }
  // Another call already joins this pair of devices: this direction gets a null channel.
  CTRACE(3, "OpenAudioChannel [Ignore {} cycle connection ({})]", directionName(isEncoding), key);
  device.clear();
  return false;
}

std::unique_ptr<audio::CNullSoundChannel> CMyConnection::makeNullChannel(const std::string& device,
                                                                         const std::string& documenting) {
  // Without a sound device manager the null channel is still made, with default clocks.
  CallSoundDevices* devices = m_endpoint.soundDevices();
  return std::make_unique<audio::CNullSoundChannel>(device, documenting, devices,
                                                    devices ? devices->Clocks() : audio::ChannelClocks{});
}

// Returns null after reporting the failure; the caller must then attach a null channel itself.
std::unique_ptr<usb::CUsbSoundChannel> CMyConnection::openDeviceChannel(const std::string& device,
                                                                        const std::string& documenting,
                                                                        PSoundChannel::Directions direction) {
  const char* kind = direction == PSoundChannel::Recorder ? "RECORD" : "PLAY";
  std::unique_ptr<usb::CUsbSoundChannel> channel =
      OpenUsbSoundChannel(m_endpoint.soundDevices(), device, documenting, direction);
  if (!channel) {
    CTRACE(2, "OpenAudioChannel: sound device \"{}\" not opened for {}: a null channel takes its place", device,
           kind);
    printInTestMode(fmt::format("NOT Opened for {}:{}\nOpened NULL channel\n", kind, device));
    // The call goes on without sound in this direction; the operator must see why.
    if (foundation::Queue* dialogQueue = m_endpoint.dialogQueue())
      engine::PostInfoText(*dialogQueue, fmt::format(kNoSoundDeviceText, foundation::GetCurrentTimeString(),
                                                     device.empty() ? std::string("(не задано)") : device,
                                                     direction == PSoundChannel::Recorder ? "микрофона" : "звука"));
    return nullptr;
  }
  printInTestMode(fmt::format("Opened for {}:{}\n", kind, device));
  return channel;
}

// Called with m_soundChannelMutex held. Every path attaches something to the codec: a null channel
// when recording is switched off or the device fails, otherwise the device.
bool CMyConnection::attachEncoder(unsigned bufferSize, h323::H323Codec& codec, const std::string& device,
                                  const std::string& documenting, bool record, bool mixFeed) {
  m_nEncoderBufferSize = bufferSize;
  if (!record) {
    m_pEncoderNullChannel = makeNullChannel(device, documenting);
    if (mixFeed) m_pEncoderNullChannel->AttachToMixer();
    return codec.AttachChannel(m_pEncoderNullChannel.get(), false);
  }
  m_pEncoderChannel = openDeviceChannel(device, documenting, PSoundChannel::Recorder);
  if (!m_pEncoderChannel) {
    m_pEncoderNullChannel = makeNullChannel(device, documenting);
    // Posted only when a recording device was wanted and failed, not when recording is switched
    // off on purpose; attachDecoder posts no such message.
    postSoundDeviceFailed(device);
    if (mixFeed) m_pEncoderNullChannel->AttachToMixer();
    return codec.AttachChannel(m_pEncoderNullChannel.get(), false);
  }
  m_pEncoderChannel->SetBuffers(m_nEncoderBufferSize, m_endpoint.GetSoundChannelBufferDepth());
  // The radio-control input unmutes the microphone of a radio-control group call.
  if (IsLocalGroupChannelCall()) m_pEncoderChannel->SetMute(true);
  // Comes after the group-call mute so that a request stored before the channel existed has the
  // last word: a stored false unmutes the microphone again.
  applyPendingMute(true);
  if (mixFeed) m_pEncoderChannel->SetRecordMixing();
  // A self call within the local room gets no silence-disconnect filter, and neither do the null
  // channels, which return earlier.
  if (!(IsLocalRoomCall() && IsSelfCall())) codec.AddFilter(m_disconnectTransmit);
  return codec.AttachChannel(m_pEncoderChannel.get(), false);
}

// The playing counterpart of attachEncoder, also called with m_soundChannelMutex held.
bool CMyConnection::attachDecoder(unsigned bufferSize, h323::H323Codec& codec, const std::string& device,
                                  const std::string& documenting, bool play, bool mixFeed, bool ggsControl) {
  m_nDecoderBufferSize = bufferSize;
  if (!play) {
    m_pDecoderNullChannel = makeNullChannel(device, documenting);
    if (mixFeed) m_pDecoderNullChannel->AttachToMixer();
    return codec.AttachChannel(m_pDecoderNullChannel.get(), false);
  }
  m_pDecoderChannel = openDeviceChannel(device, documenting, PSoundChannel::Player);
  if (!m_pDecoderChannel) {
    m_pDecoderNullChannel = makeNullChannel(device, documenting);
    if (mixFeed) m_pDecoderNullChannel->AttachToMixer();
    return codec.AttachChannel(m_pDecoderNullChannel.get(), false);
  }
  m_pDecoderChannel->SetBuffers(m_nDecoderBufferSize, m_endpoint.GetSoundChannelBufferDepth());
  applyPendingMute(false);
  if (ggsControl && foundation::IsLocalChannelAddress(GetRemoteAddress()) &&
      (m_bCircularCall || m_kinds.mixListeningCall) && foundation::g_bSendUrgentSignalOnExternalLine.load() != 0)
    playUrgentSignal(device);
  // The operator's loudspeaker audio of a mix-listening call is not mixed again.
  if (mixFeed) m_pDecoderChannel->SetListeningFeedOnWrite(false);
  if (!(IsLocalRoomCall() && IsSelfCall())) codec.AddFilter(m_disconnectReceived);
  return codec.AttachChannel(m_pDecoderChannel.get(), false);
}

void CMyConnection::postSoundDeviceFailed(const std::string& device) {
  // Zeroed first, so fields not set below are sent as zero.
  foundation::SOUND_DEVICE_MSG record{};
  foundation::copyText(record.szToken, GetCallToken());
  foundation::copyText(record.szDevice, device);
  record.value = 1;
  m_linkQueue.Post(foundation::CONNECTION_SOUND_DEVICE_FAILED, sizeof record, &record);
}

// Plays on the same device as the call's decoder, at the volume set for the urgent-call signal.
// Without a sound device manager it does nothing and the call goes on.
void CMyConnection::playUrgentSignal(const std::string& device) {
  CallSoundDevices* devices = m_endpoint.soundDevices();
  if (!devices) return;
  const foundation::CSoundSignalCfg urgent(foundation::CSoundSignalCfg::UrgentCall);
  devices->PlaySine(urgent.GetVolume(), device, m_endpoint.GetSoundTelefoneDocumentizeDevice(), kUrgentTonePeriodMs,
                    kUrgentFrequency1, 0, kUrgentFrequency3, kUrgentSilenceMs, kUrgentPulses);
}

// The button's address comes before the remote one; an empty result means the address is not a
// local channel.
std::string CMyConnection::GetSecondRecordDeviceForChannel() const {
  std::string address = GetButtonAddress();
  if (address.empty()) address = GetRemoteAddress();
  return foundation::IsLocalChannelAddress(address) ? m_strSecondSoundRecordDevice : std::string();
}

// Before a device channel exists the request is stored for applyPendingMute; a later request
// replaces it. With a null channel in place it also stays stored.
void CMyConnection::SetMicrophoneMute(bool on) {
  std::lock_guard guard(m_soundChannelMutex);
  if (m_pEncoderChannel)
    m_pEncoderChannel->SetMute(on);
  else
    m_pendingMicrophoneMute = on;
}

void CMyConnection::SetSpeakerMute(bool on) {
  std::lock_guard guard(m_soundChannelMutex);
  if (m_pDecoderChannel)
    m_pDecoderChannel->SetMute(on);
  else
    m_pendingSpeakerMute = on;
}

// Takes no lock itself, since OpenAudioChannel already holds it. An unset value means nothing was
// asked and leaves the channel alone, while a stored false is applied as an unmute. The value is
// cleared once used, so it does not reach a channel opened later.
void CMyConnection::applyPendingMute(bool transmitting) {
  auto& pending = transmitting ? m_pendingMicrophoneMute : m_pendingSpeakerMute;
  usb::CUsbSoundChannel* channel = (transmitting ? m_pEncoderChannel : m_pDecoderChannel).get();
  if (!pending || channel == nullptr) return;
  channel->SetMute(*pending);
  pending.reset();
}

// ----- Starting a logical channel.

bool CMyConnection::muteSelfCallPartner(bool microphone, bool on) {
  // The partner is reached without its connection lock: this call's signalling thread holds its own lock, and
  // the partner's may be waiting for this one. Its device channels have a lock of their own.
  const std::string other = partnerToken();
  if (other.empty()) return false;
  // The shared pointer keeps the partner alive during the call; it is null both when no connection
  // is found and when it is of another type.
  const auto partner = std::dynamic_pointer_cast<CMyConnection>(m_endpoint.FindConnectionWithoutLocks(other));
  if (!partner) return false;
  if (microphone)
    partner->SetMicrophoneMute(on);
  else
    partner->SetSpeakerMute(on);
  return true;
}

// The base class decides first, and if it refuses, no mute is changed. A push-to-talk call starts
// in the listening state: transmitter muted, receiver open. The mute calls work whether or not the
// device channel is open yet, because they store the request when it is not.
bool CMyConnection::OnStartLogicalChannel(h323::H323Channel& channel) {
  if (!H323Connection::OnStartLogicalChannel(channel)) return false;
  const std::string remote = GetRemoteAddress();
  const bool localChannel = foundation::IsLocalChannelAddress(remote);
  const bool pttCall = m_kinds.duplexPttCall && !m_bConferenceInvite;
  // A push-to-talk call's own devices start muted, unless it goes through the room or to a channel address.
  const bool ownDevices = !localChannel && ((IsLineCall() || IsGgsLineCall()) ||
                                            (!IsLineCall() && !IsGgsLineCall() && !IsLocalRoomCall()));
  if (channel.GetDirection() == h323::H323Channel::IsTransmitter) {
    if (!pttCall) {
      // A conference invite does not count as a push-to-talk call here, but one that is also a
      // mix-listening call still starts with its microphone muted.
      if (m_kinds.duplexPttCall && m_bConferenceInvite && m_kinds.mixListeningCall) {
        m_bReverseMute = false;
        SetMicrophoneMute(true);
      }
      return true;
    }
    if (ownDevices) {
      m_bReverseMute = false;
      SetMicrophoneMute(true);
    } else if (m_bMcuMember && !partnerToken().empty()) {
      // Without devices of its own, a room member passes the mute to the other half of its self
      // call. The result is ignored, so a partner that cannot be found does not stop the channel.
      m_bReverseMute = false;
      muteSelfCallPartner(true, true);
    }
    return true;
  }
  if (!pttCall) {
    // Sets the speaker both ways: muted when m_bFromGgsLine is true, explicitly unmuted when it is
    // false.
    if (m_kinds.simplexCall && (IsLineCall() || IsGgsLineCall()) && !localChannel) SetSpeakerMute(m_bFromGgsLine);
    return true;
  }
  if (ownDevices) {
    m_bReverseMute = false;
    SetSpeakerMute(false);
  } else if (m_bMcuMember && !partnerToken().empty()) {
    m_bReverseMute = false;
    muteSelfCallPartner(false, false);
  }
  return true;
}

}  // namespace call
