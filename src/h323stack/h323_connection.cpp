/*
 * Runs the call-level side of one H.323 call: default hooks that mostly accept or pass the event
 * to the endpoint, requests from other threads, user input, and set-up of either call direction.
 * Requests that touch signalling state are queued by post and run in order by runPosted, so they
 * test that state when they run rather than when they were made. ClearCall records the first end
 * reason and wakes the connection; the closing itself is done in CleanUpOnCallEnd. RTP sessions
 * are opened on first use and shared by the channels with the same session id.
 */
#include "h323stack/h323_connection.h"

#include "h323stack/h323_audio_channel.h"
#include "h323stack/h323_endpoint.h"
#include "h323stack/media/rtp_session.h"
#include "h323stack/party_address.h"
#include "h323stack/pdu_fields.h"
#include "platform/contained_work.h"
#include "platform/random_source.h"
#include "platform/trace.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace h323 {

namespace {

// The characters an H.245 signal may carry, '!' being hook flash. The match is case sensitive: 'A'
// passes, 'a' is refused.
constexpr std::string_view kUserInputSignals = "0123456789#*ABCD!";

/// Draws from the process's generator, seeded once: seeding one per call cost more than the call's own work.
Guid randomGuid() {
  // The loop copies whole 32-bit words, so a size that is not a multiple of 4 would make the last
  // copy run past the end. A 16-byte array takes four draws.
  static_assert(std::tuple_size_v<Guid> % 4 == 0);
  Guid guid;
  for (size_t i = 0; i < guid.size(); i += 4) {
    const uint32_t word = platform::sharedRandom().Number();
    std::memcpy(&guid[i], &word, sizeof word);
  }
  return guid;
}

}  // namespace

// The three supplementary service handlers are handed m_h450, so it has to be initialised before
// them.
H323Connection::H323Connection(H323EndPoint& endpoint, unsigned callReference)
    : m_endpoint(endpoint),
      m_callReference(callReference),
      m_readTimeoutMs(endpoint.GetSignallingChannelCallTimeout().count()),
      m_h245(*this),
      m_channels(*this),
      m_fastStart(*this),
      m_userInputMode(endpoint.GetSendUserInputMode()),
      m_h450(*this, endpoint.GetServiceClock()),
      m_h4504(std::make_unique<H4504Handler>(*this, m_h450)),
      m_h45011(std::make_unique<H45011Handler>(*this, m_h450)),
      m_h4502(std::make_unique<H4502Handler>(*this, m_h450)) {
  m_localPartyName = endpoint.GetLocalUserName();
  m_callIdentifier = randomGuid();
  m_conferenceID = randomGuid();
  // The random number is our side of master/slave determination. H.245 gives it 24 bits, hence the
  // mask, which leaves 0 to 16777215.
  m_h245.control().configure(endpoint.GetTerminalType(), endpoint.GetAudioCapabilities(),
                             platform::sharedRandom().Number() & 0xFFFFFF);
}

H323Connection::~H323Connection() { CTRACE(5, "H323\tConnection {} deleted", m_callToken); }

// Returns true with m_lock held, and the caller must then release it; on false nothing is held.
// The flag is tested again after the wait because ClearCall sets it without taking m_lock,
// possibly while this thread was blocked.
bool H323Connection::Lock() {
  if (m_shuttingDown) return false;
  m_lock.lock();
  if (m_shuttingDown) {
    m_lock.unlock();
    return false;
  }
  return true;
}

// ----- Default hooks.

bool H323Connection::OnSendSignalSetup(H323SignalPDU&) { return true; }

bool H323Connection::OnReceivedCallProceeding(const H323SignalPDU&) { return true; }

bool H323Connection::OnReceivedAlerting(const H323SignalPDU& pdu) {
  std::string alias;
  {
    // The alias is copied so that the hook runs without m_partyMutex; an override can then call
    // the party getters, which take the same mutex.
    std::lock_guard guard(m_partyMutex);
    alias = m_remoteAlias;
  }
  return OnAlerting(pdu, alias);
}

bool H323Connection::OnAlerting(const H323SignalPDU& pdu, const std::string& alias) {
  return m_endpoint.OnAlerting(*this, pdu, alias);
}

