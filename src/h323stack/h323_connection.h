// h323stack/h323_connection.h - One H.323 call: its signalling state machine, H.245 control and hooks.
//
// Each connection runs on its own signalling thread, which connects and reads the call-signalling channel
// and the separate H.245 channel (when there is one) without blocking, runs the call's timers (connect
// time-out, the bound on ringing and the wait for Connect, enforced duration limit, round-trip delay, the short wait for the
// far end to close at the end) and carries out requests that other threads post (answer, clear, forward,
// user input). The Q.931 states are ConnectionStates (call_states.cpp), the H.245 session with master/slave
// determination, capability exchange and the logical channels is H245Session and LogicalChannels, fast
// start is FastStart, and the loop is connection_loop.cpp. Every hook below runs on that thread with the connection locked, except
// CleanUpOnCallEnd and OnCleared, which run on the endpoint's clean-up thread once the signalling thread
// has ended. Users derive from this class and are created by H323EndPoint::CreateConnection.
#pragma once

#include "h323stack/call_end_reason.h"
#include "h323stack/connection_lock.h"
#include "h323stack/connection_timers.h"
#include "h323stack/fast_start.h"
#include "h323stack/h225_fields.h"
#include "h323stack/h245_message.h"
#include "h323stack/h245_session.h"
#include "h323stack/h450_dispatcher.h"
#include "h323stack/h45011_handler.h"
#include "h323stack/h4502_handler.h"
#include "h323stack/h4504_handler.h"
#include "h323stack/h323_channel.h"
#include "h323stack/logical_channels.h"
#include "h323stack/signal_pdu.h"
#include "h323stack/tpkt.h"
#include "platform/tcp_socket.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace h323 {

class H323EndPoint;
class H323Gatekeeper;
class H323Codec;
class RTP_Session;
struct PartyAddress;

/// A call-signalling message as the hooks see it: the Q.931 message and its H323-UserInformation.
using H323SignalPDU = SignalPdu;

class H323Connection : public std::enable_shared_from_this<H323Connection>, private H450Sender {
public:
  enum AnswerCallResponse { AnswerCallNow = 0, AnswerCallDenied = 1, AnswerCallPending = 2 };

  enum ConnectionStates {
    NoConnectionActive,
    AwaitingTransportConnect,
    AwaitingSignalConnect,
    AwaitingLocalAnswer,
    HasExecutedSignalConnect,
    EstablishedConnection,
    ShuttingDownConnection,
  };

  /// User-input modes: Q.931 keypad, H.245 alphanumeric, H.245 signal, RFC 2833 in the media stream.
  enum SendUserInputModes { SendUserInputAsQ931 = 0, SendUserInputAsString = 1, SendUserInputAsTone = 2, SendUserInputAsInlineRFC2833 = 3 };

  H323Connection(H323EndPoint& endpoint, unsigned callReference);
  virtual ~H323Connection();
  H323Connection(const H323Connection&) = delete;
  H323Connection& operator=(const H323Connection&) = delete;

  H323EndPoint& GetEndPoint() const { return m_endpoint; }
  unsigned GetCallReference() const { return m_callReference; }
  const std::string& GetCallToken() const { return m_callToken; }
  bool HadAnsweredCall() const { return m_answeringCall; }
  ConnectionStates GetConnectionState() const { return m_state; }
  bool IsEstablished() const { return m_state == EstablishedConnection; }

  /// The lock that FindConnectionWithLock and MakeCallLocked take. Lock() fails once clearing has begun.
  bool Lock();
  void Unlock() { m_lock.unlock(); }

  // ----- Hooks of the call signalling, in the order a call meets them.

