// engine/link_thread.h - CLinkThread, the call engine: one thread that owns all call state and takes
// every request and event as a record of its queue.
#pragma once

#include "engine/auto_hunting.h"
#include "engine/call_back.h"
#include "engine/call_sets.h"
#include "engine/channel_routes.h"
#include "engine/connection_begin_options.h"
#include "engine/external_lines.h"
#include "engine/forwarding.h"
#include "engine/frequency_requests.h"
#include "engine/housekeeping.h"
#include "engine/link_settings.h"
#include "engine/link_thread_context.h"
#include "engine/link_sound_settings.h"
#include "engine/link_timers.h"
#include "engine/load_statistics.h"
#include "engine/one_shot_timers.h"
#include "engine/operator_marks.h"
#include "engine/ports/endpoint_port.h"
#include "engine/ports/main_window_port.h"
#include "engine/ports/notify_port.h"
#include "engine/ports/usb_monitor_port.h"
#include "engine/ports/web_form_port.h"
#include "engine/radio_groups.h"
#include "engine/radiostation_arbitration.h"
#include "engine/recording_control.h"
#include "engine/room_calls.h"
#include "engine/speech_device_modes.h"
#include "engine/station_board.h"
#include "engine/station_ptt.h"
#include "engine/test_mode_line.h"
#include "engine/tone_signals.h"
#include "foundation/message_thread.h"
#include "foundation/number_plan.h"
#include "foundation/queue.h"
#include "foundation/records.h"
#include "platform/config_store.h"
#include "platform/thread.h"
#include "platform/timer_service.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace foundation {
class CRegFlushThread;
}

namespace engine {

class CLinkThread;
namespace test {
class EngineHarness;
}

/// The one engine of the process; set by the constructor, cleared by the destructor. Static functions of
/// the engine and the registry flush request reach it through this pointer.
extern std::atomic<CLinkThread*> g_pLinkThread;

/// State split out of the engine into components that own it and its locks (member -> component):
///   m_RadiostationStatesMutex, m_RadiostationStates,
///   m_SelectedRadiostationMutex, m_SelectedRadiostation   -> CStationBoard m_StationBoard
///   m_SettingsMutex, m_SoundSettings, m_BusySoundTimer,
///   m_SwitchBlockedSoundTimer, m_BusySoundCount,
///   m_SwitchBlockedSoundCount, m_RingInSoundTimer,
///   m_RingOutSoundTimer, m_RemoteHoldSoundTimer           -> CToneSignals m_ToneSignals
///   m_OneShotMutex, m_OneShotTimers, m_NextTimerId        -> COneShotTimers m_OneShots
///   m_SerialPortMutex, m_SerialPort, m_BsrImitationCycle,
///   m_BsrImitationPass, m_HandlingStartTick               -> CTestModeLine m_TestModeLine
///   m_RadioTransmitCount, m_RadioLoadStart, m_LastMinute,
///   m_GroundCallCount, m_GroundLoadStart, m_LastDay,
///   m_RadioLoadMs, m_GroundLoadMs, m_ReceiveStartTimes    -> CLoadStatistics m_LoadStatistics
///   m_StartupDone, m_TerminalUpTime, m_LastDialogAck,
///   m_HousekeepingTicks, m_LastSecondPart, m_UpTimeTimer,
///   m_LastRemoteForwardingEnable/Number, m_Terminate,
///   m_OwnWatchdogTimers, m_Watchdog                       -> CHousekeeping m_Housekeeping
///   m_RemoteHoldCalls, m_HeldCalls, m_EstablishedCalls,
///   m_IncomingCalls, m_OutgoingCalls, m_RadioCalls,
///   m_OutgoingListeningCalls, m_IncomingListeningCalls    -> CCallSets m_CallSets
///   m_ReceiveDocumentingRoutes, m_ChannelRoutes,
///   m_TransmitDocumentingRoutes                           -> CChannelRoutes m_Routes
///   m_HuntingNumbers, m_HuntingIndex, m_HuntingId         -> CAutoHunting m_Hunting
///   m_SwitchPending, m_SwitchHeldToken,
///   m_JoinConferencePending, m_JoinConferenceRoom,
///   m_LastSwitchHeldToken, m_LastSwitchActiveToken        -> OperatorMarks m_Marks
///   m_StopPlayRecordedFileTimer, m_RecordingDevices       -> CRecordingControl m_Recording
///   m_FreeHostLines, m_Function24Address                  -> CCallBack m_CallBack
///   m_ActiveBssGroup, m_RetranslationGroup, m_Voters,
///   m_VoterQueues                                         -> CRadioGroups m_RadioGroups
/// The static settings accessors live in the base CLinkSettings.
///
/// The number plan's conversions and the shared settings accessors are the engine's own static functions
/// as well.
class CLinkThread : public foundation::NumberPlan, public CLinkSettings, public foundation::CMessageThread {
public:
  /// Builds the engine and its endpoint on the caller's (main window's) thread.
  explicit CLinkThread(LinkThreadContext context);
  /// Stops a running thread first (as a quit message would) and waits for it.
  ~CLinkThread();
  /// Ends the thread and waits for it, while the object stays for others that still hold it.
  void Stop() { StopThread(); }
  CLinkThread(const CLinkThread&) = delete;
  CLinkThread& operator=(const CLinkThread&) = delete;