bool H323Connection::OnReceivedSignalConnect(const H323SignalPDU&) { return true; }

H323Connection::AnswerCallResponse H323Connection::OnAnswerCall(const std::string& callerName,
                                                                 const H323SignalPDU& setupPDU,
                                                                 H323SignalPDU& connectPDU) {
  return m_endpoint.OnAnswerCall(*this, callerName, setupPDU, connectPDU);
}

// Acts on two reasons, a forward that names a new party and a request to start H.245. A Facility
// that matches neither, or has no facility body, is accepted without effect.
bool H323Connection::OnReceivedFacility(const H323SignalPDU& pdu) {
  const AsnValue* facility = pdu.body("facility");
  if (!facility) return true;
  const AsnValue* reason = facility->find("reason");
  const std::string_view reasonName = reason ? reason->choiceName() : std::string_view();
  const auto alternativeAddress = transportField(pdu, "alternativeAddress");
  const auto alternativeAliases = aliasList(facility->find("alternativeAliasAddress"));
  if (reasonName == "callForwarded" && (alternativeAddress || !alternativeAliases.empty())) {
    // The first alias and the address are joined: alias "bob" with an address gives "bob@ip$" and
    // the address text, an address alone starts at "ip$", and an alias alone stays "bob".
    std::string party;
    if (!alternativeAliases.empty()) party = alternativeAliases.front().second;
    if (alternativeAddress) {
      if (!party.empty()) party += '@';
      party += "ip$" + platform::SocketAddress{alternativeAddress->ip, alternativeAddress->port}.text();
    }
    CTRACE(3, "H225\tCall {} forwarded to {}", m_callToken, party);
    // True from the endpoint's hook means that it has dealt with the forward, so this call just
    // ends. Otherwise the endpoint is asked to forward the connection itself.
    if (m_endpoint.OnConnectionForwarded(*this, party, pdu))
      ClearCall(EndedByCallForwarded);
    else
      m_endpoint.ForwardConnection(*this, party, pdu);
    return true;
  }
  // While tunnelling, H.245 already has its path in the signalling messages, so an offered
  // separate address is ignored.
  if (reasonName == "startH245" && !m_h245.tunnelling())
    if (auto address = transportField(pdu, "h245Address")) startSeparateH245(*address);
  return true;
}

void H323Connection::OnEstablished() { m_endpoint.OnConnectionEstablished(*this, m_callToken); }

// The channels go first because an audio channel holds a reference to its RTP session. The
// sessions are closed but stay in the map, so pointers handed out by UseSession remain valid.
void H323Connection::CleanUpOnCallEnd() {
  m_channels.closeAll();
  m_fastStart.clear();
  {
    std::lock_guard guard(m_sessionMutex);
    for (auto& [id, session] : m_rtpSessions) session->Close();
  }
  m_h245.close();
  m_signal.close();
}

void H323Connection::OnCleared() { m_endpoint.OnConnectionCleared(*this, m_callToken); }

void H323Connection::OnUserInputString(const std::string&) {}

void H323Connection::OnUserInputTone(char, unsigned) {}

// Returns nullptr when the RTP session cannot be opened. The channel gets a reference to the
// session, which the connection owns and must keep for longer than the channel.
std::unique_ptr<H323Channel> H323Connection::CreateLogicalChannel(const AudioCapability& capability,
                                                                 H323Channel::Directions direction, uint8_t sessionID) {
  RTP_Session* session = UseSession(sessionID);
  if (!session) return nullptr;
  return std::make_unique<H323AudioChannel>(*this, capability, direction, sessionID, *session);
}

// The default has no sound device and refuses, so a connection that is to carry audio must
// override this.
bool H323Connection::OpenAudioChannel(bool isEncoding, unsigned, H323Codec&) {
  CTRACE(3, "H323	No sound channel for the {} codec of {}", isEncoding ? "encoding" : "decoding", m_callToken);
  return false;
}

