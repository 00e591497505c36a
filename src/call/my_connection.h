// call/my_connection.h - The terminal's H.323 call: the button request that made or took it, the call
// kinds that travel in the call data record, its sound-device names, its room key, its RTP statistics
// snapshot and the forward-on-no-answer timer.
//
// Threads: the stack runs the signalling hooks on the call's signalling thread and the clean-up on its
// clean-up thread, both with the connection locked; the link thread reaches the connection through the
// endpoint's locking lookup (the engine's ConnectionPort) and so also holds the lock. The members below
// are therefore only touched under the connection lock, except the statistics snapshot (atomics) and the
// forward timer, whose notifier calls only thread-safe operations.
#pragma once

#include "audio/disconnect_filter.h"
#include "audio/link_channel.h"
#include "audio/null_sound_channel.h"
#include "audio/voice_detect_filter.h"
#include "call/call_kinds.h"
#include "call/mcu_audio_channels.h"
#include "call/mcu_member_buffers.h"
#include "engine/ports/connection_port.h"
#include "foundation/button_records.h"
#include "foundation/call_records.h"
#include "foundation/queue.h"
#include "h323stack/h323_connection.h"
#include "h323stack/media/h323_codec.h"
#include "h323stack/media/h323_rtp_channel.h"
#include "platform/timer_service.h"
#include "usb/usb_sound_channel.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace audio {
class CPcmToWavFile;
class CRtpToPcmWavFile;
}  // namespace audio

namespace h323 {
class RTP_Session;
}


namespace call {

class CMyEndPoint;

class CMyConnection : public h323::H323Connection, public engine::ConnectionPort, public McuAudioConnection {
public:
  CMyConnection(CMyEndPoint& endpoint, unsigned callReference, foundation::Queue& linkQueue);
  ~CMyConnection() override;

  // ----- Locking as the engine sees it: a lookup or a placing operation of the endpoint hands the
  // connection out locked and keeps it alive until Unlock().

  /// Takes the lock for a port caller; false once the call is being cleared.
  bool LockForPort();
  void Unlock() override;

  // ----- Button reference.

  void SetButtonReference(const foundation::USER_REQUEST_MSG& request) override;
  void GetButtonReference(foundation::USER_REQUEST_MSG& out) const override { out = m_buttonReference; }
  bool GetButtonSimplexMode() const override { return m_buttonReference.property.simplex != 0; }
  bool GetButtonAutoAnswer() const { return m_buttonReference.property.autoAnswer != 0; }
  /// The request's address, with "@" and the gateway when the request has one.
  std::string GetButtonAddress() const;

  // ----- Call data.

  void FillCallPropertyData(foundation::CALL_PROPERTY_DATA& out) const override;
  /// The remote party in the terminal's form (remote_address.h).
  std::string GetRemoteAddress() const override;
  bool HasRemoteHost() const { return GetRemoteAddress().find('@') != std::string::npos; }
  /// The host of the remote address (the part after "@", or all of it).
  std::string GetRemoteHost() const;
  std::string GetCallToken() const override { return H323Connection::GetCallToken(); }
  std::string GetCallAddress() const override { return m_strCallAddress; }
  std::string GetRemotePartyNumber() const override { return H323Connection::GetRemotePartyNumber(); }
  std::string GetConferenceRoom() const override { return m_strRoom; }
  void SetConferenceRoom(const std::string& room) override { m_strRoom = room; }
  std::string GetRequestedRoom() const { return m_strRequestedRoom; }
  void SetRequestedRoom(const std::string& room) { m_strRequestedRoom = room; }
  std::string GetRadiostationIdf() const override { return m_strRadiostationIdf; }
  std::time_t GetConnectionStartTime() const override;

  // ----- Call kinds: the in-force flag, set at set-up or answer; Set... marks a request before the Setup.