  // Thread control, called by the owner.
  /// Creates the thread suspended; the owner then binds the link queue to ThreadId() with
  /// QUEUE_WAKE_LINK, sets the priority and resumes it.
  void CreateThread();

  /// The web set-up's call, on the user-interface thread: test-mode settings and the page's fields,
  /// the loudspeaker-line gateways (published as the number plan's GetGgsGateways), the endpoint's
  /// listeners. Returns InitEndPoint's result, 0 without
  /// an endpoint.
  int Initialise(const platform::Config& parameters, WebFormPort* page);

  // The engine's copy of the sound-signal settings (see CToneSignals). Any thread.
  LinkSoundSettings GetSoundSettings() const { return m_ToneSignals.GetSoundSettings(); }
  void SetSoundSettings(const LinkSoundSettings& settings) { m_ToneSignals.SetSoundSettings(settings); }

  /// The queue of the embedded registry flusher.
  foundation::Queue& RegFlushQueue();

  // Read by the tests and by the housekeeping of later parts; link thread only.
  std::vector<std::string> FreeHostLines() const { return m_CallBack.FreeHostLines(); }

  /// Places, answers or takes back the call a press asks for; 1 when a new call was placed (see the
  /// call set-up for the other results). Link thread only; a test may call it while the link
  /// thread idles between two syncs.
  int Connection_Begin(const foundation::USER_REQUEST_MSG& request, const ConnectionBeginOptions& options = {});
  /// Reports a button's connection as released to the main window and, when `notify` is set, asks the
  /// notify thread to update the state of `address`.
  void Connection_NotifyReleased(const std::string& address, const foundation::USER_REQUEST_MSG* request,
                                 int reason, int notify, int value);

  /// Whether the ring-back, ring-in, busy, blocked and held signals are repeating.
  bool IsRingOutSoundRunning() const { return m_ToneSignals.IsRingOutSoundRunning(); }
  bool IsRingInSoundRunning() const { return m_ToneSignals.IsRingInSoundRunning(); }
  bool IsBusySoundRunning() const { return m_ToneSignals.IsBusySoundRunning(); }
  bool IsSwitchBlockedSoundRunning() const { return m_ToneSignals.IsSwitchBlockedSoundRunning(); }
  bool IsRemoteHoldSoundRunning() const { return m_ToneSignals.IsRemoteHoldSoundRunning(); }

