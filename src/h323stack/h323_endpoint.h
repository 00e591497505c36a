// h323stack/h323_endpoint.h - The H.323 endpoint: listeners, placing calls, the registry of calls by token,
// clearing, the endpoint hooks and the options the calls read.
//
// Threads: one listener thread for all listeners, which also reads the first message of every accepted
// connection (incoming_connections.h), one signalling thread per call (see h323_connection.h)
// and one clean-up thread that ends calls in order (CleanUpOnCallEnd, OnCleared, removal from the
// registry) and joins the finished signalling threads. The registry hands out connections locked
// (LockedConnection); a connection is deleted after its clean-up, once the last handle is gone.
#pragma once

#include "h323stack/call_end_reason.h"
#include "h323stack/connection_lock.h"
#include "h323stack/h225_fields.h"
#include "h323stack/h245_message.h"
#include "h323stack/h323_connection.h"
#include "h323stack/h323_gatekeeper.h"
#include "h323stack/incoming_connections.h"
#include "h323stack/thread_budget.h"
#include "platform/stoppable_thread.h"
#include "platform/tcp_socket.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace h323 {

class RTP_Session;
class H323Capabilities;

class SignalTap;

/// True for a listener address text StartListener can open: "*", "ip$*:port", "ip$host:port", "host:port"
/// or "host".
bool IsListenerAddress(std::string_view text);
/// The address and port such a text names (any address: 0; no port: 1720); nothing when it is none.
std::optional<platform::SocketAddress> ParseListenerAddress(std::string_view text);

class H323EndPoint {
public:
  H323EndPoint();
  /// Clears every call (EndedByNoEndPoint), waits for their clean-up and stops the threads. A derived
  /// class calls ShutDown() in its own destructor so that its hooks still exist while calls end.
  virtual ~H323EndPoint();
  H323EndPoint(const H323EndPoint&) = delete;
  H323EndPoint& operator=(const H323EndPoint&) = delete;

  // ----- Listeners.

  /// Starts a listener on "ip$host:port", "host:port", "ip$*:port" or "*" (all interfaces, port 1720); see
  /// IsListenerAddress.
  bool StartListener(const std::string& address);
  void RemoveListeners();
  /// "ip$host:port" of each listener, in start order.
  std::vector<std::string> GetListenerAddresses() const;

  // ----- Calls.

  /// Places a call to "[alias@]host[:port]" (an "ip$" prefix on the host is allowed; port 1720 by default).
  /// A dial-string alias ("0123456789*#") goes as dialedDigits and as the Q.931 called number, any other as
  /// an h323-ID. Returns the new connection locked, and its token in `token`; empty when the party is bad.
  LockedConnection MakeCallLocked(const std::string& remoteParty, std::string& token);
  /// As MakeCallLocked, without keeping the lock.
  std::shared_ptr<H323Connection> MakeCall(const std::string& remoteParty, std::string& token);

  /// Registers a connection started with StartIncoming or StartOutgoing under its token without a signalling
  /// thread, for fuzz targets that drive a call's hooks and services themselves; it must be removed again
  /// before the endpoint shuts down. False when the token is in use or the endpoint is stopping.
  bool AddDetachedConnection(const std::shared_ptr<H323Connection>& connection) { return addConnection(connection); }
  void RemoveDetachedConnection(const std::shared_ptr<H323Connection>& connection) { removeConnection(connection); }

  bool HasConnection(const std::string& token) const;
  /// The connection with `token`, locked; empty when there is none or it is being cleared.
  LockedConnection FindConnectionWithLock(const std::string& token) const;
  /// The connection with `token` without taking its lock (the caller must not touch its state unlocked).
  std::shared_ptr<H323Connection> FindConnectionWithoutLocks(const std::string& token) const;
  /// Tokens of every call the endpoint has, in token order.
  std::vector<std::string> GetAllConnections() const;
  size_t GetConnectionCount() const;