  bool IsMcuMember() const override { return m_bMcuMember; }
  bool IsAnsweringSide() const override { return m_bAnsweringSide; }
  bool IsMixListeningCall() const override { return m_kinds.mixListeningCall; }
  bool IsSimplexCall() const override { return m_kinds.simplexCall; }
  bool IsListeningCall() const override { return m_kinds.listeningCall; }
  bool IsDuplexPttCall() const { return m_kinds.duplexPttCall; }
  bool IsConferenceInviteCall() const override { return m_bConferenceInvite; }
  bool IsConferenceJoinCall() const override { return m_bConferenceJoin; }
  bool IsConferenceCreate() const { return m_bConferenceCreate; }
  bool IsCircularCall() const { return m_bCircularCall; }
  bool IsLineCall() const { return m_kinds.lineAddress.has_value(); }
  bool IsGgsLineCall() const { return m_kinds.ggsLineAddress.has_value(); }
  bool IsFromGgsLine() const { return m_bFromGgsLine; }
  bool HasCallDataText() const { return m_kinds.callDataText.has_value(); }
  bool IsAutoHuntingCall() const { return m_bAutoHuntingCall; }
  /// This secondary call completed a consultation transfer (set by the transfer service).
  bool IsTransferSucceeded() const { return m_bTransferSucceeded; }
  /// The identity this call was given for a transfer to it; empty when none is registered.
  std::string GetTransferCallIdentity() const { return GetH4502Handler().GetCallIdentity(); }
  bool UsesSecondDevices() const { return m_bUseSecondDevices; }
  bool IsAudioPaired() const override { return m_bAudioPaired; }
  bool IsLocalGroup1Call() const override { return m_localGroupCall[0]; }
  bool IsLocalGroup2Call() const override { return m_localGroupCall[1]; }
  bool IsLocalGroup3Call() const override { return m_localGroupCall[2]; }
  bool IsLocalGroupChannelCall() const override {
    return m_localGroupCall[0] || m_localGroupCall[1] || m_localGroupCall[2];
  }
  bool IsGroup1ControlOn() const { return m_groupControlOn[0]; }
  bool IsGroup2ControlOn() const override { return m_groupControlOn[1]; }
  bool IsGroup3ControlOn() const override { return m_groupControlOn[2]; }
  int GetRadioControlOnCount() const override;

  void SetSimplexCall() { m_requestedKinds.simplexCall = m_kinds.simplexCall = true; }
  void SetDuplexPttCall() { m_requestedKinds.duplexPttCall = m_kinds.duplexPttCall = true; }
  void SetMixListeningCall() { m_requestedKinds.mixListeningCall = true; }
  void SetListeningCall() { m_requestedKinds.listeningCall = true; }
  void SetConferenceJoin() { m_bConferenceJoin = true; }
  void SetConferenceInvite() { m_bConferenceInvite = true; }
  void SetCircularCall() { m_bCircularCall = true; }
  void SetFromGgsLine() { m_bFromGgsLine = true; }
  /// The room the call was to join already existed.
  void SetRoomExists() { m_bRoomExists = true; }
  void SetAutoHuntingCall(bool on) { m_bAutoHuntingCall = on; }
  /// Request the kind with its text; a kind already in force takes the new text as well.
  void SetCallDataText(const std::string& text) { requestText(&CallKinds::callDataText, text); }
  void SetLineAddress(const std::string& address) { requestText(&CallKinds::lineAddress, address); }
  void SetGgsLineAddress(const std::string& address) { requestText(&CallKinds::ggsLineAddress, address); }
  /// Stores the switch address as requested and in force.
  void SetSwitchAddress(const std::string& address) override;
  bool HasSwitchAddress() const override { return m_kinds.switchAddress.has_value(); }
  bool IsSwitchAddressRequested() const { return m_requestedKinds.switchAddress.has_value(); }
  /// The switch address in force, else the one requested; empty without either.
  std::string GetSwitchAddress() const;
  void SetUseSecondDevices(bool on) { m_bUseSecondDevices = on; }

  // The engine's names for some of the marks above.
  void SetOriginatingText(const std::string& text) override { SetCallDataText(text); }
  void SetGgsControlAddress(const std::string& address) override { SetGgsLineAddress(address); }
  void SetGgsControlCall(bool on) override { m_bFromGgsLine = on; }
  void SetHuntingCall(bool on) override { m_bAutoHuntingCall = on; }
  void SetSwitchedAway(bool on) override { m_bSwitched = on; }
  void SetSwitchedIn(bool on) override { m_bReopenDevicesOnRetrieve = on; }
  bool IsSwitchedAway() const { return m_bSwitched; }
  void SetEnforcedDurationLimit(unsigned seconds) override { H323Connection::SetEnforcedDurationLimit(seconds); }