  // Tone signals (see CToneSignals). Link thread only (other threads post KEY_CLICK_SOUND or
  // PLAY_ERROR_SOUND); a test may call them while the link thread idles between two syncs.
  void PlayClickSound() { m_ToneSignals.PlayClickSound(); }
  void PlayUrgentCallSound() { m_ToneSignals.PlayUrgentCallSound(); }
  void PlayBusySound() { m_ToneSignals.PlayBusySound(); }
  void PlayErrorSound() { m_ToneSignals.PlayErrorSound(); }
  void PlayRingOutSound() { m_ToneSignals.PlayRingOutSound(); }
  void PlayRingInSound() { m_ToneSignals.PlayRingInSound(); }
  void PlayHeldSound() { m_ToneSignals.PlayHeldSound(); }
  void PlayBlockedSound() { m_ToneSignals.PlayBlockedSound(); }
  void PlayOverloadSound() { m_ToneSignals.PlayOverloadSound(); }
  void PlayUreachebleSound() { m_ToneSignals.PlayUreachebleSound(); }
  void StartBusySound() { m_ToneSignals.StartBusySound(); }

  // Making room for a new or answered call, used by set-up, answering, the external-line offer and
  // circular numbers. Link thread only; a test may call them while the link thread idles between syncs.
  /// Holds the first established call that can be held (of a line call's legs, the one on the local line;
  /// calls that carry a local radio receive or transmit channel are left alone). Always 1.
  int EstablishedCall_FirstHold();
  /// Clears the first established call the endpoint knows (of a line call's legs, the one away from the
  /// local line). Always 1.
  int EstablishedCall_FirstClear();

  // Whether a receive or transmit mode's device is attached (see CSpeechDeviceModes; the getters of the
  // current modes are CLinkSettings'). Any thread: the mode dialogs call them before they accept a mode.
  bool IsValidReciveMode(int mode) { return m_SpeechDeviceModes.IsValidReciveMode(mode); }
  bool IsValidTransmitMode(int mode) { return m_SpeechDeviceModes.IsValidTransmitMode(mode); }
  bool IsValidRadioReciveMode(int mode, const std::string& station) {
    return m_SpeechDeviceModes.IsValidRadioReciveMode(mode, station);
  }
  bool IsValidRadioTransmitMode(int mode, const std::string& station) {
    return m_SpeechDeviceModes.IsValidRadioTransmitMode(mode, station);
  }

  /// Sends a station's level to its radio-control device (see CStationBoard). Link thread (and the level
  /// dialogs through it).
  bool SendRadiostationVolume(std::uint32_t channel, const std::string& device, double level) {
    return m_StationBoard.SendRadiostationVolume(channel, device, level);
  }

  // The station board's table and selected station (see CStationBoard). Any thread; the flag setters also
  // write "Mode" and return false, nothing written, for a station without an entry.
  int GetRadiostationState(const std::string& station) { return m_StationBoard.GetRadiostationState(station); }
  int GetRadiostationFlags(const std::string& station) { return m_StationBoard.GetRadiostationFlags(station); }
  bool SetRadiostationFlags(const std::string& station, int bits) {
    return m_StationBoard.ChangeRadiostationFlags(station, bits, 0);
  }
  bool ClearRadiostationFlags(const std::string& station, int bits) {
    return m_StationBoard.ChangeRadiostationFlags(station, 0, bits);
  }
  std::string GetSelectedRadiostation() const { return m_StationBoard.GetSelectedRadiostation(); }

  // The main window's talk-device toggle and its availability (see CSpeechDeviceModes). Any thread.
  bool SwitchTalkDevice(bool on) { return m_SpeechDeviceModes.SwitchTalkDevice(on); }
  bool IsAdditionalHeadsetAvailable() { return m_SpeechDeviceModes.IsAdditionalHeadsetAvailable(); }

  /// The groups whose best-signal voter runs, in id order. Link thread.
  std::vector<std::string> GetActiveBssGroups() const { return m_RadioGroups.GetActiveBssGroups(); }

  /// How long the playback of a recording runs (see CRecordingControl).
  static std::int64_t RecordedFilePlayingTimeMs(std::int64_t sampleRate, std::int64_t bitsPerSample,
                                                std::int64_t dataBytes) {
    return CRecordingControl::RecordedFilePlayingTimeMs(sampleRate, bitsPerSample, dataBytes);
  }

private:
  // The tests' seam: the harness reads and fills the components while the link thread idles between syncs.
  friend class test::EngineHarness;