  /// Starts clearing the call; false when there is no such call.
  bool ClearCall(const std::string& token, CallEndReason reason = EndedByLocalUser);
  /// Clears the call and waits until its clean-up has run. Connection locks the calling thread holds are
  /// given up during the wait and taken back after. From a call's own signalling thread or the clean-up
  /// thread it only starts the clearing (waiting there could never end).
  bool ClearCallSynchronous(const std::string& token, CallEndReason reason = EndedByLocalUser);
  /// Clears every call; with `wait`, returns once all are cleaned up.
  void ClearAllCalls(CallEndReason reason = EndedByLocalUser, bool wait = true);

  // ----- Hooks.

  /// Creates the connection object of every incoming and outgoing call.
  virtual std::shared_ptr<H323Connection> CreateConnection(unsigned callReference);
  /// An incoming Setup arrived; false refuses the call (EndedByNoAccept unless a forward set a reason).
  virtual bool OnIncomingCall(H323Connection& connection, const H323SignalPDU& setupPDU, H323SignalPDU& alertingPDU);
  /// How to answer: now, denied or pending (then H323Connection::AnsweringCall decides later).
  virtual H323Connection::AnswerCallResponse OnAnswerCall(H323Connection& connection, const std::string& callerName,
                                                          const H323SignalPDU& setupPDU, H323SignalPDU& connectPDU);
  virtual bool OnAlerting(H323Connection& connection, const H323SignalPDU& alertingPDU, const std::string& username);
  virtual void OnConnectionEstablished(H323Connection& connection, const std::string& token);
  virtual void OnConnectionCleared(H323Connection& connection, const std::string& token);
  /// Statistics of an RTP session of `connection`, every statistics interval of packets (media threads).
  virtual void OnRTPStatistics(const H323Connection& connection, const RTP_Session& session) const;
  /// The far end forwarded the call to `forwardParty`; true clears the call (EndedByCallForwarded) and
  /// places no new call, false calls ForwardConnection.
  virtual bool OnConnectionForwarded(H323Connection& connection, const std::string& forwardParty,
                                     const H323SignalPDU& pdu);
  /// Places a new call to `forwardParty` and clears the forwarded one (EndedByCallForwarded).
  virtual bool ForwardConnection(H323Connection& connection, const std::string& forwardParty, const H323SignalPDU& pdu);
  /// Asked while an outgoing Setup is built: true makes its conference goal invite, false create.
  virtual bool OnConferenceInvite(bool sending, H323Connection& connection, const H323SignalPDU& setupPDU);

  // ----- H.450.2 call transfer.

  /// A far end asks `connection` to be transferred to `remoteParty`; false refuses. The base accepts.
  virtual bool OnCallTransferInitiate(H323Connection& connection, const std::string& remoteParty);
  /// A far end asks `connection` for a call identity to transfer a call to it; false refuses. The base accepts.
  virtual bool OnCallTransferIdentify(H323Connection& connection);
  /// Places the new call of a transfer of `token` to `remoteParty`; its Setup carries `callIdentity`.
  /// False when the call cannot be placed.
  virtual bool SetupTransfer(const std::string& token, const std::string& callIdentity, const std::string& remoteParty,
                             std::string& newToken);
  /// Asks the far end of call `token` to call `remoteParty` with `callIdentity`; false when the call is
  /// not found or is in another transfer.
  bool TransferCall(const std::string& token, const std::string& remoteParty, const std::string& callIdentity);
  /// Registers a fresh call identity (a 13-bit number as decimal text, none in use) for call `token`.
  std::string RegisterNewCallIdentity(const std::string& token);
  std::optional<std::string> FindCallIdentity(const std::string& identity) const;
  void RemoveCallIdentity(const std::string& identity);

  // ----- Gatekeeper (endpoint_gatekeeper.cpp).