  // ----- Sound devices of the call.

  void SetSoundPlayDevice(const std::string& device) override { m_strSoundPlayDevice = device; }
  void SetSoundRecordDevice(const std::string& device) override { m_strSoundRecordDevice = device; }
  void SetSecondSoundPlayDevice(const std::string& device) override { m_strSecondSoundPlayDevice = device; }
  void SetSecondSoundRecordDevice(const std::string& device) override { m_strSecondSoundRecordDevice = device; }
  std::string GetSoundPlayDevice() const { return m_strSoundPlayDevice; }
  std::string GetSoundRecordDevice() const { return m_strSoundRecordDevice; }
  std::string GetSecondSoundPlayDevice() const override { return m_strSecondSoundPlayDevice; }
  std::string GetSecondSoundRecordDevice() const override { return m_strSecondSoundRecordDevice; }

  // ----- Hold and retrieve (my_connection_hold.cpp). The link thread holds and retrieves through the
  // port; the hold service reports the far end's hold and retrieve through OnRemoteHold/OnRemoteRetrieve.

  /// Pauses the call's media, plays the hold signal to the held party where the call has one and, for
  /// calls without a host of their own, rooms and conference calls, holds the call at the far end too. 1.
  int HoldCall() override;
  /// Undoes HoldCall; 1 when the call had a logical channel, 0 otherwise.
  int RetrieveCall() override;
  /// The far end held the call: its media pause and the link thread hears of it (except on line calls); on
  /// a paired call the pair's owner holds instead. True when the call had a logical channel and no pair.
  bool OnRemoteHold();
  bool OnRemoteRetrieve();
  /// The hold service marks the call held (or no longer held) by the far end.
  void SetOnHold(bool on) { m_bOnHold = on; }
  bool IsHeld() const override { return m_bOnHold; }
  bool IsRemoteHold() const override { return H323Connection::IsRemoteHold(); }

  // ----- Switching a direction of a running call to the device stored for it (my_connection_switch.cpp).

  /// Replaces the loudspeaker (microphone) device channel by a new one on the stored play (record) device.
  /// True when a channel was switched, or when the direction has no device channel to switch; false
  /// when the device did not open, which leaves the call on its channel. Either way the reverse mute ends.
  bool SwitchReceiveDevice() override;
  bool SwitchTransmitDevice() override;
  /// The device `deviceName` is gone: the direction's device channel of that name gives way to a null channel
  /// of the same name. False when the direction has no device channel, already a null channel, or a device
  /// channel of another name.
  bool ReplaceEncoderDeviceByNull(const std::string& deviceName);
  bool ReplaceDecoderDeviceByNull(const std::string& deviceName);
  /// The device is back: the microphone side's null channel named `deviceName` gives way to a device channel
  /// on the stored record device. False when there is a device channel, no null channel, a null channel of
  /// another name, or the device does not open.
  bool ReplaceEncoderNullByDevice(const std::string& deviceName);

  // ----- Radio-control user input and push-to-talk (my_connection_radio_control.cpp).

  /// The operator's push-to-talk on a duplex push-to-talk call: on opens the microphone and mutes the
  /// loudspeaker, off gives the loudspeaker back (on line calls and external lines after a delay).
  void SetReverseMute(int on) override;
  bool IsReverseMute() const { return m_bReverseMute; }
  /// Send the control string of a channel group of the radio-control device once per change of state;
  /// group 3 also opens (on) or mutes (off) the microphone.
  void SendRadioControlState01(bool on) override;
  void SendRadioControlState06(bool on) override;
  void SendRadioControlState11(bool on) override;
  /// Control-channel addresses of the call's station at the call's remote host.
  std::string GetRadioControlAddress() const override;
  std::string GetRadioControlAddressBlock1() const override;
  std::string GetRadioControlAddressBlock2() const override;

  // ----- User input, passed to the stack.

  void SendUserInput(const std::string& text) override { H323Connection::SendUserInput(text); }
  void SendUserInputTone(char tone, unsigned durationMs) override { H323Connection::SendUserInputTone(tone, durationMs); }
  void SendUserInputIndicationTone(char tone, unsigned durationMs) override {
    H323Connection::SendUserInputIndicationTone(tone, durationMs, 0, 0);
  }

  // ----- RTP statistics snapshot.