  // Thread hooks.
  void Run();
  bool InitInstance();
  bool PreTranslateMessage(const platform::ThreadMessage& msg);
  int ExitInstance();
  void DispatchLinkMessages();
  void DispatchLinkMessage(std::uint32_t code, std::uint32_t size, const void* data);

  // The dispatcher's table (link_dispatcher.cpp): one handler for each code of the link queue's rules.
  struct LinkRecord;
  using LinkHandler = void (*)(CLinkThread& self, const LinkRecord& record);
  struct LinkHandlerEntry {
    std::uint32_t code;
    LinkHandler handle;
  };
  /// Every handler, in code order.
  static std::span<const LinkHandlerEntry> LinkHandlers();
  /// The handler of a code, or nullptr for a code the link thread does not handle.
  static LinkHandler FindLinkHandler(std::uint32_t code);

  // Timers.
  /// The fixed timer of a notifier; nullptr for the notifier of a one-shot timer.
  std::optional<CLinkTimer>* FixedTimer(LinkTimerNotifier notifier);
  void PostTimerExpiry(LinkTimerNotifier notifier, std::uint32_t run);
  void OnTimerExpired(const LINK_TIMER_MSG& expiry);

  // Inline work of the dispatcher.
  void OnLineOfOtherHost(const foundation::NAME_STATE_MSG& record, bool free);
  void OnRadioChannelEvent(const foundation::INTERFACE_CHANNEL_MSG& record, bool busy);
  void OnSwitchedConnection(const foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG& record, bool refused);
  void OnIntrusionJournal(int journalId, std::string_view address, bool updateHost);
  void OnStationInterfaceJournal(const foundation::LINE_STATUS_MSG& record, bool up);
  void OnUsbDeviceEvent(std::uint32_t code, const foundation::ADDRESS_MSG& record);
  void OnPtt(std::string_view device, bool pressed);
  void OnIncomingQueued(const foundation::INCOMING_CALL_PROPERTY_MSG& record);
  void OnTransferStart(const foundation::INCOMING_CALL_PROPERTY_MSG& record);
  void OnConfigApply(const std::string& station, std::uint32_t size, const void* data);
  void PostToWindow(std::uint32_t code, std::uint32_t size = 0, const void* data = nullptr);
  void PostToNotify(std::uint32_t code, std::uint32_t size = 0, const void* data = nullptr);
  void PostToLink(std::uint32_t code, std::uint32_t size = 0, const void* data = nullptr);