  /// Finds a gatekeeper (at `address`, or by multicast when it is empty; `identifier` names the one
  /// wanted) from the RAS channel on `localAddress` and registers with it, replacing any gatekeeper there
  /// was. True when registered. A gatekeeper that answered but refused or did not answer the registration
  /// stays (GetGatekeeper gives its fail reason); when none was found there is none.
  bool UseGatekeeper(const std::string& address = "", const std::string& identifier = "",
                     const std::string& localAddress = "");
  /// Unregisters from the gatekeeper and discards it; false when there was none.
  bool RemoveGatekeeper();
  std::shared_ptr<H323Gatekeeper> GetGatekeeper() const;
  bool IsRegisteredWithGatekeeper() const;
  /// The password for the gatekeeper and the time-to-live asked for at the next registration.
  std::string GetGatekeeperPassword() const;
  void SetGatekeeperPassword(const std::string& password);
  std::chrono::seconds GetGatekeeperTimeToLive() const { return std::chrono::seconds(m_gatekeeperTimeToLive.load()); }
  void SetGatekeeperTimeToLive(std::chrono::seconds ttl) { m_gatekeeperTimeToLive = ttl.count(); }
  /// While a gatekeeper is required, no call is placed or answered without its admission.
  bool IsGatekeeperRequired() const { return m_gatekeeperRequired; }
  void SetGatekeeperRequired(bool required) { m_gatekeeperRequired = required; }
  /// Whether the registration offers to show the gatekeeper's call-credit amounts.
  bool CanDisplayAmountString() const { return m_canDisplayAmountString; }
  void SetCanDisplayAmountString(bool mode) { m_canDisplayAmountString = mode; }
  /// A call-credit notice of the gatekeeper (RAS threads, or the thread of the registration).
  virtual void OnCallCreditServiceControl(const std::string& amount, bool debit);
  /// The clock, time-outs and capture tap of gatekeepers made from now on (tests replace them).
  void SetRasClock(platform::Clock& clock) { m_rasClock = &clock; }
  void SetRasTiming(RasChannel::Timing timing) { m_rasTiming = timing; }
  void SetRasTap(RasChannel::Tap tap) { m_rasTap = std::move(tap); }

  // ----- Options.