  enum RtpCounter {
    PacketsSent, OctetsSent, PacketsReceived, OctetsReceived, PacketsLost, PacketsTooLate, PacketsOutOfOrder,
    AverageSendTime, MaximumSendTime, MinimumSendTime, AverageReceiveTime, MaximumReceiveTime, MinimumReceiveTime,
    AverageJitter, MaximumJitter, JitterBufferMs, RoundTripDelayMs, RtpCounterCount
  };
  /// Copies the session's counters (each cut to 32 bits) and the round-trip delay; any thread.
  void CaptureRtpStatistics(const h323::RTP_Session& session) const;
  std::uint64_t GetRtpStatistic(RtpCounter counter) const { return m_rtpStatistics[counter].load(); }

  // ----- Set-up and answer (the Setup's call kinds, called number and conference goal).

  bool OnSendSignalSetup(h323::H323SignalPDU& setupPDU) override;
  AnswerCallResponse OnAnswerCall(const std::string& callerName, const h323::H323SignalPDU& setupPDU,
                                  h323::H323SignalPDU& connectPDU) override;
  bool OnReceivedSignalConnect(const h323::H323SignalPDU& pdu) override;
  bool OnReceivedCallProceeding(const h323::H323SignalPDU& pdu) override;

  /// A call this terminal placed to itself: the other leg exists here and both signalling ends are this host.
  bool IsSelfCall() const;
  bool IsSignallingToSelf() const;
  bool IsLocalRoomCall() const;
  bool IsSelfInviteCall() const;
  /// Host of the other leg of a self call; empty when there is none.
  std::string GetPairDestination() const;
  /// The other leg of a self call, locked for the caller (ConnectionPort::Unlock releases it); none when
  /// there is no other leg. It takes a second connection lock: callers hold no lock the partner may want.
  CMyConnection* FindSelfCallPartner() const;

  // ----- Conference audio: a room member's codecs use the room's channels in place of sound devices.

  /// Attaches the room channel of the codec's direction (created on first use), silence detection off. True.
  bool OpenMcuAudioChannel(bool isEncoding, unsigned bufferSize, h323::H323Codec& codec);
  /// The mix this call hears, through the endpoint's rooms; false when it is in no room.
  bool OnMcuOutgoingAudio(void* buffer, int length) override;
  /// Hands what the remote party said to the other members of the call's room.
  bool OnMcuIncomingAudio(const void* buffer, int length) override;
  /// The call's member rings, kept alive by the pointer; any thread.
  std::shared_ptr<McuMemberBuffers> GetMcuMemberBuffers() const { return m_mcuMemberBuffers; }

  // ----- The call's sound channels (my_connection_audio.cpp): each direction goes to the room, to the USB
  // sound device the button names, or to a null channel. The connection owns every channel it attaches.

  /// Chooses, opens and attaches the channel of the codec's direction, with its filters; false when nothing
  /// was attached (the encoder of a circular call to a loudspeaker-line control channel).
  bool OpenAudioChannel(bool isEncoding, unsigned bufferSize, h323::H323Codec& codec) override;
  /// Mutes or unmutes the device channels of a push-to-talk or line call as its kind asks.
  bool OnStartLogicalChannel(h323::H323Channel& channel) override;
  /// Stops the push-to-talk loudspeaker delay: a closed channel has no loudspeaker to give back.
  void OnClosedLogicalChannel(const h323::H323Channel& channel) override;
  /// The second microphone when the button's (or else the remote) address is a local channel address.
  std::string GetSecondRecordDeviceForChannel() const;
  /// Mutes the microphone (loudspeaker) device channel when there is one; any thread.
  void SetMicrophoneMute(bool on);
  void SetSpeakerMute(bool on);
  const std::string& GetEncodingCycleKey() const { return m_strEncodingCycleKey; }
  const std::string& GetDecodingCycleKey() const { return m_strDecodingCycleKey; }
  bool IsSilenceTimerRunning() const { return m_pDisconnectFilter->IsTimerRunning(); }

  // ----- Forwarding.

  /// Forwards the caller to `forwardParty` and reports it to the link queue (0x5445, or 0x5446 on failure).
  bool ForwardCall(const std::string& forwardParty) override;
  /// Starts the no-answer timer with the endpoint's "ForwardOnNoAnswerTime".
  void ArmForwardNoAnswerTimer();
  void StopForwardNoAnswerTimer();
  bool IsForwardNoAnswerTimerRunning() const { return m_forwardNoAnswerTimer.isRunning(); }