  // Entry points of the call road, the tones, hold, the devices and the radio parts, named as in the
  // dispatcher's table.
  // Call set-up, answering and release.
  int Connection_End(const foundation::USER_REQUEST_MSG& request);
  void Connection_Cleared(const foundation::CONNECTION_CLEARED_PROPERTY_MSG& record);
  void Connection_ClearedIncoming(const foundation::CONNECTION_CLEARED_PROPERTY_MSG& record);
  void Connection_Incoming(const foundation::INCOMING_CALL_PROPERTY_MSG& record);
  void Connection_AutoAnswered(const foundation::INCOMING_CALL_PROPERTY_MSG& record);
  int Connection_IncomingListening(const foundation::INCOMING_CALL_PROPERTY_MSG& record);
  void Connection_Alerting(const foundation::ALERTING_PROPERTY_MSG& record);
  void Connection_AnswerRequest(const foundation::BUTTON_ATTACH_MSG& record);
  int Connection_BeginMixListening(const foundation::USER_REQUEST_MSG& request);
  int Connection_BeginListening(const foundation::USER_REQUEST_MSG& request);
  void Connection_BeginRadiostation(const foundation::USER_REQUEST_MSG& request);
  void Connection_TokenPair(const foundation::TOKEN_PAIR_MSG& record);
  void Connection_DeviceDetached(const foundation::ADDRESS_MSG& record);
  void GgsButton_Press(const foundation::USER_REQUEST_MSG& request);
  void GgsButton_Release(const foundation::USER_REQUEST_MSG& request);
  void RefreshCallState();
  // Established calls, the incoming queue, switching and cancel.
  void EstablishedCall_Begin(const foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG& record);
  void EstablishedCall_GroupMember(const foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG& record);
  void EstablishedCall_ConferenceBegin(const foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG& record);
  void AttachButtonToIncomingCall(const foundation::BUTTON_ATTACH_MSG& record);
  void AttachButtonToEstablishedCall(const foundation::BUTTON_ATTACH_MSG& record);
  void AnswerFirstQueuedCall();
  void AnswerQueuedCall(const std::string& token);
  void HangUpQueuedCall(const std::string& token);
  void StartSwitching();
  void ProcessCancel();
  // Hold and retrieve (hold_retrieve.cpp).
  /// How a hold attempt ended: held, not holdable (nothing reported), or refused by the connection
  /// (reported with CONNECTION_HOLD_FAILED and the error signal).
  enum class HoldOutcome { Held, NotHeld, Refused };
  void ProcessHold();
  HoldOutcome HoldCallOutcome(const std::string& token);
  void Connection_RemoteHold(const foundation::TOKEN_STAMP_MSG& record);
  void Connection_RemoteRetrieve(const foundation::TOKEN_STAMP_MSG& record);
  int HoldConferenceCall(const std::string& token);
  int RetrieveConferenceCall(const std::string& token);
  int RemoteHoldCall(const std::string& token);
  int RemoteRetrieveCall(const std::string& token);
  /// The call's connection, locked; empty without an endpoint or a connection of that token.
  ConnectionLock FindCall(const std::string& token);
  /// FindCall; a token without a connection is forgotten.
  ConnectionLock FindCallOrForget(const std::string& token);
  /// Closes the open ground-load interval once no call is established.
  void CloseGroundLoad(const std::string& address);
  /// A conference-invite or -join call whose room the endpoint still has.
  bool IsCarriedByRoom(const ConnectionPort& call);
  // Connection switching and the cancel key (connection_switching.cpp).
  void CancelFirstCall();
  void SwitchPendingCall(const std::string& second);
  void SwitchConnection(const std::string& heldToken, const std::string& activeToken, const std::string& switchAddress);
  // Forwarding: following a forwarded call places a new one.
  void Connection_FollowForwarding(const foundation::FORWARD_CALL_PROPERTY_MSG& record);
  // The housekeeping tick (see CHousekeeping), which runs the remote forwarding setting within its step.
  void Housekeeping();
  // Radio stations and groups.
  /// The station board's update once the start-up is complete.
  void UpdateRadiostationStates(const std::string& device) {
    if (m_Housekeeping.IsStartupDone()) m_StationBoard.UpdateRadiostationStates(device, m_EndPoint.get());
  }
  void OnRadiostationDown(const foundation::NAME_STATE_MSG& record);
  // Call set-up (call_setup.cpp).
  int BeginRadiostationButton(const foundation::USER_REQUEST_MSG& request, const std::string& address);
  int ReleaseRadiostationPair(const std::string& pair, const std::string& station, int group);
  int TakeBackHeldCall(const foundation::USER_REQUEST_MSG& request, const std::string& address);
  int PlaceNewCall(const foundation::USER_REQUEST_MSG& request, const std::string& address,
                   const ConnectionBeginOptions& options);
  ConnectionPort* MakeCallOfKind(const foundation::USER_REQUEST_MSG& request, const std::string& address,
                                 const ConnectionBeginOptions& options, bool ggsCall, std::string& token);
  void PutCurrentCallAwayToAnswer(const foundation::USER_REQUEST_MSG& request, const std::string& address);
  void PostEngineEstablished(const std::string& address, const foundation::USER_REQUEST_MSG* request);
  void PostStationText(std::uint32_t code, const std::string& station);
  static bool IsLocalDialAddress(const std::string& address);
  // Radio-call lookups and station-down arbitration (radio_call_lookups.cpp).
  bool IsAnyGroup3ControlOn();
  // Established calls and the incoming queue (established_calls.cpp).
  void LeaveIncomingQueue(const std::string& token, bool orItsPair);
  void LeaveOutgoingQueue(const std::string& token);
  void ApplyLinePrefix(const foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG& record);
  void FileListeningCall(const foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG& record);
  void AnswerOfferedCall(const std::string& token);
  void PostButtonNotAttached(const foundation::BUTTON_ATTACH_MSG& record);
  // Cleared calls (connection_state_events.cpp).
  void ClearedRadiostationCall(const foundation::CONNECTION_CLEARED_PROPERTY_MSG& record, const std::string& address);
  void PostListeningEstablished(const foundation::CONNECTION_CLEARED_PROPERTY_MSG& cleared);
  // Button release and the call-state refresh (call_release.cpp).
  int ReleaseRadiostationButton(const foundation::USER_REQUEST_MSG& request, const std::string& address);
  int ClearCallByToken(const std::string& token);
  void StopRingInWithoutOffers();
  /// The call button of the call's own request, 0 when there is none; copies that request and the
  /// call's data while the connection is locked.
  std::uint32_t FindButtonForCall(const std::string& token, foundation::USER_REQUEST_MSG& reference,
                                  foundation::CALL_PROPERTY_DATA& data);
  void RefreshCall(const std::string& token, const std::string& address, std::uint32_t code);
  void RefreshLocalRadioChannels();
  // Entry points of later parts that the call road reaches.
  int HoldCall(const std::string& token);
  int RetrieveCall(const std::string& token);
  int LocalControlChannel_Switch(int on, const std::string& address, const foundation::USER_REQUEST_MSG* request);
  int LocalReceiveChannel_Switch(int on, const std::string& address, const foundation::USER_REQUEST_MSG* request,
                                 const std::string& route);
  int LocalTransmitChannel_Switch(int on, const std::string& address, const foundation::USER_REQUEST_MSG* request);
  // Timer expiries, on the link thread.
  void OnRefreshBusyState(CMyTimer& timer);
  void OnTransferTimeout(CTransferTimeoutTimer& timer);
  void OnClearOnlyAbsentConnection(CMyTimer& timer);
  void OnGkRequest();