// Finds or opens the session under one hold of m_sessionMutex, so two callers asking for the same
// id cannot open it twice. A session that fails to open is not stored, and a later call tries
// again.
RTP_Session* H323Connection::UseSession(uint8_t sessionID) {
  std::lock_guard guard(m_sessionMutex);
  if (auto it = m_rtpSessions.find(sessionID); it != m_rtpSessions.end()) return it->second.get();
  auto local = m_signal.localAddress();
  RTP_Session::Options options;
  options.minJitterDelayMs = m_endpoint.GetMinAudioJitterDelay();
  options.maxJitterDelayMs = m_endpoint.GetMaxAudioJitterDelay();
  options.typeOfService = m_endpoint.GetRtpIpTypeofService();
  // The canonical name has the form user@host, with the signalling channel's local address as the
  // host. The session is opened on that same address, or on 0 when it is unknown.
  options.canonicalName = m_endpoint.GetLocalUserName() + '@' + (local ? local->hostText() : std::string("0.0.0.0"));
  auto session = std::make_unique<RTP_Session>(sessionID, options);
  std::string error;
  try {
    if (!session->Open(local ? local->ip : 0, error)) {
      CTRACE(2, "H323\tCannot open RTP session {} of {}: {}", sessionID, m_callToken, error);
      return nullptr;
    }
  } catch (const std::system_error& e) {
    // Out of threads: a call without its media is not kept.
    CTRACE(1, "H323\tNo thread for RTP session {} of {}: {}", sessionID, m_callToken, e.what());
    ClearCall(EndedByLocalCongestion);
    return nullptr;
  }
  // The notifier captures this connection, which must therefore outlive the session's reports.
  session->SetStatisticsNotifier([this](RTP_Session& s) { m_endpoint.OnRTPStatistics(*this, s); });
  return m_rtpSessions.emplace(sessionID, std::move(session)).first->second.get();
}

void H323Connection::stopMedia() {
  std::lock_guard guard(m_sessionMutex);
  for (auto& [id, session] : m_rtpSessions) session->Stop();
}

bool H323Connection::OnStartLogicalChannel(H323Channel&) { return true; }

void H323Connection::OnClosedLogicalChannel(const H323Channel&) {}

// ----- Requests from any thread.

void H323Connection::post(std::function<void()> work) {
  {
    std::lock_guard guard(m_postMutex);
    m_posted.push_back(std::move(work));
  }
  m_wake.signal();
}

void H323Connection::runPosted() {
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard guard(m_postMutex);
      if (m_posted.empty()) return;
      // The request is taken off the queue and the mutex released before it runs, so it may itself
      // call post. What it adds is run by this same loop, after the requests already waiting.
      work = std::move(m_posted.front());
      m_posted.pop_front();
    }
    platform::runContained(m_callToken, "A posted request", work);
  }
}

void H323Connection::AnsweringCall(AnswerCallResponse response) {
  post([this, response] {
    // The call may have been answered or cleared between the request and its turn in the queue; a
    // late or repeated answer is dropped here.
    if (m_state != AwaitingLocalAnswer || m_clearRequested) return;
    CTRACE(4, "H323\tAnswering call {}: {}", m_callToken, static_cast<int>(response));
    switch (response) {
      case AnswerCallNow: answerNow(); break;
      case AnswerCallDenied: ClearCall(EndedByAnswerDenied); break;
      case AnswerCallPending: sendAlerting(); break;
    }
  });
}

// NumCallEndReasons stands for "no reason yet". The exchange succeeds only from that value, so the
// first reason stays: after EndedByCallForwarded, a later EndedByAnswerDenied changes nothing.
void H323Connection::SetCallEndReason(CallEndReason reason) {
  int expected = NumCallEndReasons;
  m_callEndReason.compare_exchange_strong(expected, reason);
}

// May be called repeatedly and from any thread. The reason is stored before m_clearRequested is
// set, so code that sees the flag finds a reason. The steps after the exchange run once, for the
// first caller.
void H323Connection::ClearCall(CallEndReason reason) {
  SetCallEndReason(reason);
  if (m_clearRequested.exchange(true)) return;
  m_shuttingDown = true;
  CTRACE(3, "H323\tClearing call {}: {}", m_callToken, callEndReasonName(GetCallEndReason()));
  m_wake.signal();
  // An admission under way ends now rather than at its time-out.
  if (const auto gatekeeper = m_endpoint.GetGatekeeper()) gatekeeper->WakeAdmissions();
}