  /// Stops the no-answer timer: an established call is never forwarded.
  void OnEstablished() override;

  // ----- Alerting, call end and recording (my_connection_end.cpp).

  /// Reports the far end's Alerting with the call's button request (0x540F); an auto-hunting attempt
  /// ends when the endpoint's auto-hunting time passes without an answer. Always true.
  bool OnAlerting(const h323::H323SignalPDU& pdu, const std::string& alias) override;
  /// Releases the pair, the recordings and the room channels, and leaves the room; a member of this
  /// terminal's own room closes the room.
  void CleanUpOnCallEnd() override;
  void OnCleared() override;
  /// Records what the call sends (its transmitting RTP channel) into the endpoint's recording directory
  /// while per-call recording is on. True when off or started; false without a transmitting channel.
  bool StartCallRecording();
  /// False when no recording runs.
  bool StopCallRecording();
  /// Records what the call receives, decoded, into "ShortTimeRecord.wav". True.
  bool StartShortTimeRecord();
  bool StopShortTimeRecord();

  // ----- Transfer (my_connection_transfer.cpp).

  /// The transfer Setup `incoming` replaces this call: its token becomes the endpoint's last transfer
  /// token, so that the operator is asked to take it as part of the transfer.
  void HandleConsultationTransfer(const std::string& callIdentity, h323::H323Connection& incoming) override;
  /// Marks the secondary call as the completed side of the transfer.
  void OnConsultationTransferSuccess(h323::H323Connection& secondaryCall) override;

  // ----- Audio pairing: the terminal itself joins two calls whose transfer the far ends did not complete
  // (my_connection_pairing.cpp). The owner's two link channels carry the audio between the calls.

  /// Pairs this call (the owner) with `other`: each call hears what the other's far end says. Reported to
  /// the link queue (0x5457), and the pair ends at the endpoint's enforced duration limit. Both halves at
  /// once: only for two calls that no other thread uses yet.
  virtual void PairAudio(CMyConnection& other);
  /// The two halves of PairAudio, for a caller that may hold only one of the two calls' locks at a time (see
  /// the lock order in h323stack/connection_lock.h). The owner's half links its channels, takes the
  /// incoming one behind its codecs and reports the pair; the other call's half takes the owner's outgoing
  /// link channel (PairLink) behind its codecs.
  void PairAsOwner(const std::string& otherToken);
  void JoinPair(const std::string& ownerToken, const std::shared_ptr<audio::CLinkChannel>& ownerLink);
  /// The link channel the other call of a pair owned by this call uses; the same for the call's life.
  const std::shared_ptr<audio::CLinkChannel>& PairLink() const { return m_transferOutgoingAudio; }
  /// Puts `channel` behind the codec of every logical channel (kept alive while it is there); true when a
  /// codec took it, and then the call's own sound channels go.
  bool AttachToAllCodecs(const std::shared_ptr<audio::CLinkChannel>& channel);
  /// Puts the call's own unlinked channel back behind its codecs (its owner is ending).
  bool DetachFromPair();
  std::string GetPairedToken() const { return m_strPairedToken; }
  bool IsPairOwner() const { return m_bPairOwner; }

protected:
  /// The no-answer time ran out: forward to the endpoint's "ForwardOnNoAnswerNumber".
  virtual void OnForwardNoAnswerTimer();
  /// The push-to-talk delay after a key release ran out: the loudspeaker comes back, the microphone mutes.
  virtual void OnPttSpeakerEnableTimer();

private:
  /// Marks this call as paired with `token`; a duplex push-to-talk call stops being one.
  void markPaired(const std::string& token);
  /// Puts `channel` behind every codec and keeps it; true when a codec took it.
  bool swapCodecChannels(const std::shared_ptr<audio::CLinkChannel>& channel);