  /// Outgoing: the Setup is about to be sent; false abandons the call (EndedByNoAccept).
  virtual bool OnSendSignalSetup(H323SignalPDU& setupPDU);
  /// Outgoing: a Call Proceeding arrived.
  virtual bool OnReceivedCallProceeding(const H323SignalPDU& pdu);
  /// Outgoing: an Alerting (or a Progress) arrived; calls OnAlerting with the callee's alias.
  virtual bool OnReceivedAlerting(const H323SignalPDU& pdu);
  /// Reports the alerting; the base asks the endpoint's OnAlerting.
  virtual bool OnAlerting(const H323SignalPDU& pdu, const std::string& alias);
  /// Outgoing: the Connect arrived; false clears the call.
  virtual bool OnReceivedSignalConnect(const H323SignalPDU& pdu);
  /// Incoming: asks how to answer; the base asks the endpoint's OnAnswerCall.
  virtual AnswerCallResponse OnAnswerCall(const std::string& callerName, const H323SignalPDU& setupPDU,
                                          H323SignalPDU& connectPDU);
  /// A Facility arrived; the base handles forwarding (reason callForwarded) and separate H.245 start.
  virtual bool OnReceivedFacility(const H323SignalPDU& pdu);
  /// The call is established (Connect and media control agreed); the base tells the endpoint.
  virtual void OnEstablished();
  /// First step of the clean-up: closes channels, H.245 and signalling.
  virtual void CleanUpOnCallEnd();
  /// Second step of the clean-up; the base calls the endpoint's OnConnectionCleared.
  virtual void OnCleared();

  // ----- Answering, clearing, forwarding: callable from any thread.

  /// Answers a pending incoming call: now (Connect), denied (Release Complete) or pending (Alerting).
  void AnsweringCall(AnswerCallResponse response);
  /// Starts clearing the call with `reason`; the first reason given stays. Returns at once.
  void ClearCall(CallEndReason reason = EndedByLocalUser);
  /// Waits until the signalling thread has ended and the clean-up has run (not from the call's own threads).
  void WaitForCleanUp();
  bool IsCleanedUp() const;
  /// Sends a Facility that forwards the caller to `forwardParty` ("[alias@]host[:port]"), then ends the
  /// call with EndedByCallForwarded. False when the party cannot be parsed or the call is already ending.
  virtual bool ForwardCall(const std::string& forwardParty);

  CallEndReason GetCallEndReason() const { return static_cast<CallEndReason>(m_callEndReason.load()); }
  /// Sets the end reason if none is set yet (it does not clear the call).
  void SetCallEndReason(CallEndReason reason);

  // ----- Parties and times.

  std::string GetRemotePartyName() const;
  std::string GetRemotePartyNumber() const;
  /// "alias@ip$host:port" when the far end has an alias, else "ip$host:port".
  std::string GetRemotePartyAddress() const;
  std::string GetLocalPartyName() const;
  void SetLocalPartyName(const std::string& name);
  /// The destination as dialled: Q.931 called number, or the destination aliases of the Setup.
  std::string GetDestinationAlias() const;
  /// Signalling channel transport addresses as "ip$host:port", empty when there is no channel.
  std::string GetSignallingLocalAddress() const;
  std::string GetSignallingRemoteAddress() const;
  /// A call not connected within this time from its Setup (sent or received) is cleared (EndedByNoAnswer).
  /// Starts as the endpoint's call time-out; what the far end sends meanwhile does not extend it (so a peer
  /// cannot keep a call ringing), setting it anew runs it from then.
  void SetSignallingReadTimeout(std::chrono::milliseconds timeout);
  std::chrono::milliseconds GetSignallingReadTimeout() const;

  /// Wall-clock time of the Connect; nullopt before.
  std::optional<std::chrono::system_clock::time_point> GetConnectionStartTime() const;
  /// The call is cleared with EndedByDurationLimit this many seconds after it is established (or after
  /// now, when it already is); 0 removes the limit.
  void SetEnforcedDurationLimit(unsigned seconds);
  /// Last measured H.245 round-trip delay.
  std::chrono::milliseconds GetRoundTripDelay() const;
  /// Runs the H.245 procedure and service timers that are due by the service clock. The signalling
  /// thread does so after every wake-up; a test that moves the service clock calls it with the connection
  /// locked.
  void RunDueTimers();

  // ----- H.450 supplementary services (supplementary_services.cpp). Called with the connection locked.

