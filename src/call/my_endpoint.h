// call/my_endpoint.h - The terminal's one H.323 endpoint: its listeners, a CMyConnection per call, the
// call-request registry that binds calls to call buttons, the placing, answering and clearing operations
// the engine calls, and forwarding.
//
// The link thread owns the endpoint (through the engine's EndPointPort) and calls it on its own thread;
// the stack calls the hooks on its signalling and clean-up threads. Every report goes to the link queue.
#pragma once

#include "call/button_reference_source.h"
#include "call/call_request_registry.h"
#include "call/call_sound_devices.h"
#include "call/conference_calls.h"
#include "call/conference_rooms.h"
#include "call/cycle_connection_keys.h"
#include "call/endpoint_settings.h"
#include "call/mcu_local_channels.h"
#include "call/mcu_rooms.h"
#include "call/my_connection.h"
#include "call/page_field_sink.h"
#include "call/status_macro.h"
#include "engine/ports/endpoint_port.h"
#include "engine/ports/notify_port.h"
#include "engine/ports/usb_monitor_port.h"
#include "foundation/queue.h"
#include "h323stack/h323_endpoint.h"
#include "platform/config_store.h"
#include "platform/timer_service.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace call {

/// The jitter delays in milliseconds of a configuration without "Min Jitter" and "Max Jitter".
constexpr unsigned kDefaultMinJitterMs = 40;
constexpr unsigned kDefaultMaxJitterMs = 80;

/// What the endpoint is built with. The owner keeps every member alive longer than the endpoint.
struct EndPointContext {
  foundation::Queue& linkQueue;
  platform::ConfigStore& config;  // the application store ("EndPointParameters", "Terminal Listeners")
  platform::TimerService& timers;  // runs the connections' timers
  ConferenceRooms* rooms = nullptr;  // none: the endpoint keeps its own rooms (McuRooms)
  foundation::Queue* dialogQueue = nullptr;  // the main window's queue for journal texts; none: traced only
  engine::NotifyPort* notify = nullptr;  // this terminal's busy state; none: never busy
  engine::UsbMonitorPort* usbMonitor = nullptr;  // the USB sound devices; none: no device is known
  ButtonReferenceSource* buttons = nullptr;  // the main window's buttons; none: calls keep their reference
  CallSoundDevices* soundDevices = nullptr;  // the USB sound devices of calls; none: every call gets null channels
};