// Blocks until MarkCleanedUp has run, and returns at once if it already has. The thread that is to
// do the clean-up must not call this, as it would wait for itself.
void H323Connection::WaitForCleanUp() {
  std::unique_lock guard(m_cleanMutex);
  m_cleaned.wait(guard, [this] { return m_cleanedUp; });
}

bool H323Connection::IsCleanedUp() const {
  std::lock_guard guard(m_cleanMutex);
  return m_cleanedUp;
}

void H323Connection::MarkCleanedUp() {
  {
    // Setting the flag under the mutex keeps a waiter from testing it, finding it false and then
    // missing the notification.
    std::lock_guard guard(m_cleanMutex);
    m_cleanedUp = true;
  }
  m_cleaned.notify_all();
}

// The party must contain an address; an alias alone is refused. True means that the forward was
// accepted, not that it was sent, since sendForward checks the state of the signalling channel
// again.
bool H323Connection::ForwardCall(const std::string& forwardParty) {
  auto party = PartyAddress::parse(forwardParty);
  if (!party || !party->address || m_clearRequested) {
    CTRACE(2, "H225\tCannot forward call {} to \"{}\"", m_callToken, forwardParty);
    return false;
  }
  // The refusal that usually follows a forward (OnIncomingCall returning false) keeps this reason.
  SetCallEndReason(EndedByCallForwarded);
  // On the signalling thread the Facility is written at once, so it goes out before a refusal by
  // the caller of this method. Queued work would run only after control had returned to the loop.
  if (onSignallingThread())
    sendForward(*party);
  else
    post([this, party = *party] { sendForward(party); });
  return true;
}

void H323Connection::sendForward(const PartyAddress& party) {
  // Nothing is sent, and the call is not cleared here, when the signalling channel is down or a
  // release has already passed in either direction.
  if (!signalConnected() || m_releaseSent || m_releaseReceived) return;
  H323SignalPDU facility = makePDU(Q931::MsgType::Facility);
  AsnValue& body = facility.body();
  body.field("reason").select("callForwarded");
  setTransportValue(body.field("alternativeAddress"), {party.address->ip, party.address->port});
  if (!party.alias.empty()) setAlias(body.field("alternativeAliasAddress").append(), party.alias);
  writeSignal(facility);
  ClearCall(EndedByCallForwarded);
}

bool H323Connection::onSignallingThread() const { return m_signallingThread.load() == std::this_thread::get_id(); }

// ----- Parties, times.

std::string H323Connection::GetRemotePartyName() const {
  std::lock_guard guard(m_partyMutex);
  return m_remotePartyName;
}

std::string H323Connection::GetRemotePartyNumber() const {
  std::lock_guard guard(m_partyMutex);
  return m_remotePartyNumber;
}

std::string H323Connection::GetRemotePartyAddress() const {
  std::lock_guard guard(m_partyMutex);
  return m_remotePartyAddress;
}

std::string H323Connection::GetLocalPartyName() const {
  std::lock_guard guard(m_partyMutex);
  return m_localPartyName;
}

void H323Connection::SetLocalPartyName(const std::string& name) {
  std::lock_guard guard(m_partyMutex);
  m_localPartyName = name;
}

std::string H323Connection::GetDestinationAlias() const {
  std::lock_guard guard(m_partyMutex);
  return m_destinationAlias;
}

std::string H323Connection::GetSignallingLocalAddress() const {
  std::lock_guard guard(m_partyMutex);
  return m_localSignalAddress;
}

std::string H323Connection::GetSignallingRemoteAddress() const {
  std::lock_guard guard(m_partyMutex);
  return m_remoteSignalAddress;
}

// The new value is stored at once, but a timer already running was armed with the old one. It is
// restarted through the queue, and a stopped timer is left stopped.
void H323Connection::SetSignallingReadTimeout(std::chrono::milliseconds timeout) {
  m_readTimeoutMs = timeout.count();
  post([this] {
    if (m_timers.armed(ConnectionTimer::ReadTimeout)) restartReadTimer();
  });
}