  unsigned GetTerminalType() const { return m_terminalType; }
  void SetTerminalType(unsigned type) { m_terminalType = type; }
  /// The maker and product this endpoint names in its registrations and call signalling; none by
  /// default. Any thread.
  VendorIdentity GetVendor() const;
  void SetVendor(const VendorIdentity& vendor);
  bool IsFastStartDisabled() const { return m_disableFastStart; }
  void DisableFastStart(bool mode) { m_disableFastStart = mode; }
  bool IsH245TunnelingDisabled() const { return m_disableH245Tunneling; }
  void DisableH245Tunneling(bool mode) { m_disableH245Tunneling = mode; }
  bool IsH245inSetupDisabled() const { return m_disableH245inSetup; }
  void DisableH245inSetup(bool mode) { m_disableH245inSetup = mode; }
  H323Connection::SendUserInputModes GetSendUserInputMode() const { return m_userInputMode; }
  void SetSendUserInputMode(H323Connection::SendUserInputModes mode) { m_userInputMode = mode; }
  /// Time an outgoing or incoming call may take from Setup to Connect (the far end's traffic does not extend it).
  std::chrono::milliseconds GetSignallingChannelCallTimeout() const { return m_callTimeout; }
  void SetSignallingChannelCallTimeout(std::chrono::milliseconds timeout) { m_callTimeout = timeout; }
  std::chrono::milliseconds GetRoundTripDelayRate() const { return m_roundTripDelayRate; }
  void SetRoundTripDelayRate(std::chrono::milliseconds rate) { m_roundTripDelayRate = rate; }
  /// The clock of the supplementary-service timers of calls created from now on (tests replace it).
  void SetServiceClock(H450Dispatcher::NowFunction now);
  H450Dispatcher::NowFunction GetServiceClock() const;
  /// H.450.2 timers: 1 CT-T1 (identify response), 2 CT-T2 (transfer Setup at the transferred-to end),
  /// 3 CT-T3 (initiate response), 4 CT-T4 (transfer Setup response); 10 s each unless set.
  std::chrono::milliseconds GetCallTransferTimeout(int timer) const;
  void SetCallTransferTimeout(int timer, std::chrono::milliseconds timeout);
  /// H.450.11 timers by number: 1 CI-T1 (intrusion request response), 2-4 CI-T2..T4 (isolate, forced
  /// release and wait-on-busy responses of an intruding end), 5 CI-T5 (GetCIPL response), 6 CI-T6 (an
  /// accepted intrusion until the intruding call is answered); 30 s for 1-4 and 10 s for 5-6 unless set.
  std::chrono::milliseconds GetCallIntrusionTimeout(int timer) const;
  void SetCallIntrusionTimeout(int timer, std::chrono::milliseconds timeout);
  /// H.450.11 protection level of this endpoint's calls against intrusion: 0 low .. 3 full; a value
  /// above 3 sets 0.
  unsigned GetCallIntrusionProtectionLevel() const { return m_intrusionProtectionLevel; }
  void SetCallIntrusionProtectionLevel(unsigned level) { m_intrusionProtectionLevel = level <= 3 ? level : 0; }
  std::chrono::milliseconds GetConnectTimeout() const { return m_connectTimeout; }
  void SetConnectTimeout(std::chrono::milliseconds timeout) { m_connectTimeout = timeout; }
  /// H.245 procedure timers of calls created from now on, on the service clock; 30 s each unless set.
  /// They run once the call is connected: the far end must open its H.245 channel (or send its first
  /// tunnelled message) within the capability exchange time when fast start gave no media, answer our
  /// capability set within it (T101), finish the master-slave determination within its time (T106) and
  /// answer each of our channel openings and closings within the logical channel time (T103).
  std::chrono::milliseconds GetCapabilityExchangeTimeout() const { return std::chrono::milliseconds(m_capabilityExchangeMs.load()); }
  void SetCapabilityExchangeTimeout(std::chrono::milliseconds timeout) { m_capabilityExchangeMs = timeout.count(); }
  std::chrono::milliseconds GetMasterSlaveTimeout() const { return std::chrono::milliseconds(m_masterSlaveMs.load()); }
  void SetMasterSlaveTimeout(std::chrono::milliseconds timeout) { m_masterSlaveMs = timeout.count(); }
  std::chrono::milliseconds GetLogicalChannelTimeout() const { return std::chrono::milliseconds(m_logicalChannelMs.load()); }
  void SetLogicalChannelTimeout(std::chrono::milliseconds timeout) { m_logicalChannelMs = timeout.count(); }

  /// Live calls at most (a call counts from its start until its signalling thread ends, not while it waits
  /// for its clean-up). An incoming call is refused with a Release Complete (EndedByLocalCongestion) once
  /// the endpoint has GetMaxIncomingCalls() calls, a call placed here once it has GetMaxCalls(): the
  /// difference stays free for the calls the user places while far ends flood the listener. One source
  /// (the far end's address) holds at most GetSourceShare() of the incoming calls, so that a flood from one
  /// address still leaves room for a call from another. A call takes up to kThreadsPerCall threads, so
  /// under a limit on threads both limits are held to the calls whose threads fit (in the same
  /// proportion), as the thread budget says when the call starts. An incoming call is also refused when it
  /// would leave the descriptors kept for media.
  size_t GetMaxCalls() const;
  size_t GetMaxIncomingCalls() const;
  /// Sets both limits; the incoming one is held at the total.
  void SetMaxCalls(size_t total, size_t incoming);
  /// The incoming calls one source may hold under an incoming limit of `incomingLimit`: three quarters of
  /// it, at least one call being left to the other sources (all of a limit of one).
  static size_t GetSourceShare(size_t incomingLimit);
  /// Where the endpoint reads the threads its calls may take in all, each time a call starts; the system's
  /// count (systemThreadsForCalls) unless set.
  void SetThreadsForCalls(ThreadsForCalls threadsForCalls);

