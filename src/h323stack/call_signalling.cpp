// Call-signalling messages of an established signalling channel: what each received message does, and
// building and writing ours (with the tunnelled H.245 they carry).
#include "h323stack/h323_connection.h"

#include "h323stack/h225_fields.h"
#include "h323stack/h323_endpoint.h"
#include "h323stack/pdu_fields.h"
#include "h323stack/tpkt.h"
#include "platform/trace.h"

namespace h323 {

namespace {

using MsgType = Q931::MsgType;

constexpr uint8_t kCallStateIe = 0x14;

bool isMessage(const H323SignalPDU& pdu, MsgType type) { return pdu.q931().type() == type; }

}  // namespace

// Tells whether a message may be written now. The state is copied once so that the comparisons all
// judge the same value. An open socket is not enough: while the transport is still connecting
// nothing can be sent, and once the call is shutting down our direction is being closed.
bool H323Connection::signalConnected() const {
  const ConnectionStates state = m_state;
  return m_signal.isOpen() && state != NoConnectionActive && state != AwaitingTransportConnect &&
         state != ShuttingDownConnection;
}

// Handles one received message in a fixed order: supplementary service data, then a release, then
// tunnelled H.245, then the message itself. H.245 goes first so that handleConnect, for one,
// already sees what the tunnelled messages settled when it checks for progress.
void H323Connection::handleSignal(const H323SignalPDU& pdu) {
  CTRACE(4, "H225\tReceived {} on {}", pdu.q931().typeName(), m_callToken);
  // The services in the call's first Setup are read by handleIncomingSetup, and a second Setup is
  // ignored below, so neither is processed here.
  if (!isMessage(pdu, MsgType::Setup)) receiveServiceApdus(pdu);
  if (isMessage(pdu, MsgType::ReleaseComplete)) {
    // The release decides the end reason; an end session tunnelled with it only repeats it.
    handleReleaseComplete(pdu);
    return;
  }
  receiveTunnelled(pdu);
  switch (pdu.q931().type()) {
    case MsgType::CallProceeding: handleCallProceeding(pdu); break;
    case MsgType::Alerting:
    case MsgType::Progress: handleAlerting(pdu); break;
    case MsgType::Connect: handleConnect(pdu); break;
    case MsgType::Facility: handleFacility(pdu); break;
    case MsgType::Information: handleInformation(pdu); break;
    case MsgType::StatusEnquiry: handleStatusEnquiry(pdu); break;
    case MsgType::Status: CTRACE(4, "H225\tStatus on {}: cause {}", m_callToken, pdu.q931().cause().value_or(0)); break;
    case MsgType::Setup: CTRACE(2, "H225\tSecond Setup on {} ignored", m_callToken); break;
    default: CTRACE(3, "H225\tMessage {:#x} on {} ignored", pdu.q931().typeCode(), m_callToken); break;
  }
}

// Feeds the H.245 messages carried in the PDU to the session in the order they were packed. A
// Setup is left out because handleIncomingSetup reads its control messages itself. Without
// tunnelling, or with no control messages, nothing happens and the tunnel is not activated.
void H323Connection::receiveTunnelled(const H323SignalPDU& pdu) {
  if (!m_h245.tunnelling() || !pdu.hasUserInformation() || isMessage(pdu, MsgType::Setup)) return;
  const auto control = tunnelledControl(pdu);
  if (control.empty()) return;
  m_h245.activateTunnel();
  for (const Octets& encoded : control) m_h245.receive(encoded);
}

void H323Connection::handleCallProceeding(const H323SignalPDU& pdu) {
  // The called side has no use for this message, so one that arrives there is dropped.
  if (m_answeringCall) return;
  readCommonFields(pdu);
  OnReceivedCallProceeding(pdu);
}

void H323Connection::handleAlerting(const H323SignalPDU& pdu) {
  if (m_answeringCall) return;
  readCommonFields(pdu);
  OnReceivedAlerting(pdu);
}

// Acts on the first Connect of an outgoing call. A repeated one finds the state already past
// AwaitingSignalConnect and is ignored, so media and H.245 are not started twice.
void H323Connection::handleConnect(const H323SignalPDU& pdu) {
  if (m_answeringCall || m_state != AwaitingSignalConnect) return;
  readCommonFields(pdu);
  if (!m_fastStart.accepted()) m_fastStart.clear();  // the callee answered none: the proposals go
  // Entering the state hands the fast start result to the H.245 session, so the answers must have
  // been read and unanswered proposals cleared before this line.
  enterState(HasExecutedSignalConnect);
  if (!OnReceivedSignalConnect(pdu)) {
    ClearCall(EndedByNoAccept);
    return;
  }
  if (m_fastStart.accepted()) m_channels.startFastStart();
  // If readCommonFields has already begun a separate H.245 channel from an address in this
  // message, none of these branches applies and that channel carries on.
  if (m_h245.tunnelling())
    m_h245.activateTunnel();
  else if (m_h245.channel() == H245Session::Channel::None && m_fastStart.accepted())
    m_h245.markUnavailable();  // no way to run H.245: the call is up with what fast start gave it
  else if (m_h245.channel() == H245Session::Channel::None)
    offerH245Address();
  afterH245Progress();
}

// Listens on the local IP of the signalling connection, an address the far end already exchanges
// traffic with, and names it in a Facility with reason startH245. With neither tunnel, fast start
// nor listener the call could not agree on media, so failure clears it.
void H323Connection::offerH245Address() {
  const auto local = m_signal.localAddress();
  const auto address = local ? m_h245.listen(local->ip) : std::nullopt;
  if (!address) {
    CTRACE(2, "H245\tNo H.245 listener for {}, whose far end named no H.245 address", m_callToken);
    ClearCall(EndedByTransportFail);
    return;
  }
  CTRACE(3, "H245\tThe Connect of {} names no H.245 address: ours is offered", m_callToken);
  H323SignalPDU facility = makePDU(MsgType::Facility);
  facility.body().field("reason").select("startH245");
  setTransportField(facility, "h245Address", *address);
  writeSignal(facility);
}

void H323Connection::handleFacility(const H323SignalPDU& pdu) {
  // While we tunnel, a Facility without the tunnelling flag shows that the far end does not.
  // Reading the common fields then gives tunnelling up and can take an h245Address from the same
  // message.
  if (!m_answeringCall && m_h245.tunnelling() && pdu.hasUserInformation() && !tunnellingFlag(pdu)) readCommonFields(pdu);
  OnReceivedFacility(pdu);
}

void H323Connection::handleReleaseComplete(const H323SignalPDU& pdu) {
  // Set before ClearCall so that clearing knows the far end has already released: beginClearing
  // then sends neither a Release Complete nor an H.245 end session.
  m_releaseReceived = true;
  std::optional<ReleaseCompleteReason> h225Reason;
  // The index comes from the wire, so it is checked against the sixteen known alternatives before
  // the cast. Index 16 or higher leaves the reason empty, and with no cause either the call ends
  // as EndedByRemoteUser.
  if (const AsnValue* body = pdu.body("releaseComplete"))
    if (const AsnValue* r = body->find("reason"); r && r->choiceIndex() >= 0 && r->choiceIndex() <= 15)
      h225Reason = static_cast<ReleaseCompleteReason>(r->choiceIndex());
  const CallEndReason reason = callEndReasonFrom(pdu.q931().cause(), h225Reason);
  CTRACE(3, "H225\tRelease Complete on {}: {}", m_callToken, callEndReasonName(reason));
  ClearCall(reason);
}

void H323Connection::handleInformation(const H323SignalPDU& pdu) {
  if (auto keypad = pdu.q931().keypad(); keypad && !keypad->empty()) OnUserInputString(*keypad);
}

void H323Connection::handleStatusEnquiry(const H323SignalPDU&) {
  H323SignalPDU status = makePDU(MsgType::Status);
  // The state below is 3 for a caller still waiting for Connect and 7 for a called party that has
  // not answered. From HasExecutedSignalConnect on it is 10 for both, a comparison that relies on
  // the order in which ConnectionStates is declared.
  status.q931().setCause(30);  // response to STATUS ENQUIRY
  // Call state: active, call received, outgoing call proceeding.
  const bool active = m_state >= HasExecutedSignalConnect;
  status.q931().set(kCallStateIe, {static_cast<uint8_t>(active ? 10 : (m_answeringCall ? 7 : 3))});
  writeSignal(status);
}

// Takes what the callee's replies have in common, so the called side returns at once. The
// tunnelling check must stay first, because the h245Address test asks tunnelling() again and has
// to see the outcome.
void H323Connection::readCommonFields(const H323SignalPDU& pdu) {
  if (m_answeringCall) return;
  if (m_h245.tunnelling() && !tunnellingFlag(pdu) && pdu.hasUserInformation()) m_h245.peerDoesNotTunnel();
  m_fastStart.acceptAnswers(pdu);
  // A callee may repeat its address in several replies; it is used while there is no H.245 channel
  // yet.
  if (!m_h245.tunnelling() && m_h245.channel() == H245Session::Channel::None)
    if (auto address = transportField(pdu, "h245Address")) startSeparateH245(*address);
  if (auto display = pdu.q931().display(); display && !display->empty()) {
    std::lock_guard guard(m_partyMutex);
    m_remotePartyName = *display;
  }
}

void H323Connection::startSeparateH245(const TransportAddress& address) { m_h245.connect(address); }

// Sends waiting H.245 messages when no other signalling message is about to carry them. The
// Facility is an empty shell that writeSignal fills. Once clearing is requested this stands back,
// and the Release Complete written by beginClearing can take what is queued.
void H323Connection::flushTunnelled() {
  if (!m_h245.hasTunnelled() || !m_h245.tunnelling() || !signalConnected() || m_clearRequested) return;
  H323SignalPDU facility = makePDU(MsgType::Facility);
  facility.uuPdu().field("h323-message-body").select("empty");
  writeSignal(facility);
}

// Builds a message with the fields that identify the call already set. The call identifiers must
// therefore be known first, which is why handleIncomingSetup reads them before it makes its
// replies. The call reference is cut to 16 bits.
H323SignalPDU H323Connection::makePDU(Q931::MsgType type) const {
  H323SignalPDU pdu = H323SignalPDU::build(type, static_cast<uint16_t>(m_callReference), m_answeringCall);
  if (AsnValue* id = bodyFieldToSet(pdu, "callIdentifier")) setGuid(id->field("guid"), m_callIdentifier);
  if (type == MsgType::Connect || type == MsgType::Facility || type == MsgType::Setup)
    if (AsnValue* conference = bodyFieldToSet(pdu, "conferenceID")) setGuid(*conference, m_conferenceID);
  for (const char* info : {"sourceInfo", "destinationInfo"}) {
    // These two bodies go out without a description of our endpoint, so the loop ends before
    // either field is tried.
    if (pdu.bodyName() == "releaseComplete" || pdu.bodyName() == "facility") break;
    if (AsnValue* endpointType = bodyFieldToSet(pdu, info)) {
      if (const VendorIdentity vendor = m_endpoint.GetVendor(); vendor != VendorIdentity{})
        setVendor(endpointType->field("vendor"), vendor);
      endpointType->field("terminal");
      endpointType->field("mc").setBoolean(m_endpoint.GetTerminalType() == 70);
    }
  }
  return pdu;
}

// The single way out for our signalling messages. It changes the PDU it is given by adding service
// data and queued H.245, so callers that want to keep a PDU pass a copy. False means the message
// was not written; a failed socket write also clears the call, while an encoding failure does not.
bool H323Connection::writeSignal(H323SignalPDU& pdu) {
  if (!signalConnected()) return false;
  if (pdu.hasUserInformation()) {
    attachServiceApdus(pdu);
    pdu.uuPdu().field("h245Tunnelling").setBoolean(m_h245.tunnelling());
    if (m_h245.tunnelling() && m_h245.hasTunnelled()) {
      AsnValue& control = pdu.uuPdu().field("h245Control");
      for (Octets& encoded : m_h245.takeTunnelled()) control.append().setOctets(std::move(encoded));
    }
  }
  Octets message;
  std::string error;
  if (!pdu.encode(message, &error)) {
    CTRACE(1, "H225\tCannot encode {} on {}: {}", pdu.q931().typeName(), m_callToken, error);
    return false;
  }
  // TCP keeps no message boundaries, so each message is wrapped in a TPKT frame that carries its
  // length.
  const Octets packet = tpktFrame(message);
  CTRACE(4, "H225\tSending {} on {}", pdu.q931().typeName(), m_callToken);
  m_endpoint.tapData(m_signal, true, packet);
  if (!m_signal.writeAll(packet)) {
    CTRACE(2, "H225\tWrite of {} failed on {}", pdu.q931().typeName(), m_callToken);
    ClearCall(EndedByTransportFail);
    return false;
  }
  // Set after a successful write, so a release that failed to go out does not count as sent when
  // beginClearing checks.
  if (isMessage(pdu, MsgType::ReleaseComplete)) m_releaseSent = true;
  return true;
}

}  // namespace h323