std::chrono::milliseconds H323Connection::GetSignallingReadTimeout() const {
  return std::chrono::milliseconds(m_readTimeoutMs.load());
}

std::optional<std::chrono::system_clock::time_point> H323Connection::GetConnectionStartTime() const {
  std::lock_guard guard(m_partyMutex);
  return m_connectionStartTime;
}

// True while the transfer handler awaits the answer to an identify, initiate or setup request.
bool H323Connection::IsTransferringCall() const {
  const H4502Handler::State state = m_h4502->GetState();
  return state == H4502Handler::CtAwaitIdentifyResponse || state == H4502Handler::CtAwaitInitiateResponse ||
         state == H4502Handler::CtAwaitSetupResponse;
}

// In an established call the limit counts from the moment the request runs, not from the Connect:
// 60 seconds set 30 seconds into the call falls due at 90. Zero removes the timer. In another
// state only the stored value changes.
void H323Connection::SetEnforcedDurationLimit(unsigned seconds) {
  m_durationLimitSeconds = seconds;
  post([this, seconds] {
    if (m_state != EstablishedConnection) return;
    if (seconds == 0)
      m_timers.cancel(ConnectionTimer::DurationLimit);
    else
      m_timers.arm(ConnectionTimer::DurationLimit, std::chrono::seconds(seconds));
  });
}

std::chrono::milliseconds H323Connection::GetRoundTripDelay() const { return m_h245.roundTripDelay(); }

// ----- User input.

void H323Connection::SendUserInput(const std::string& value) {
  switch (GetSendUserInputMode()) {
    case SendUserInputAsQ931: SendUserInputIndicationQ931(value); break;
    case SendUserInputAsString: SendUserInputIndicationString(value); break;
    case SendUserInputAsTone:
    case SendUserInputAsInlineRFC2833:
      // The tone modes carry one character per message, so "12" becomes two tones in order. A
      // duration of 0 is passed on, as the string gives none.
      for (char tone : value) SendUserInputTone(tone, 0);
      break;
  }
}

void H323Connection::SendUserInputTone(char tone, unsigned durationMs) {
  switch (GetSendUserInputMode()) {
    case SendUserInputAsQ931: SendUserInputIndicationQ931(std::string(1, tone)); break;
    case SendUserInputAsString: SendUserInputIndicationString(std::string(1, tone)); break;
    case SendUserInputAsTone: SendUserInputIndicationTone(tone, durationMs); break;
    case SendUserInputAsInlineRFC2833:
      post([this, tone, durationMs] {
        // The search is for our own sending channel in the audio session. Without one, or when it
        // returns false for the tone, the same tone and duration go out through H.245.
        if (H323Channel* channel = FindChannel(1, false); channel && channel->SendUserInputTone(tone, durationMs))
          return;
        CTRACE(3, "H323\tNo media stream for RFC 2833 tone '{}' on {}, sent as H.245 signal", tone, m_callToken);
        SendUserInputIndicationTone(tone, durationMs);
      });
      break;
  }
}

void H323Connection::SendUserInputIndicationString(const std::string& value) {
  post([this, value] {
    // H.245 is tested when the request runs, since it may come up or go down while the request
    // waits. The Q.931 fallback is queued again and so goes behind requests already waiting.
    if (!m_h245.active()) {
      CTRACE(3, "H245\tNo H.245 for user input on {}, sent as Q.931 keypad", m_callToken);
      SendUserInputIndicationQ931(value);
      return;
    }
    H245Message uii = H245Message::make(H245Message::Kind::UserInputAlphanumeric);
    uii.alphanumeric = value;
    m_h245.send(uii);
  });
}