  /// The call's service dispatcher; handlers register their operations with it.
  H450Dispatcher& GetH450Dispatcher() { return m_h450; }
  /// Replaces the hold handler (a subclass made by the call layer at construction).
  void SetH4504Handler(std::unique_ptr<H4504Handler> handler);
  H4504Handler& GetH4504Handler() const { return *m_h4504; }
  /// Replaces the intrusion handler (a subclass made by the call layer at construction).
  void SetH45011Handler(std::unique_ptr<H45011Handler> handler);
  H45011Handler& GetH45011Handler() const { return *m_h45011; }
  /// H.450.4: holds the call here and tells the far end (only a local hold is offered); false when the
  /// call is already held here or is not established.
  bool HoldCall(bool localHold);
  /// H.450.4: takes the call back and tells the far end; false when it was not held here.
  bool RetrieveCall();
  /// Replaces the transfer handler (a subclass made by the call layer at construction).
  void SetH4502Handler(std::unique_ptr<H4502Handler> handler);
  H4502Handler& GetH4502Handler() const { return *m_h4502; }
  /// H.450.2 on the secondary (consultation) call: transfers the primary call `primaryToken` to this
  /// call's far end.
  void ConsultationTransfer(const std::string& primaryToken);
  /// H.450.2 on the call to transfer: asks its far end to call `remoteParty` with `callIdentity`.
  bool TransferCall(const std::string& remoteParty, const std::string& callIdentity);
  void SetAssociatedCallToken(const std::string& token);
  /// Transferred-to end, on the secondary call: the transfer Setup `incoming` replaces this call. The base
  /// withdraws the identity and clears this call.
  virtual void HandleConsultationTransfer(const std::string& callIdentity, H323Connection& incoming);
  /// Transferred end, on the call to transfer: the far end asks to call `remoteParty`. The base places the
  /// new call through the endpoint's SetupTransfer.
  virtual void HandleTransferCall(const std::string& remoteParty, const std::string& callIdentity);
  /// Transferred end: the new call failed with the H.450.2 error `errorCode`; the base answers the
  /// transfer request with it, and this call stays.
  virtual void HandleCallTransferFailure(int64_t errorCode);
  /// Transferring end, on the primary call: the transfer succeeded; the base marks the secondary call.
  virtual void OnConsultationTransferSuccess(H323Connection& secondaryCall);
  /// Transferred-to end: a transfer announced by an identify ended without its Setup. The base does nothing.
  virtual void OnTransferAbandoned();
  /// H.450.11 on the intruding call: a notification "intrusion impending" goes to the intruder with the
  /// Alerting (or at once, when it was sent).
  void SetIntrusionImpending();
  /// H.450.11 on the intruding call: the forced release is answered in the Connect, CI-T6 runs until then.
  void SetForcedReleaseAccepted();
  /// H.450.11 on the intruding call: its Release Complete refuses the intrusion with notAuthorized.
  void SetIntrusionNotAuthorized();
  /// H.450.11: this call takes part in an intrusion (set when the intruder asks to isolate the other party).
  void SetCallIntrusion() { m_callIntrusion = true; }
  bool IsCallIntrusion() const { return m_callIntrusion; }
  /// An incoming call whose Alerting has gone out (read with the connection locked).
  bool HasSentAlerting() const { return m_alertingSent; }
  bool IsLocalHold() const { return m_h4504->IsLocalHold(); }
  bool IsRemoteHold() const { return m_h4504->IsRemoteHold(); }

  /// The call was transferred away: this end was asked to call another party in its place and did.
  bool IsTransferredCall() const { return m_transferredCall; }
  /// A transfer that this call's handler drives is running (identify, initiate or the new call's Setup).
  bool IsTransferringCall() const;
  /// Set by the transfer service once the call is transferred away.
  void SetTransferredCall() { m_transferredCall = true; }

  // ----- User input.

  SendUserInputModes GetSendUserInputMode() const { return static_cast<SendUserInputModes>(m_userInputMode.load()); }
  void SetSendUserInputMode(SendUserInputModes mode) { m_userInputMode = mode; }
  /// Sends a text in the connection's user-input mode (from any thread).
  void SendUserInput(const std::string& value);
  /// Sends one tone ("0-9*#A-D!") in the user-input mode; duration 0 leaves it to the far end.
  void SendUserInputTone(char tone, unsigned durationMs = 0);
  void SendUserInputIndicationString(const std::string& value);
  void SendUserInputIndicationTone(char tone, unsigned durationMs = 0, unsigned logicalChannel = 0, unsigned rtpTimestamp = 0);
  void SendUserInputIndicationQ931(const std::string& value);
  /// Received user input; the base does nothing with it.
  virtual void OnUserInputString(const std::string& value);
  virtual void OnUserInputTone(char tone, unsigned durationMs);

