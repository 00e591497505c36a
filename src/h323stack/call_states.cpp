// The Q.931 states of a call and what moves it from one to the next: connecting, the Setup, answering,
// establishment and clearing. Every change of state goes through enterState.
#include "h323stack/h323_connection.h"

#include "h323stack/h225_fields.h"
#include "h323stack/h323_endpoint.h"
#include "h323stack/party_address.h"
#include "h323stack/pdu_fields.h"
#include "platform/trace.h"

#include <cstring>

namespace h323 {

namespace {

using MsgType = Q931::MsgType;

/// How long a cleared call waits for the far end to close its side before it closes the channel itself.
constexpr auto kCloseWait = std::chrono::seconds(1);

const char* stateName(H323Connection::ConnectionStates state) {
  switch (state) {
    case H323Connection::NoConnectionActive: return "NoConnectionActive";
    case H323Connection::AwaitingTransportConnect: return "AwaitingTransportConnect";
    case H323Connection::AwaitingSignalConnect: return "AwaitingSignalConnect";
    case H323Connection::AwaitingLocalAnswer: return "AwaitingLocalAnswer";
    case H323Connection::HasExecutedSignalConnect: return "HasExecutedSignalConnect";
    case H323Connection::EstablishedConnection: return "EstablishedConnection";
    case H323Connection::ShuttingDownConnection: return "ShuttingDownConnection";
  }
  return "?";
}

}  // namespace

// Cancels the timers of the state being left, changes the state, then starts those of the new one.
// That order matters because two states share ReadTimeout, and cancelling last would stop a timer
// just armed. Entering the current state again does nothing, so its timers keep running.
void H323Connection::enterState(ConnectionStates next) {
  const ConnectionStates previous = m_state;
  if (previous == next) return;
  CTRACE(5, "H323\tCall {}: {} -> {}", m_callToken, stateName(previous), stateName(next));
  switch (previous) {
    case AwaitingTransportConnect: m_timers.cancel(ConnectionTimer::TransportConnect); break;
    case AwaitingSignalConnect:
    case AwaitingLocalAnswer: m_timers.cancel(ConnectionTimer::ReadTimeout); break;
    case EstablishedConnection:
      m_timers.cancel(ConnectionTimer::DurationLimit);
      m_timers.cancel(ConnectionTimer::RoundTripDelay);
      break;
    default: break;
  }
  // Assigned before the entry steps, so whatever they call already sees the new state.
  m_state = next;
  switch (next) {
    case AwaitingTransportConnect: m_timers.arm(ConnectionTimer::TransportConnect, m_endpoint.GetConnectTimeout()); break;
    case AwaitingSignalConnect:
    case AwaitingLocalAnswer: restartReadTimer(); break;
    case HasExecutedSignalConnect: {
      {
        // The lock covers just the start time and is released before the H.245 session is called.
        std::lock_guard guard(m_partyMutex);
        m_connectionStartTime = std::chrono::system_clock::now();
      }
      m_h245.onConnected(m_fastStart.accepted());
      break;
    }
    case EstablishedConnection: armEstablishedTimers(); break;
    case ShuttingDownConnection:
      // A call being cleared must not wait for an H.245 connection. CloseWait takes over and
      // limits how long the far end can hold the call open.
      m_timers.cancel(ConnectionTimer::H245Connect);
      m_timers.arm(ConnectionTimer::CloseWait, kCloseWait);
      break;
    case NoConnectionActive: break;
  }
}

// Arms the timer with the time-out as it stands now. It bounds the whole wait for an answer, on
// the calling side and on the called side alike.
void H323Connection::restartReadTimer() {
  m_timers.arm(ConnectionTimer::ReadTimeout, std::chrono::milliseconds(m_readTimeoutMs.load()));
}

// A limit of 0 means no limit, and the duration counts from establishment, not from Connect.
// Round-trip measurement needs an H.245 session, so a call living on fast start alone does not get
// that timer.
void H323Connection::armEstablishedTimers() {
  if (const unsigned limit = m_durationLimitSeconds; limit > 0)
    m_timers.arm(ConnectionTimer::DurationLimit, std::chrono::seconds(limit));
  if (m_h245.active()) m_timers.arm(ConnectionTimer::RoundTripDelay, m_endpoint.GetRoundTripDelayRate());
}

void H323Connection::onTimer(ConnectionTimer timer) {
  switch (timer) {
    case ConnectionTimer::TransportConnect:
      CTRACE(2, "H225\tNo connection to {} within the connect time-out for {}", m_remoteHost, m_callToken);
      ClearCall(EndedByHostOffline);
      break;
    case ConnectionTimer::ReadTimeout:
      CTRACE(3, "H225\tCall {} not connected within {} ms", m_callToken, m_readTimeoutMs.load());
      ClearCall(EndedByNoAnswer);
      break;
    case ConnectionTimer::DurationLimit:
      CTRACE(3, "H323\tDuration limit of {} reached", m_callToken);
      ClearCall(EndedByDurationLimit);
      break;
    case ConnectionTimer::RoundTripDelay:
      // Each expiry arms the next one, so leaving here while the call is clearing ends the chain.
      if (m_clearRequested) break;
      m_h245.sendRoundTripDelay();
      m_timers.arm(ConnectionTimer::RoundTripDelay, m_endpoint.GetRoundTripDelayRate());
      break;
    case ConnectionTimer::H245Connect: m_h245.onConnectTimeout(); break;
    case ConnectionTimer::CloseWait:
      CTRACE(4, "H225\tFar end of {} did not close; closing", m_callToken);
      // This marks the signalling as finished instead of closing the socket here.
      m_signalEnded = true;
      break;
    case ConnectionTimer::Count: break;
  }
}

// ----- Placing a call.

void H323Connection::beginConnect() {
  // Admission comes first because the gatekeeper may replace the host and port resolved below. On
  // false the call has already been cleared.
  if (!admitCall()) return;
  auto remote = platform::SocketAddress::resolve(m_remoteHost, m_remotePort);
  if (!remote) {
    CTRACE(2, "H225\tCannot resolve \"{}\" for {}", m_remoteHost, m_callToken);
    ClearCall(EndedByUnreachable);
    return;
  }
  int error = 0;
  // The connect is only begun here. An open socket means it is under way, and its outcome is
  // handed to onTransportConnected; a socket that is not open failed at once.
  m_signal = platform::TcpSocket::startConnect(*remote, error);
  if (!m_signal.isOpen()) {
    CTRACE(2, "H225\tConnect to {} failed for {}: {}", remote->text(), m_callToken, std::strerror(error));
    ClearCall(EndedByConnectFail);
    return;
  }
  // The lock is still held while enterState runs. That works for AwaitingTransportConnect, whose
  // entry does not lock m_partyMutex; entry to HasExecutedSignalConnect does.
  std::lock_guard guard(m_partyMutex);
  m_remoteSignalAddress = transportText(*remote);
  enterState(AwaitingTransportConnect);
}

// Takes the result of the connect, 0 for success. On success the local address becomes known and
// the Setup follows at once.
void H323Connection::onTransportConnected(int error) {
  if (error != 0) {
    CTRACE(2, "H225\tConnect to {} failed for {}: {}", m_remoteHost, m_callToken, std::strerror(error));
    m_signal.close();
    // A host that did not respond is reported as offline, just as when our own connect timer
    // expires. A host that refuses, for example with ECONNREFUSED, gives EndedByConnectFail.
    ClearCall(error == ETIMEDOUT || error == EHOSTUNREACH ? EndedByHostOffline : EndedByConnectFail);
    return;
  }
  m_signal.setNoDelay();
  // A fresh reassembler ensures that framing starts at the first byte of this connection.
  m_stream = TpktReassembler();
  if (auto local = m_signal.localAddress()) {
    std::lock_guard guard(m_partyMutex);
    m_localSignalAddress = transportText(*local);
  }
  sendSetup();
}

void H323Connection::sendSetup() {
  H323SignalPDU setup = makePDU(MsgType::Setup);
  AsnValue& body = setup.body();
  const auto aliases = m_endpoint.GetAliasNames();
  if (!aliases.empty()) {
    AsnValue& source = body.field("sourceAddress");
    for (const std::string& alias : aliases) setAlias(source.append(), alias);
  }
  const std::string localName = GetLocalPartyName();
  if (!localName.empty()) setup.q931().setDisplay(localName);
  const std::string destination = GetDestinationAlias();
  if (!destination.empty()) {
    setAlias(body.field("destinationAddress").append(), destination);
    // Digits go in the Q.931 called number as well as the alias list. "5551234" appears in both
    // places, a name such as "bob" in the alias list alone.
    if (isDialledDigits(destination)) setup.q931().setCalledPartyNumber(Q931::PartyNumber{destination});
  }
  if (auto remote = m_signal.remoteAddress()) setTransportField(setup, "destCallSignalAddress", {remote->ip, remote->port});
  if (auto local = m_signal.localAddress()) setTransportField(setup, "sourceCallSignalAddress", {local->ip, local->port});
  body.field("conferenceGoal").select(m_endpoint.OnConferenceInvite(true, *this, setup) ? "invite" : "create");
  m_fastStart.offer(setup);
  // Activating the tunnel before the write lets the first H.245 messages travel inside the Setup.
  // When that is disabled, the tunnel waits for tunnelled H.245 from the callee or for its
  // Connect.
  if (m_h245.tunnelling() && !m_endpoint.IsH245inSetupDisabled()) m_h245.activateTunnel();
  // The hook sees the Setup with its fast start proposals and can still stop the call. Queued
  // H.245 is dropped then, as no message will carry it.
  if (!OnSendSignalSetup(setup)) {
    CTRACE(3, "H225\tSetup of {} abandoned by OnSendSignalSetup", m_callToken);
    m_h245.dropTunnelled();
    ClearCall(EndedByNoAccept);
    return;
  }
  m_setupPDU = setup;
  // The state must change before the write, since signalConnected() refuses to send in
  // AwaitingTransportConnect. The copy kept in m_setupPDU is taken before writeSignal adds
  // tunnelled H.245 and service data.
  enterState(AwaitingSignalConnect);
  writeSignal(setup);
}

// ----- Answering a call.

void H323Connection::handleIncomingSetup() {
  const H323SignalPDU& setup = m_setupPDU;
  {
    const auto sources = aliasList(bodyField(setup, "sourceAddress"));
    const auto destinations = aliasList(bodyField(setup, "destinationAddress"));
    std::lock_guard guard(m_partyMutex);
    m_remoteAlias = sources.empty() ? std::string() : sources.front().second;
    // A caller with alias "alice" is shown as "alice@" followed by its signalling address; without
    // an alias the address stands alone.
    m_remotePartyAddress = m_remoteAlias.empty() ? m_remoteSignalAddress : m_remoteAlias + '@' + m_remoteSignalAddress;
    m_remotePartyName = setup.q931().display().value_or("");
    // The name falls back in steps: the display text, then the first h323-ID alias, then the
    // remote host, so it stays blank only if all three are.
    for (const auto& [kind, text] : sources)
      if (m_remotePartyName.empty() && kind == "h323-ID") m_remotePartyName = text;
    if (m_remotePartyName.empty()) m_remotePartyName = m_remoteHost;
    if (auto calling = setup.q931().callingPartyNumber()) m_remotePartyNumber = calling->digits;
    for (const auto& [kind, text] : sources)
      if (m_remotePartyNumber.empty() && kind == "dialledDigits") m_remotePartyNumber = text;
    // The Q.931 called number wins over the destination aliases, which are used when it is missing
    // or empty.
    if (auto called = setup.q931().calledPartyNumber()) m_destinationAlias = called->digits;
    if (m_destinationAlias.empty() && !destinations.empty()) m_destinationAlias = destinations.front().second;
  }
  // The caller's identifiers are adopted before any reply is built, because makePDU copies them
  // into each one. A GUID that cannot be read becomes the default Guid.
  if (const AsnValue* id = bodyField(setup, "callIdentifier"))
    if (const AsnValue* guid = id->find("guid")) m_callIdentifier = guidOf(*guid).value_or(Guid{});
  if (const AsnValue* conference = bodyField(setup, "conferenceID")) m_conferenceID = guidOf(*conference).value_or(Guid{});
  enterState(AwaitingLocalAnswer);

  // Both replies are prepared early so that the endpoint and the answer hook can add to them
  // before they are sent.
  m_alertingPDU = makePDU(MsgType::Alerting);
  m_connectPDU = makePDU(MsgType::Connect);
  if (const std::string name = GetLocalPartyName(); !name.empty()) m_connectPDU.q931().setDisplay(name);

  // H.245 may come in h245Control and, beside fast start, in parallelH245Control: both are read and answered.
  if (const auto control = tunnelledControl(setup); m_h245.tunnelling() && !control.empty()) {
    m_h245.activateTunnel();
    for (const Octets& encoded : control) m_h245.receive(encoded);
  }

  receiveServiceApdus(setup);
  // The services or tunnelled H.245 may already have led to a clear, and then the gatekeeper is
  // not asked at all.
  if (m_clearRequested || !admitCall()) return;
  if (!m_endpoint.OnIncomingCall(*this, setup, m_alertingPDU)) {
    CTRACE(3, "H225\tIncoming call {} refused by OnIncomingCall", m_callToken);
    ClearCall(EndedByNoAccept);
    return;
  }
  if (m_clearRequested) return;
  // Fast start answers are written into the stored Connect, which answerNow sends later.
  m_fastStart.answer(setup, m_connectPDU);

  H323SignalPDU proceeding = makePDU(MsgType::CallProceeding);
  // Sent before the application is asked, so the caller gets a reply even if OnAnswerCall takes
  // long.
  writeSignal(proceeding);

  const AnswerCallResponse response = OnAnswerCall(GetRemotePartyName(), setup, m_connectPDU);
  // OnAnswerCall may itself have answered or cleared the call. Its return value is then out of
  // date and must not be acted on.
  if (m_clearRequested || m_state != AwaitingLocalAnswer) return;
  switch (response) {
    case AnswerCallNow: answerNow(); break;
    case AnswerCallDenied: ClearCall(EndedByAnswerDenied); break;
    // The call stays in AwaitingLocalAnswer after this, until it is answered or cleared or
    // ReadTimeout ends it with EndedByNoAnswer.
    case AnswerCallPending: sendAlerting(); break;
  }
}

void H323Connection::sendAlerting() {
  // The caller is alerted once, however often this is called. The stored PDU is copied because
  // writeSignal modifies what it sends.
  if (m_alertingSent) return;
  m_alertingSent = true;
  H323SignalPDU alerting = m_alertingPDU;
  writeSignal(alerting);
}

// Answers at most once, since the state check fails after the first time.
void H323Connection::answerNow() {
  if (m_state != AwaitingLocalAnswer) return;
  H323SignalPDU connect = m_connectPDU;
  if (m_h245.tunnelling()) {
    m_h245.activateTunnel();
  } else if (auto local = m_signal.localAddress()) {
    // Without tunnelling the Connect names our H.245 listener. If there is none it goes out
    // without an address, the case in which our own calling side offers its address in a Facility.
    if (auto address = m_h245.listen(local->ip)) setTransportField(connect, "h245Address", *address);
  }
  // Entered before the write, which stops the answer time-out and lets H.245 queued on entry leave
  // with the Connect.
  enterState(HasExecutedSignalConnect);
  writeSignal(connect);
  if (m_fastStart.accepted()) m_channels.startFastStart();
  afterH245Progress();
}

// ----- Establishment and clearing.

void H323Connection::afterH245Progress() {
  if (m_h245.failed()) {
    ClearCall(EndedByCapabilityExchange);
    return;
  }
  // Channels are chosen once, after Connect and a finished negotiation. Fast start has already
  // opened its own, so it skips this. The flag is set before the call so that H.245 progress made
  // inside OnSelectLogicalChannels cannot select them again.
  if (!m_h245.m_channelsSelected && !m_fastStart.accepted() && m_state >= HasExecutedSignalConnect && m_h245.negotiated()) {
    m_h245.m_channelsSelected = true;
    OnSelectLogicalChannels();
  }
  checkEstablished();
}

void H323Connection::checkEstablished() {
  if (m_state != HasExecutedSignalConnect || m_clearRequested) return;
  if (!m_fastStart.accepted() && !m_h245.negotiated() && !m_h245.unavailable()) return;
  enterState(EstablishedConnection);
  CTRACE(3, "H323\tCall {} established", m_callToken);
  OnEstablished();
}

void H323Connection::beginClearing() {
  // The call's media ends before anything else: a cleared call sends and plays nothing more, and its media
  // threads are gone by the time the clean-up comes to them.
  stopMedia();
  m_h4502->OnCallClearing();
  m_h45011->OnCallClearing();
  // A release makes sense when the far end knows of the call: it is the caller, or our Setup has
  // gone out. A connect still in progress fails this test.
  const bool signalling = signalConnected() && (m_answeringCall || m_state >= AwaitingSignalConnect);
  if (!m_releaseReceived) {
    // Channels first, then the session, then the call: the far end hears them in that order.
    if (m_h245.active()) m_channels.closeTransmitters();
    m_h245.endSession();
  }
  if (signalling && !m_releaseReceived && !m_releaseSent) {
    // writeSignal puts the queued end session into this message. EndedByLocalUser gives it cause
    // 16, while EndedByGatekeeper gives it reason index 1 and no cause.
    H323SignalPDU release = makePDU(MsgType::ReleaseComplete);
    const ReleaseInfo info = releaseInfoFor(GetCallEndReason());
    if (info.cause) release.q931().setCause(*info.cause);
    if (info.reason) release.body().field("reason").selectIndex(static_cast<size_t>(*info.reason));
    writeSignal(release);
  }
  // No signalling message follows the release, so H.245 still queued has nothing left to carry it.
  m_h245.dropTunnelled();
  disengageCall();
  // End our direction and let the far end read what we sent; the loop ends when it closes its side.
  m_h245.shutdownWrite();
  // With a usable channel only our direction closes, and CloseWait bounds the wait for the far
  // end. Otherwise there is nobody to wait for and the signalling counts as ended now.
  if (signalConnected())
    m_signal.shutdownWrite();
  else
    m_signalEnded = true;
  // This comes last because signalConnected() is false in this state, so an earlier change would
  // have blocked the release and the half-close above.
  enterState(ShuttingDownConnection);
}

}  // namespace h323