  LinkPorts m_Ports;

  // Call bookkeeping: link thread only.
  CCallSets m_CallSets;
  CChannelRoutes m_Routes;
  OperatorMarks m_Marks;

  std::unique_ptr<EndPointPort> m_EndPoint;

  // Read by other threads; each holds its own locks.
  CStationBoard m_StationBoard;
  CToneSignals m_ToneSignals;

  // The stations' frequency requests (see CFrequencyRequests): link thread only.
  CFrequencyRequests m_FrequencyRequests;

  // Radio groups, their voters and the best-signal selection (see CRadioGroups): link thread only.
  CRadioGroups m_RadioGroups;

  // The speech devices of the intercom and the stations (see CSpeechDeviceModes).
  CSpeechDeviceModes m_SpeechDeviceModes;

  // Call-back when free and call forwarding (see CCallBack, CForwarding): link thread only.
  CCallBack m_CallBack;
  CForwarding m_Forwarding;

  // The external lines (see CExternalLines): link thread only.
  CExternalLines m_ExternalLines;

  // Conference rooms, the member calls of group and circular numbers and the hunt through a hunting group
  // (see CRoomCalls, CAutoHunting): link thread only.
  CRoomCalls m_RoomCalls;
  CAutoHunting m_Hunting;

  // Test mode and the traffic load (see CTestModeLine, CLoadStatistics).
  CTestModeLine m_TestModeLine;
  CLoadStatistics m_LoadStatistics;

  // Station push-to-talk, channel keys, receive and transmit journals, reverse mute (see CStationPtt).
  CStationPtt m_StationPtt;

  // Recording and playback (see CRecordingControl): link thread only.
  CRecordingControl m_Recording;

  // Timers: notifiers only post LINK_TIMER_EXPIRED to the link queue; the work runs on the link thread.
  COneShotTimers m_OneShots;

  std::shared_ptr<foundation::CRegFlushThread> m_RegFlushThread;

  // The heartbeat and the watchdog (see CHousekeeping), declared last as it steps the components above.
  CHousekeeping m_Housekeeping;
};

}  // namespace engine