  // ----- Logical channels.

  /// Creates the channel object for a negotiated channel; the media part overrides it. The base has no
  /// media and returns nullptr, so no channel is opened and fast start is not offered.
  virtual std::unique_ptr<H323Channel> CreateLogicalChannel(const AudioCapability& capability,
                                                            H323Channel::Directions direction, uint8_t sessionID);
  /// Chooses and attaches the sound channel of one audio codec of the call: `isEncoding` for what is sent,
  /// `bufferSize` bytes of PCM per packet. The base attaches nothing and returns false.
  virtual bool OpenAudioChannel(bool isEncoding, unsigned bufferSize, H323Codec& codec);
  /// The call's RTP session `sessionID`, opened on first use on the signalling channel's local address;
  /// nullptr when it cannot be opened.
  RTP_Session* UseSession(uint8_t sessionID);
  /// Opens our transmit channels once capabilities and master/slave are known (no fast start).
  virtual void OnSelectLogicalChannels();
  /// Opens a transmit channel for `capability` with OpenLogicalChannel; false when no channel was created.
  virtual bool OpenLogicalChannel(const AudioCapability& capability, uint8_t sessionID);
  /// A channel has started; false closes it.
  virtual bool OnStartLogicalChannel(H323Channel& channel);
  /// A channel has closed.
  virtual void OnClosedLogicalChannel(const H323Channel& channel);
  /// Channel by position among the open channels; nullptr past the end.
  H323Channel* GetLogicalChannel(size_t index) const;
  size_t GetLogicalChannelCount() const;
  /// The channel of `sessionID` carrying media from the far end (fromRemote) or to it.
  H323Channel* FindChannel(uint8_t sessionID, bool fromRemote) const;
  bool IsFastStartActive() const { return m_fastStart.accepted(); }
  bool IsH245Tunnelling() const { return m_h245.tunnelling(); }
  bool IsH245Connected() const { return m_h245.active(); }
  const std::vector<AudioCapability>& GetRemoteCapabilities() const { return m_h245.control().remoteCapabilities(); }

  // ----- Called by the endpoint.

  /// Outgoing call: the signalling thread connects to `remote` and sends the Setup for `destination`.
  void StartOutgoing(const std::string& destinationAlias, const std::string& remoteHost, uint16_t remotePort);
  /// Incoming call: the signalling thread has read `setup` from `socket`.
  void StartIncoming(platform::TcpSocket socket, H323SignalPDU setup, TpktReassembler stream);
  /// Body of the signalling thread.
  void RunSignalling();
  void MarkCleanedUp();

private:
  std::atomic<bool> m_transferredCall{false};

  friend class H323EndPoint;
  friend class H245Session;
  friend class LogicalChannels;
  friend class FastStart;

  using Clock = std::chrono::steady_clock;

  // Requests from other threads (h323_connection.cpp).
  void post(std::function<void()> work);
  bool onSignallingThread() const;
  void runPosted();
  void sendForward(const PartyAddress& party);

  // The call's Q.931 state machine (call_states.cpp): every change of state goes through enterState, which
  // cancels the timers of the state left and arms those of the state entered.
  void enterState(ConnectionStates next);
  void onTimer(ConnectionTimer timer);
  void restartReadTimer();
  void armEstablishedTimers();
  void beginConnect();
  void onTransportConnected(int error);
  void sendSetup();
  void handleIncomingSetup();
  void answerNow();
  void sendAlerting();
  void checkEstablished();
  void afterH245Progress();
  void beginClearing();
  /// Stops the call's RTP sessions, and with them its media threads, without waiting for them.
  void stopMedia();

  // Admission by the gatekeeper the endpoint is registered with (call_admission.cpp).
  /// Asks the gatekeeper, when there is one, to let the call go on; an outgoing call takes the address
  /// the gatekeeper gives. False (the call being cleared) when it refused or did not answer, or when a
  /// gatekeeper is required and none has the endpoint registered.
  bool admitCall();
  /// Tells the gatekeeper that admitted the call that it has ended.
  void disengageCall();