  /// Requests the text kind `kind` with `text`, and gives an in-force kind the same text.
  void requestText(std::optional<std::string> CallKinds::*kind, const std::string& text);
  void readDialledNumbers(const h323::H323SignalPDU& setupPDU, bool answering);
  void writeRequestedKinds(h323::H323SignalPDU& setupPDU);
  void readCallKinds(const h323::H323SignalPDU& setupPDU);
  bool chooseConferenceGoal(h323::H323SignalPDU& setupPDU);
  std::string referencePart() const;
  bool otherLegExists() const;
  /// Token of the other leg of a self call; empty when there is none.
  std::string partnerToken() const;
  // Steps of OpenAudioChannel.
  bool openConferenceChannel(bool isEncoding, unsigned bufferSize, h323::H323Codec& codec, bool ggsControl);
  void addVoiceDetection(bool isEncoding, h323::H323Codec& codec);
  std::string documentingDevice(const std::string& remote) const;
  bool offerCycleKey(bool isEncoding, std::string& device);
  std::unique_ptr<audio::CNullSoundChannel> makeNullChannel(const std::string& device, const std::string& documenting);
  bool attachEncoder(unsigned bufferSize, h323::H323Codec& codec, const std::string& device,
                     const std::string& documenting, bool record, bool mixFeed);
  bool attachDecoder(unsigned bufferSize, h323::H323Codec& codec, const std::string& device,
                     const std::string& documenting, bool play, bool mixFeed, bool ggsControl);
  std::unique_ptr<usb::CUsbSoundChannel> openDeviceChannel(const std::string& device, const std::string& documenting,
                                                           PSoundChannel::Directions direction);
  void postSoundDeviceFailed(const std::string& device);
  void playUrgentSignal(const std::string& device);
  /// Mutes (or unmutes) a device channel of the other leg of a call to itself; false without one.
  bool muteSelfCallPartner(bool microphone, bool on);
  /// Gives a device channel just opened the mute asked for before it existed. Under m_soundChannelMutex.
  void applyPendingMute(bool transmitting);
  /// Sends `text` when the group's last state differs from `on`; true when it was sent.
  bool sendRadioControlState(bool& groupOn, bool on, const char* onText, const char* offText, const char* operation);
  void startPttSpeakerEnableTimer(int milliseconds);
  void stopPttSpeakerEnableTimer();
  void postRemoteHoldState(std::uint32_t code);
  /// Starts or stops the hold signal sent to the held party: into the pair's link on a paired call, else
  /// by the microphone channel in place of the microphone.
  void playHoldSound(bool on);
  /// A held line hears the hold signal on its line device: a null channel playing it replaces the
  /// loudspeaker channel behind `codec`.
  void holdLineDevice(std::size_t index, h323::H323Codec& codec);
  /// Opens the second device of the direction again behind `codec`; without it the direction stays on its
  /// null channel.
  void reopenDeviceOnRetrieve(h323::H323Codec& codec, bool transmitting);
  /// The far end of a paired call held (or took back) the call: the pair's owner holds (or retrieves)
  /// itself. False.
  bool holdPairOwner(bool hold);
  /// Replaces the device channel of one direction by a new one on the direction's first device.
  bool switchDevice(bool transmitting);
  /// The documenting device of a channel that replaces another: the radio one for a call to a local
  /// radio-control channel, otherwise the telephone one.
  std::string replacementDocumentingDevice() const;
  bool replaceDeviceByNull(bool transmitting, const std::string& deviceName);
  void postInfoInTestMode(const std::string& text);
  /// Pauses (true) or resumes every audio logical channel of the call; the number of channels.
  std::size_t pauseAllChannels(bool pause);

  CMyEndPoint& m_endpoint;
  foundation::Queue& m_linkQueue;
  std::vector<std::shared_ptr<h323::H323Connection>> m_portHolds;  // one per lock a port caller holds

  foundation::USER_REQUEST_MSG m_buttonReference{};
  std::string m_strSoundPlayDevice, m_strSoundRecordDevice, m_strSecondSoundPlayDevice, m_strSecondSoundRecordDevice;