class CMyEndPoint : public h323::H323EndPoint,
                    public engine::EndPointPort,
                    public ConferenceCalls,
                    public StatusProducer {
public:
  explicit CMyEndPoint(EndPointContext context);
  /// Clears every call (EndedByNoEndPoint) and waits for their clean-up. A class derived from this one
  /// that overrides hooks calls ShutDown() in its own destructor, as for the stack's endpoint.
  ~CMyEndPoint() override;

  /// Starts the listeners of "Terminal Listeners" ("*" when none is configured); 1 when one started.
  /// Each one that cannot be opened is told to the operator in the information window.
  /// With "UseGatekeeper" set, the gatekeeper registration's result takes the listeners' place.
  int InitEndPoint() override;

  std::shared_ptr<h323::H323Connection> CreateConnection(unsigned callReference) override;
  /// The answer policy: answers listening, mix-listening, auto-answered and simplex calls and conference
  /// members at once, refuses a join to a missing room, lets every other call wait for the operator; each
  /// case reported to the link queue.
  h323::H323Connection::AnswerCallResponse OnAnswerCall(h323::H323Connection& connection, const std::string& callerName,
                                                        const h323::H323SignalPDU& setupPDU,
                                                        h323::H323SignalPDU& connectPDU) override;
  /// The caller of an incoming call as the operator sees it: the call address and "@" for a join this
  /// terminal placed or a line call, then the remote address.
  static std::string IncomingCallerAddress(const CMyConnection& connection);
  /// Token, caller, remote name and number and call data of an incoming call's record (the time stamp is
  /// the caller's).
  static void FillIncomingCallRecord(const CMyConnection& connection, const std::string& caller,
                                     foundation::INCOMING_CALL_PROPERTY_MSG& record);
  /// Reports the established call to the link queue with the code of its kind.
  void OnConnectionEstablished(h323::H323Connection& connection, const std::string& token) override;
  /// Reports the cleared call to the link queue; the call leaves the call-request registry.
  void OnConnectionCleared(h323::H323Connection& connection, const std::string& token) override;

  // ----- Call-request registry.

  void RegisterCallRequest(const std::string& token, const foundation::USER_REQUEST_MSG& request);
  bool FindCallByButton(std::uint32_t buttonId, std::string& token, foundation::USER_REQUEST_MSG* request) const;
  bool GetCallRequest(const std::string& token, foundation::BUTTON_PROPERTY_MSG* button) const;
  bool UpdateButtonReference(const std::string& token, const foundation::USER_REQUEST_MSG& request) override;
  bool UnregisterCallRequest(const std::string& token, foundation::USER_REQUEST_MSG* request);
  /// Binds a live call to a button: registers (or updates) the request and makes it the call's reference.
  int AttachButtonReference(const std::string& token, const foundation::USER_REQUEST_MSG& request) override;
  bool IsCallRegistryEmpty() const { return m_registry.IsCallRegistryEmpty(); }
  std::string GetOldestRegisteredToken() const { return m_registry.GetOldestRegisteredToken(); }
  /// Clears the call registered longest ago (EndedByLocalUser).
  bool ClearOldestRegisteredCall();

  // ----- Connections as the engine reaches them (locked until ConnectionPort::Unlock).

  engine::ConnectionPort* FindConnectionWithLock(const std::string& token) override { return findMyConnection(token); }
  CMyConnection* findMyConnection(const std::string& token);
  bool HasConnection(const std::string& token) override { return H323EndPoint::HasConnection(token); }
  std::vector<std::string> GetAllConnections() override { return H323EndPoint::GetAllConnections(); }
  bool ClearCall(const std::string& token, int reason) override;

  // ----- Placing, answering and clearing calls for a button. Each placing operation returns the new
  // connection locked (the caller unlocks it) and its token, or none.

  CMyConnection* MakeCallLocked(const foundation::USER_REQUEST_MSG& request, std::string& token) override;
  CMyConnection* MakeSimplexCall(const foundation::USER_REQUEST_MSG& request, std::string& token) override;
  CMyConnection* MakeDuplexPttCall(const foundation::USER_REQUEST_MSG& request, std::string& token) override;
  CMyConnection* MakeListeningCall(const foundation::USER_REQUEST_MSG& request, std::string& token) override;
  CMyConnection* MakeMixListeningCall(const foundation::USER_REQUEST_MSG& request, std::string& token) override;
  CMyConnection* MakeConferenceInviteCall(const foundation::USER_REQUEST_MSG& request, std::string& token) override;
  CMyConnection* MakeConferenceJoinCall(const foundation::USER_REQUEST_MSG& request, const std::string& room,
                                        std::string& token) override;
  CMyConnection* MakeCircularCall(const foundation::USER_REQUEST_MSG& request, std::string& token) override;
  CMyConnection* MakeRadiostationCall(const foundation::USER_REQUEST_MSG& request, std::string& token) override;
  int AnswerCall(const std::string& token, const foundation::USER_REQUEST_MSG* request) override;
  int UserClearCall(const foundation::USER_REQUEST_MSG& request) override;

  // ----- Forwarding.

  /// Forwards an incoming call while a forwarding number is set, or while busy with "ForwardOnBusy";
  /// arms the no-answer timer. Self calls and mix-listening calls are never forwarded.
  bool OnIncomingCall(h323::H323Connection& connection, const h323::H323SignalPDU& setupPDU,
                      h323::H323SignalPDU& alertingPDU) override;
  /// The far end forwarded the call: reports it (0x5444) and lets the stack clear the call.
  bool OnConnectionForwarded(h323::H323Connection& connection, const std::string& forwardParty,
                             const h323::H323SignalPDU& pdu) override;
  void EnableForwarding(const std::string& target) override;
  void DisableForwarding() override;
  std::string GetForwardingAddress() override;
  std::string GetFirstLocalAliasName() override {
    const std::vector<std::string> names = GetAliasNames();
    return names.empty() ? std::string() : names.front();
  }
  unsigned GetForwardOnNoAnswerTime() const { return GetSettings().forwardOnNoAnswerTime; }
  std::string GetForwardOnNoAnswerNumber() const { return GetSettings().forwardOnNoAnswerNumber; }

  // ----- Conference rooms (conference_rooms.h), kept by McuRooms unless the context gave others.

  std::string GetDefaultRoomName() override;
  void SetDefaultRoomName(const std::string& room) override;
  bool McuIsContainsRoom(const std::string& room) override { return m_rooms->McuIsContainsRoom(room); }
  bool McuAddMember(const std::string& room, const std::string& token) { return m_rooms->McuAddMember(room, token); }
  void McuRemoveMember(const std::string& room, const std::string& token) { m_rooms->McuRemoveMember(room, token); }
  void McuCloseAllConnectionsInRoom(const std::string& room) { m_rooms->McuCloseAllConnectionsInRoom(room); }
  bool McuHoldAllMember(const std::string& room, const std::string& token) {
    return m_rooms->McuHoldAllMember(room, token);
  }
  bool McuRetrieveAllMember(const std::string& room, const std::string& token) {
    return m_rooms->McuRetrieveAllMember(room, token);
  }
  std::vector<std::string> McuGetAllMember(const std::string& room) { return m_rooms->McuGetAllMember(room); }
  bool ReadAudio(const std::string& token, void* buffer, int length, const std::string& room) {
    return m_rooms->ReadAudio(token, buffer, length, room);
  }
  bool WriteAudio(const std::string& token, const void* buffer, int length, const std::string& room) {
    return m_rooms->WriteAudio(token, buffer, length, room);
  }
  /// A playing and a recording channel of the endpoint's own on the named USB devices (McuLocalChannels).
  bool McuCreateLocalChannels(const std::string& playDevice, const std::string& recordDevice) {
    return m_localChannels.Create(playDevice, recordDevice);
  }
  void McuCloseLocalChannels() { m_localChannels.Close(); }
  /// An outgoing Setup's goal is invite for a call marked as a conference invite, create otherwise.
  bool OnConferenceInvite(bool sending, h323::H323Connection& connection, const h323::H323SignalPDU& setupPDU) override;
  std::shared_ptr<McuMemberBuffers> FindConferenceMember(const std::string& token) override;
  void RetrieveAndClearCall(const std::string& token) override;

  // ----- Transfer (my_endpoint_transfer.cpp).

  /// Asks the far end of the consultation call `secondaryToken` to take over the primary call
  /// `primaryToken` (H.450.2); nothing happens when the consultation call is gone.
  void ConsultationTransfer(const std::string& primaryToken, const std::string& secondaryToken) override;
  /// The far end asks to transfer call `token` to `remoteParty`: the new call takes the button (and, for
  /// a line call, the line) of the call it replaces and is registered under its token, which becomes the
  /// last transfer token.
  bool SetupTransfer(const std::string& token, const std::string& callIdentity, const std::string& remoteParty,
                     std::string& newToken) override;
  /// Places the new call of a transfer of call `token`, with `callIdentity`, to the party of `request`'s
  /// button ("alias@address", or the address alone): the call takes the request as its button reference
  /// and is registered under `newToken`. False when the button already has a call, its address is empty
  /// or no call was placed.
  bool TransferCallForButton(const foundation::USER_REQUEST_MSG& request, const std::string& token,
                             std::string& newToken, const std::string& callIdentity);
  /// The token of the latest call that belongs to a transfer; an incoming call with it waits for the
  /// operator as part of the transfer.
  std::string GetLastTransferToken() const;
  void SetLastTransferToken(const std::string& token);

  // ----- Status pages (my_endpoint_status.cpp). Each walks a snapshot of the registered tokens and locks
  // one connection at a time, so the registry's lock is never held while a connection's is taken.

  using h323::H323EndPoint::GetConnectionCount;  // the number of calls, beside the page block below
  std::string GetConnectionCount(const std::string& block) override;
  std::string GetCallStatus(const std::string& block) override;
  std::string GetRtpStatisticTable(const std::string& block) override;
  /// The stack's statistics report of a call's RTP session: the connection keeps a copy for the pages.
  void OnRTPStatistics(const h323::H323Connection& connection, const h323::RTP_Session& session) const override;

  // ----- Gatekeeper (my_endpoint_gatekeeper.cpp).

  /// Registers with the gatekeeper that "EndPointParameters" names and shows the outcome in the
  /// information window. True when registered or when "RequireGatekeeper" is not set.
  bool RegisterWithGatekeeper();
  /// The settings load's gatekeeper step: the password and time-to-live of the next registration, and the
  /// page's gatekeeper fields. It does not register.
  void LoadGatekeeperParameters(const platform::Config& config, PageFieldSink& page);
  /// Shows a call-credit notice at once, or after the registration that is running.
  void OnCallCreditServiceControl(const std::string& amount, bool debit) override;
  /// The engine's gatekeeper-request hook; there is nothing to ask.
  void GatekeeperRequest() override {}

  // ----- The copy of the engine's radio-station state table.

  void SetRadiostationState(const engine::RadiostationStates& states) override;
  /// The station's state (7 without an entry) and flags (0 without an entry) in the copy.
  int GetRadiostationState(const std::string& station) const;
  int GetRadiostationFlags(const std::string& station) const;

  // ----- Settings of "EndPointParameters".

  /// Applies every key of `config` (the "EndPointParameters" section) to the stack options, the
  /// endpoint's settings and the audio block globals, rebuilds the capability table and adds one field
  /// per key to `page`. Always true.
  bool LoadConfiguration(const platform::Config& config, PageFieldSink& page);
  EndPointSettings GetSettings() const;
  /// Changes the settings in place (tests and the link thread's own switches).
  void UpdateSettings(const std::function<void(EndPointSettings&)>& change);
  SilenceDetectParams GetSilenceDetectParams() const { return GetSettings().lineSilenceDetect; }
  SilenceDetectParams GetGgsSilenceDetectParams() const { return GetSettings().ggsSilenceDetect; }
  /// Store the name; true when the USB devices that can play (record: any sound device) include it.
  bool SetDefaultSoundPlayDevice(const std::string& device);
  bool SetDefaultSoundRecordDevice(const std::string& device);
  bool SetSoundRadioDocumentizeDevice(const std::string& device);
  std::string GetDefaultSoundRecordDevice() const { return GetSettings().defaultSoundRecordDevice; }
  /// Whether the stored default device is among the USB devices that can play (record: any sound device).
  bool IsDefaultSoundPlayDeviceValid() const { return isUsbSoundDevice(GetSettings().defaultSoundPlayDevice, 1); }
  bool IsDefaultSoundRecordDeviceValid() const { return isUsbSoundDevice(GetSettings().defaultSoundRecordDevice, 0); }

  std::string GetDefaultSoundPlayDevice() override;
  bool SetSoundTelefoneDocumentizeDevice(const std::string& device) override;
  std::string GetSoundTelefoneDocumentizeDevice() override;
  int GetIncomingQueueSize() override;
  int GetTerminalAutoAnswerOnBysyMode() override;
  int GetTerminalHungoffMode() override;
  /// "EnforcedDurationLimit": the longest a switched external connection lasts, in seconds (0: no limit);
  /// read at each use.
  unsigned GetEnforcedDurationLimit() const;

  std::string GetSoundRadioDocumentizeDevice() const { return GetSettings().soundRadioDocumentizeDevice; }
  /// "DisconnectOnSilenceTimeOut": a call silent on both sides this long is cleared; 0 never. Read on every
  /// block with speech, so it reads the one field rather than copying the settings.
  std::chrono::seconds GetDisconnectOnSilenceTimeOut() const {
    std::lock_guard guard(m_settingsMutex);
    return std::chrono::seconds(m_settings.disconnectOnSilenceTimeOut);
  }

  // ----- Cycle-connection keys: the device pairs that calls' audio directions hold.

  bool AddCycleConnection(const std::string& key) { return m_cycleKeys.Add(key); }
  bool RemoveCycleConnection(const std::string& key) { return m_cycleKeys.Remove(key); }
  std::vector<std::string> GetCycleConnections() const { return m_cycleKeys.Keys(); }

  /// The sound devices calls open their channels on; none without a USB side.
  CallSoundDevices* soundDevices() const { return m_soundDevices; }
  foundation::Queue& linkQueue() const { return m_linkQueue; }
  platform::ConfigStore& config() const { return m_config; }
  /// The main window's queue for information texts; none in a terminal without a window.
  foundation::Queue* dialogQueue() const { return m_dialogQueue; }
  platform::TimerService& timers() const { return m_timers; }

private:
  /// Tells the operator that the listener on `address` was not opened.
  void tellListenerNotOpened(const std::string& address);
  // Steps of LoadConfiguration.
  void loadGatewayParameters(const platform::Config& config, PageFieldSink& page, EndPointSettings& s);
  void loadCallParameters(const platform::Config& config, PageFieldSink& page, EndPointSettings& s);
  void loadMediaParameters(const platform::Config& config, PageFieldSink& page, EndPointSettings& s);
  void loadCapabilities(const platform::Config& config, PageFieldSink& page);
  void loadSoundDevices(const platform::Config& config, PageFieldSink& page, EndPointSettings& s);
  /// The gatekeeper password and a time-to-live of 1 to 3600 s, for the next registration.
  void applyGatekeeperCredentials(const platform::Config& config);
  /// The intercom's listening and transmitting devices, stored in "InternalCommunicationControl".
  void loadSpeechDevices(PageFieldSink& page, std::vector<std::string>& speakers, std::vector<std::string>& microphones);
  bool isUsbSoundDevice(const std::string& device, int kind) const;
  // Steps of OnAnswerCall.
  h323::H323Connection::AnswerCallResponse answerSelfInvite(CMyConnection& connection);
  h323::H323Connection::AnswerCallResponse answerJoin(CMyConnection& connection,
                                                      foundation::INCOMING_CALL_PROPERTY_MSG& record);
  /// Answers at once through AnswerCall (registering the call); false when that failed.
  bool answerAutomatically(CMyConnection& connection, const foundation::INCOMING_CALL_PROPERTY_MSG& record);
  /// The other leg of a line call's self call marks this one as coming from a GGS line; false without one.
  bool inheritFromGgsLine(CMyConnection& connection);
  bool isBusy() const { return m_notify && m_notify->IsBusy(); }
  void postRecord(std::uint32_t code, const foundation::INCOMING_CALL_PROPERTY_MSG& record) const {
    m_linkQueue.Post(code, sizeof record, &record);
  }
  /// The remote party of a request; empty refuses the call.
  static std::string remoteParty(const foundation::USER_REQUEST_MSG& request);
  /// Places the call, binds the request, applies `mark` and registers the token when asked.
  CMyConnection* place(const char* operation, const std::string& party, const foundation::USER_REQUEST_MSG& request,
                       std::string& token, bool registerToken, const std::function<void(CMyConnection&)>& mark,
                       bool lockAfterwards = false);
  CMyConnection* placeStandard(const char* operation, const foundation::USER_REQUEST_MSG& request, std::string& token,
                               bool registerToken, const std::function<void(CMyConnection&)>& mark);
  bool buttonHasCall(const foundation::USER_REQUEST_MSG& request) const;
  /// One copy of `block` per registered call whose connection still exists, filled by `fill`.
  std::string forEachCall(const std::string& block,
                          const std::function<void(const std::string& token, CMyConnection&, std::string&)>& fill);

  foundation::Queue& m_linkQueue;
  platform::ConfigStore& m_config;
  platform::TimerService& m_timers;
  std::unique_ptr<McuRooms> m_ownRooms;  // none when the context gave rooms
  ConferenceRooms* m_rooms;
  foundation::Queue* m_dialogQueue;
  engine::NotifyPort* m_notify;
  engine::UsbMonitorPort* m_usbMonitor;
  ButtonReferenceSource* m_buttons;
  CallSoundDevices* m_soundDevices;
  McuLocalChannels m_localChannels{m_soundDevices};
  CallRequestRegistry m_registry;
  CycleConnectionKeys m_cycleKeys;

  mutable std::mutex m_settingsMutex;  // written by the loader and the link thread, read by call threads
  EndPointSettings m_settings;

  mutable std::mutex m_transferTokenMutex;  // written and read by signalling threads
  std::string m_lastTransferToken;

  /// Credit notices that arrive while a registration runs wait for its outcome (RAS threads and the
  /// registering thread).
  std::mutex m_creditMutex;
  std::string m_heldCreditText;
  int m_creditTextNumber = 0;
  bool m_holdCreditNotices = false;

  mutable std::mutex m_stationStatesMutex;  // written by the link thread, read by any thread
  engine::RadiostationStates m_stationStates;
};

}  // namespace call