  /// The alias list may change while calls read it, so these hand out copies (any thread).
  std::string GetLocalUserName() const;
  /// Sets the local party name, which becomes the first alias.
  void SetLocalUserName(const std::string& name);
  std::vector<std::string> GetAliasNames() const;
  bool AddAliasName(const std::string& name);
  bool RemoveAliasName(const std::string& name);

  /// Jitter buffer delays of new calls in milliseconds: at most 10000, the maximum raised to the minimum.
  void SetAudioJitterDelay(unsigned minimumMs, unsigned maximumMs);
  unsigned GetMinAudioJitterDelay() const { return m_minJitterDelay; }
  unsigned GetMaxAudioJitterDelay() const { return m_maxJitterDelay; }
  /// IP type of service of RTP and RTCP packets.
  int GetRtpIpTypeofService() const { return m_rtpTypeOfService; }
  void SetRtpIpTypeofService(int tos) { m_rtpTypeOfService = tos; }
  /// Buffers of a call's sound channel, each one codec frame block; at least 1.
  unsigned GetSoundChannelBufferDepth() const { return m_soundChannelBufferDepth; }
  void SetSoundChannelBufferDepth(unsigned depth) { m_soundChannelBufferDepth = std::max(depth, 1u); }

  /// Audio capabilities offered in capability sets and fast start, in order of preference.
  std::vector<AudioCapability> GetAudioCapabilities() const;
  void SetAudioCapabilities(std::vector<AudioCapability> capabilities);
  /// Takes the offered capabilities from a capability table, in its order, with each one's transmit
  /// frames per packet.
  void SetCapabilities(const H323Capabilities& table);

  /// Every signalling and H.245 byte sent or received is also handed to `tap` (nullptr: none). Set it
  /// before calls start; the tap must outlive the endpoint's calls.
  void SetSignalTap(SignalTap* tap) { m_tap = tap; }

  /// Stops listeners, clears every call and ends the threads; the destructor calls it too.
  void ShutDown();

  // ----- Used by the connections.

  /// Moves a connection whose signalling thread is about to end to the clean-up thread.
  bool IsCleanerThread() const { return std::this_thread::get_id() == m_cleanerId.load(); }
  /// Hands bytes of `socket` to the tap, when there is one.
  void tapData(const platform::TcpSocket& socket, bool sent, std::span<const uint8_t> bytes) const;

private:
  struct Listener {
    platform::TcpListener socket;
    std::string address;
  };
  struct ThreadEntry {
    platform::StoppableThread thread;
    std::shared_ptr<H323Connection> connection;
    std::optional<uint32_t> source;  ///< the far end's address of an incoming call
    bool ended = false;
  };

  void listenerMain();
  void stopListenerThread();
  void cleanerMain();
  void startIncomingCall(IncomingConnections::Arrived arrived);
  /// Answers an incoming Setup that gets no call with a Release Complete for `reason`, and closes.
  void refuseIncomingCall(IncomingConnections::Arrived& arrived, CallEndReason reason, const std::string& why);
  /// Calls whose signalling thread runs (ended ones waiting for their clean-up do not count).
  size_t liveCallCount();
  /// Live incoming calls from the address `source`.
  size_t liveCallsFrom(uint32_t source);
  /// The calls whose threads fit in what the thread budget says now; SIZE_MAX when no limit holds.
  size_t callsWithinThreadLimit() const;
  /// Starts the call's signalling thread; false (traced) when the system refuses a thread.
  bool startThread(const std::shared_ptr<H323Connection>& connection, std::optional<uint32_t> source = std::nullopt);
  void removeConnection(const std::shared_ptr<H323Connection>& connection);
  void threadEnded(uint64_t id);
  unsigned nextCallReference();
  bool addConnection(const std::shared_ptr<H323Connection>& connection);