  bool m_bAnsweringSide = false;
  bool m_bRoomExists = false;
  bool m_bCircularCall = false;
  bool m_bAutoHuntingCall = false;
  bool m_bMcuMember = false;
  bool m_bConferenceCreate = false, m_bConferenceJoin = false, m_bConferenceInvite = false;
  CallKinds m_requestedKinds;  // written into the Setup's record, and then in force
  CallKinds m_kinds;           // in force: sent, or read from the Setup or the Connect
  bool m_bFromGgsLine = false;
  bool m_bUseSecondDevices = false;
  bool m_bOnHold = false;
  bool m_bAudioPaired = false;
  bool m_bSwitched = false;
  bool m_bTransferSucceeded = false;
  bool m_bReopenDevicesOnRetrieve = false;
  bool m_bReverseMute = false;
  // Channel groups 1 to 3 (receive, transmit, control) of the radio-control device.
  std::array<bool, 3> m_localGroupCall{};  // the called address is a local channel of the group
  std::array<bool, 3> m_groupControlOn{};  // the group's control state: on at set-up, then as last sent
  std::string m_strRadiostationIdf;

  std::string m_strRoom;           // dialled number, later the conference room key
  std::string m_strRequestedRoom;  // room named in or for the call data
  std::string m_strCallAddress;    // called or calling party address

  // A copy of the stack's figures kept for the status pages; refreshed from a const report hook.
  mutable std::array<std::atomic<std::uint64_t>, RtpCounterCount> m_rtpStatistics{};

  const std::shared_ptr<McuMemberBuffers> m_mcuMemberBuffers;
  std::mutex m_mcuChannelMutex;  // creation of the two room channels, from either codec's thread
  std::unique_ptr<CMcuIncomingAudio> m_pMcuIncomingAudio;
  std::unique_ptr<CMcuOutgoingAudio> m_pMcuOutgoingAudio;
  platform::Timer m_forwardNoAnswerTimer;
  std::atomic<bool> m_bForwardNoAnswerPending{false};  // armed and neither stopped nor run out

  // Sound channels and their filters. The channel pointers change under m_soundChannelMutex (a leaf: nothing
  // is called out while it is held but the channels themselves and the device monitor).
  audio::CVoiceDetectFilter m_voiceDetectFilter;
  std::unique_ptr<audio::CVoiceDetectAndDisconnectFilter> m_pDisconnectFilter;
  // The filters' handlers as the codecs take them (their identity for removal).
  const h323::H323Codec::FilterNotifier m_voiceDetectTransmit, m_voiceDetectReceived;
  const h323::H323Codec::FilterNotifier m_disconnectTransmit, m_disconnectReceived;
  mutable std::mutex m_soundChannelMutex;
  std::unique_ptr<usb::CUsbSoundChannel> m_pEncoderChannel;
  std::unique_ptr<usb::CUsbSoundChannel> m_pDecoderChannel;
  std::unique_ptr<audio::CNullSoundChannel> m_pEncoderNullChannel;
  std::unique_ptr<audio::CNullSoundChannel> m_pDecoderNullChannel;
  // A mute asked for before the device channel of its direction opened; the channel starts with it.
  std::optional<bool> m_pendingMicrophoneMute, m_pendingSpeakerMute;
  unsigned m_nEncoderBufferSize = 0, m_nDecoderBufferSize = 0;
  std::string m_strEncodingCycleKey, m_strDecodingCycleKey;

  // Pairing: the owner's link channels; the other call's codecs use the owner's m_transferOutgoingAudio.
  // The channel behind the codecs is held here too, so that it outlives the codecs that use it even when
  // it belongs to the other call.
  std::string m_strPairedToken;
  bool m_bPairOwner = false;
  const std::shared_ptr<audio::CLinkChannel> m_transferIncomingAudio;
  const std::shared_ptr<audio::CLinkChannel> m_transferOutgoingAudio;
  std::shared_ptr<audio::CLinkChannel> m_codecLinkChannel;

  // Recordings: each notifier keeps its recorder alive while a media thread may still run it.
  std::shared_ptr<audio::CRtpToPcmWavFile> m_pCallRecorder;
  std::unique_ptr<h323::H323_RTPChannel::RtpFilterNotifier> m_callRecorderNotifier;
  std::shared_ptr<audio::CPcmToWavFile> m_pShortRecord;
  std::unique_ptr<h323::H323Codec::FilterNotifier> m_shortRecordNotifier;

  int m_nExternalLineSpeakerEnableTimeout;  // ms, "ExternalLineSpeakerEnableTimeout"
  bool m_bPttSpeakerEnablePending = false;  // the timer was started and neither stopped nor handled yet
  platform::Timer m_pttSpeakerEnableTimer;  // last member: destroyed first, while the channels exist
};

}  // namespace call