void H323Connection::SendUserInputIndicationTone(char tone, unsigned durationMs, unsigned, unsigned) {
  // Checked before queueing, so an unsupported character is dropped in the caller's thread and
  // does not reach the Q.931 fallback either.
  if (kUserInputSignals.find(tone) == std::string_view::npos) {
    CTRACE(2, "H245\tUser input tone '{}' cannot be sent as a signal", tone);
    return;
  }
  post([this, tone, durationMs] {
    if (!m_h245.active()) {
      SendUserInputIndicationQ931(std::string(1, tone));
      return;
    }
    H245Message uii = H245Message::make(H245Message::Kind::UserInputSignal);
    uii.signalType = tone;
    // The duration is capped at 65535 ms, the largest value the H.245 field holds; a request for
    // 70000 is sent as 65535.
    uii.signalDuration = std::min(durationMs, 65535u);
    m_h245.send(uii);
  });
}

void H323Connection::SendUserInputIndicationQ931(const std::string& value) {
  post([this, value] {
    // Keypad input is dropped silently when the signalling channel is not connected or the call is
    // being cleared.
    if (!signalConnected() || m_clearRequested) return;
    H323SignalPDU info = makePDU(Q931::MsgType::Information);
    info.q931().setKeypad(value);
    writeSignal(info);
  });
}

// ----- Channels.

H323Channel* H323Connection::GetLogicalChannel(size_t index) const { return m_channels.at(index); }

size_t H323Connection::GetLogicalChannelCount() const { return m_channels.count(); }

H323Channel* H323Connection::FindChannel(uint8_t sessionID, bool fromRemote) const {
  return m_channels.find(sessionID, fromRemote);
}

// Opens our audio channel with the capability both sides share. Without a common capability no
// channel is opened; an override can choose differently.
void H323Connection::OnSelectLogicalChannels() {
  if (const auto capability = m_h245.control().commonCapability()) OpenLogicalChannel(*capability, kAudioSession);
}

bool H323Connection::OpenLogicalChannel(const AudioCapability& capability, uint8_t sessionID) {
  return m_channels.open(capability, sessionID);
}

// ----- Set-up by the endpoint.

void H323Connection::StartOutgoing(const std::string& destinationAlias, const std::string& remoteHost,
                                   uint16_t remotePort) {
  m_answeringCall = false;
  m_callToken = "ip$localhost/" + std::to_string(m_callReference);
  m_remoteHost = remoteHost;
  m_remotePort = remotePort;
  m_h245.setTunnelling(!m_endpoint.IsH245TunnelingDisabled());
  std::lock_guard guard(m_partyMutex);
  m_destinationAlias = destinationAlias;
  m_remoteAlias = destinationAlias;
  // Alias "bob", host "pbx" and port 1720 give the address "bob@ip$pbx:1720" and the name "bob".
  // Without an alias they are "ip$pbx:1720" and "pbx".
  std::string transport = "ip$" + remoteHost + ':' + std::to_string(remotePort);
  m_remotePartyAddress = destinationAlias.empty() ? transport : destinationAlias + '@' + transport;
  m_remotePartyName = destinationAlias.empty() ? remoteHost : destinationAlias;
}

// Takes ownership of the accepted socket, the Setup already read from it and the reassembler, so
// bytes received beyond the Setup are kept. The socket must be moved in before its addresses are
// read below.
void H323Connection::StartIncoming(platform::TcpSocket socket, H323SignalPDU setup, TpktReassembler stream) {
  m_answeringCall = true;
  m_signal = std::move(socket);
  m_signal.setNoDelay();
  m_stream = std::move(stream);
  m_setupPDU = std::move(setup);
  auto remote = m_signal.remoteAddress();
  auto local = m_signal.localAddress();
  m_callToken = "ip$" + (remote ? remote->text() : std::string("0.0.0.0:0")) + '/' + std::to_string(m_callReference);
  // Tunnelling needs both the caller's flag in the Setup and our own configuration. The flag is
  // read from m_setupPDU because the parameter has been moved from.
  m_h245.setTunnelling(tunnellingFlag(m_setupPDU) && !m_endpoint.IsH245TunnelingDisabled());
  std::lock_guard guard(m_partyMutex);
  if (remote) {
    m_remoteHost = remote->hostText();
    m_remotePort = remote->port;
    m_remoteSignalAddress = transportText(*remote);
  }
  if (local) m_localSignalAddress = transportText(*local);
}

}  // namespace h323