  unsigned m_terminalType = 50;
  mutable std::mutex m_vendorMutex;
  VendorIdentity m_vendor;
  bool m_disableFastStart = false;
  bool m_disableH245Tunneling = false;
  bool m_disableH245inSetup = false;
  H323Connection::SendUserInputModes m_userInputMode = H323Connection::SendUserInputAsString;
  std::chrono::milliseconds m_callTimeout{std::chrono::minutes(2)};
  std::chrono::milliseconds m_roundTripDelayRate{std::chrono::minutes(1)};
  std::chrono::milliseconds m_connectTimeout{std::chrono::seconds(10)};
  std::atomic<size_t> m_maxCalls{128};
  std::atomic<size_t> m_maxIncomingCalls{96};
  mutable std::mutex m_budgetMutex;
  ThreadsForCalls m_threadsForCalls;
  std::atomic<long long> m_capabilityExchangeMs{30'000};
  std::atomic<long long> m_masterSlaveMs{30'000};
  std::atomic<long long> m_logicalChannelMs{30'000};
  std::atomic<unsigned> m_minJitterDelay{50};
  std::atomic<unsigned> m_maxJitterDelay{250};
  std::atomic<int> m_rtpTypeOfService{176};
  std::atomic<unsigned> m_soundChannelBufferDepth{2};
  std::atomic<bool> m_canDisplayAmountString{false};
  std::atomic<unsigned> m_intrusionProtectionLevel{0};
  std::array<std::atomic<long long>, 4> m_callTransferTimeoutMs{10'000, 10'000, 10'000, 10'000};
  std::array<std::atomic<long long>, 6> m_callIntrusionTimeoutMs{30'000, 30'000, 30'000, 30'000, 10'000, 10'000};
  mutable std::mutex m_serviceClockMutex;
  H450Dispatcher::NowFunction m_serviceClock = H450Dispatcher::Clock::now;
  mutable std::mutex m_callIdentityMutex;
  std::map<std::string, std::string> m_callIdentities;  ///< H.450.2 call identity -> token
  unsigned m_lastCallIdentity = 0;
  mutable std::mutex m_aliasMutex;
  std::vector<std::string> m_aliases;
  mutable std::mutex m_capabilityMutex;
  std::vector<AudioCapability> m_capabilities;
  std::atomic<SignalTap*> m_tap{nullptr};

  // Gatekeeper.
  mutable std::mutex m_gatekeeperMutex;
  std::shared_ptr<H323Gatekeeper> m_gatekeeper;
  std::string m_gatekeeperPassword;
  std::atomic<long long> m_gatekeeperTimeToLive{600};
  std::atomic<bool> m_gatekeeperRequired{false};
  platform::Clock* m_rasClock = &platform::steadyClock();
  RasChannel::Timing m_rasTiming;
  RasChannel::Tap m_rasTap;

  // Registry of calls by token.
  mutable std::mutex m_registryMutex;
  std::map<std::string, std::shared_ptr<H323Connection>> m_connections;
  unsigned m_lastCallReference = 0;

  // Listeners.
  mutable std::mutex m_listenerMutex;
  std::vector<Listener> m_listeners;
  platform::WakeEvent m_listenerWake;
  std::thread m_listenerThread;
  std::atomic<bool> m_listenerStop{false};
  std::atomic<bool> m_stopping{false};

  // Signalling threads and clean-up.
  std::mutex m_threadMutex;
  std::condition_variable m_threadCondition;
  std::map<uint64_t, ThreadEntry> m_threads;
  std::deque<uint64_t> m_ended;
  uint64_t m_nextThreadId = 0;
  bool m_cleanerStop = false;
  std::thread m_cleanerThread;
  std::atomic<std::thread::id> m_cleanerId{};
  bool m_shutDown = false;
};

}  // namespace h323