  // Call-signalling messages (call_signalling.cpp).
  void handleSignal(const H323SignalPDU& pdu);
  void handleReleaseComplete(const H323SignalPDU& pdu);
  void handleCallProceeding(const H323SignalPDU& pdu);
  void handleAlerting(const H323SignalPDU& pdu);
  void handleConnect(const H323SignalPDU& pdu);
  void handleFacility(const H323SignalPDU& pdu);
  void handleInformation(const H323SignalPDU& pdu);
  void handleStatusEnquiry(const H323SignalPDU& pdu);
  void readCommonFields(const H323SignalPDU& pdu);
  void receiveTunnelled(const H323SignalPDU& pdu);
  H323SignalPDU makePDU(Q931::MsgType type) const;
  bool writeSignal(H323SignalPDU& pdu);
  bool signalConnected() const;
  void flushTunnelled();
  void startSeparateH245(const TransportAddress& address);
  /// Without fast start, tunnelling or an H.245 address from the far end the call has no media until
  /// H.245 runs: a Facility (startH245) gives the far end our address, and the call is established only
  /// once H.245 has negotiated (or it ends when H.245 does not come up in time).
  void offerH245Address();

  // Supplementary services (supplementary_services.cpp).
  void sendServiceApdu(std::vector<RosComponent> components) override;
  void serviceTimerStarted() override;
  void writeServiceFacility(const std::vector<RosComponent>& components);
  void attachServiceApdus(H323SignalPDU& pdu);
  void receiveServiceApdus(const H323SignalPDU& pdu);

  // The socket loop (connection_loop.cpp).
  void readSignalling();

  H323EndPoint& m_endpoint;
  const unsigned m_callReference;
  std::string m_callToken;
  bool m_answeringCall = false;
  std::atomic<ConnectionStates> m_state{NoConnectionActive};
  ConnectionMutex m_lock;

  std::atomic<int> m_callEndReason{NumCallEndReasons};
  std::atomic<bool> m_clearRequested{false};
  std::atomic<bool> m_shuttingDown{false};
  mutable std::mutex m_cleanMutex;
  std::condition_variable m_cleaned;
  bool m_cleanedUp = false;

  // Work posted from other threads, done on the signalling thread.
  std::mutex m_postMutex;
  std::deque<std::function<void()>> m_posted;
  platform::WakeEvent m_wake;
  std::atomic<std::thread::id> m_signallingThread{};

  // Signalling channel.
  platform::TcpSocket m_signal;
  TpktReassembler m_stream;
  bool m_signalEnded = false;  ///< the far end closed its direction
  std::string m_remoteHost;
  uint16_t m_remotePort = 0;
  std::string m_destinationAlias;
  H323SignalPDU m_setupPDU;
  H323SignalPDU m_alertingPDU;
  H323SignalPDU m_connectPDU;
  bool m_alertingSent = false;
  std::atomic<bool> m_callIntrusion{false};
  bool m_releaseReceived = false;
  bool m_releaseSent = false;
  Guid m_callIdentifier{};
  Guid m_conferenceID{};
  std::shared_ptr<H323Gatekeeper> m_admittedBy;  ///< the gatekeeper that admitted the call

  // Parties (written on the signalling thread, read from any thread).
  mutable std::mutex m_partyMutex;
  std::string m_remotePartyName;
  std::string m_remotePartyNumber;
  std::string m_remotePartyAddress;
  std::string m_remoteAlias;
  std::string m_localPartyName;
  std::string m_localSignalAddress;
  std::string m_remoteSignalAddress;
  std::optional<std::chrono::system_clock::time_point> m_connectionStartTime;

  ConnectionTimers m_timers;
  std::atomic<long long> m_readTimeoutMs;
  std::atomic<unsigned> m_durationLimitSeconds{0};

  H245Session m_h245;
  LogicalChannels m_channels;
  FastStart m_fastStart;
  std::mutex m_sessionMutex;
  std::map<uint8_t, std::unique_ptr<RTP_Session>> m_rtpSessions;  // closed after the channels that use them

  std::atomic<int> m_userInputMode;

  // Supplementary services: the dispatcher outlives the handlers registered with it.
  H450Dispatcher m_h450;
  std::unique_ptr<H4504Handler> m_h4504;
  std::unique_ptr<H45011Handler> m_h45011;
  std::unique_ptr<H4502Handler> m_h4502;
};

}  // namespace h323
