#include "h323stack/h323_connection.h"

#include "h323stack/h323_audio_channel.h"
#include "h323stack/media/rtp_session.h"

#include "h323stack/h323_endpoint.h"
#include "h323stack/h225_fields.h"
#include "h323stack/h245_codec.h"
#include "h323stack/party_address.h"
#include "platform/trace.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <random>

namespace h323 {

namespace {

using namespace std::chrono_literals;

constexpr size_t kReadChunk = 4096;
constexpr uint8_t kCallStateIe = 0x14;
constexpr std::string_view kUserInputSignals = "0123456789#*ABCD!";

Guid randomGuid(std::mt19937& random) {
  Guid guid;
  for (auto& b : guid) b = static_cast<uint8_t>(random());
  return guid;
}

std::mt19937 seededRandom() {
  std::random_device device;
  std::seed_seq seed{device(), device(), device(), device()};
  return std::mt19937(seed);
}

using MsgType = Q931::MsgType;

std::string transportText(const platform::SocketAddress& address) { return "ip$" + address.text(); }

IpEndpoint toIp(uint32_t ip, uint16_t port) {
  return IpEndpoint{{static_cast<uint8_t>(ip >> 24), static_cast<uint8_t>(ip >> 16), static_cast<uint8_t>(ip >> 8),
                     static_cast<uint8_t>(ip)},
                    port};
}

TransportAddress fromIp(const IpEndpoint& endpoint) {
  const auto& b = endpoint.ip;
  return {(uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3], endpoint.port};
}

// ----- Reading and writing the H.225.0 fields of a message.

/// A component of the message body, when the body has such a component and it is present.
const AsnValue* bodyField(const H323SignalPDU& pdu, std::string_view name) {
  const AsnValue* body = pdu.body(pdu.bodyName());
  if (!body || body->type()->kind != AsnKind::Sequence || body->type()->indexOf(name) < 0) return nullptr;
  return body->find(name);
}

/// The component of the body to write, or nullptr when the body has no such component.
AsnValue* bodyFieldToSet(H323SignalPDU& pdu, std::string_view name) {
  if (pdu.bodyName().empty()) return nullptr;
  AsnValue& body = pdu.body();
  if (body.type()->kind != AsnKind::Sequence || body.type()->indexOf(name) < 0) return nullptr;
  return &body.field(name);
}

std::vector<Octets> octetList(const AsnValue* list) {
  std::vector<Octets> items;
  if (list)
    for (const AsnValue& v : list->elements()) items.push_back(v.octets());
  return items;
}

std::optional<TransportAddress> transportField(const H323SignalPDU& pdu, std::string_view name) {
  const AsnValue* v = bodyField(pdu, name);
  auto ip = v ? ipEndpoint(*v) : std::nullopt;
  if (!ip) return std::nullopt;
  return fromIp(*ip);
}

void setTransportField(H323SignalPDU& pdu, std::string_view name, uint32_t ip, uint16_t port) {
  if (AsnValue* v = bodyFieldToSet(pdu, name)) setIpEndpoint(*v, toIp(ip, port));
}

bool tunnellingFlag(const H323SignalPDU& pdu) {
  const AsnValue* uu = pdu.findUuPdu();
  const AsnValue* flag = uu ? uu->find("h245Tunnelling") : nullptr;
  return flag && flag->boolean();
}

std::vector<Octets> tunnelledControl(const H323SignalPDU& pdu) {
  const AsnValue* uu = pdu.findUuPdu();
  return octetList(uu ? uu->find("h245Control") : nullptr);
}

bool hasFastStart(const H323SignalPDU& pdu) { return bodyField(pdu, "fastStart") != nullptr; }

/// Aliases of a SEQUENCE OF AliasAddress with the kind of each ("dialledDigits", "h323-ID" ...).
std::vector<std::pair<std::string, std::string>> aliasList(const AsnValue* list) {
  std::vector<std::pair<std::string, std::string>> aliases;
  if (!list) return aliases;
  for (const AsnValue& alias : list->elements())
    if (auto text = aliasText(alias); text && !text->empty()) aliases.emplace_back(std::string(alias.choiceName()), *text);
  return aliases;
}

bool isMessage(const H323SignalPDU& pdu, MsgType type) { return pdu.q931().type() == type; }

}  // namespace

H323Connection::H323Connection(H323EndPoint& endpoint, unsigned callReference)
    : m_endpoint(endpoint),
      m_callReference(callReference),
      m_readTimeoutMs(endpoint.GetSignallingChannelCallTimeout().count()),
      m_userInputMode(endpoint.GetSendUserInputMode()) {
  m_localPartyName = endpoint.GetLocalUserName();
  auto random = seededRandom();
  m_callIdentifier = randomGuid(random);
  m_conferenceID = randomGuid(random);
  m_h245.configure(endpoint.GetTerminalType(), endpoint.GetAudioCapabilities(), random() & 0xFFFFFF);
}

H323Connection::~H323Connection() { CTRACE(5, "H323\tConnection {} deleted", m_callToken); }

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

bool H323Connection::OnReceivedFacility(const H323SignalPDU& pdu) {
  const AsnValue* facility = pdu.body("facility");
  if (!facility) return true;
  const AsnValue* reason = facility->find("reason");
  const std::string_view reasonName = reason ? reason->choiceName() : std::string_view();
  const auto alternativeAddress = transportField(pdu, "alternativeAddress");
  const auto alternativeAliases = aliasList(facility->find("alternativeAliasAddress"));
  if (reasonName == "callForwarded" && (alternativeAddress || !alternativeAliases.empty())) {
    std::string party;
    if (!alternativeAliases.empty()) party = alternativeAliases.front().second;
    if (alternativeAddress) {
      if (!party.empty()) party += '@';
      party += "ip$" + platform::SocketAddress{alternativeAddress->ip, alternativeAddress->port}.text();
    }
    CTRACE(3, "H225\tCall {} forwarded to {}", m_callToken, party);
    if (m_endpoint.OnConnectionForwarded(*this, party, pdu))
      ClearCall(EndedByCallForwarded);
    else
      m_endpoint.ForwardConnection(*this, party, pdu);
    return true;
  }
  if (reasonName == "startH245" && !m_tunnelling && !m_h245Socket.isOpen())
    if (auto address = transportField(pdu, "h245Address")) connectSeparateH245(*address);
  return true;
}

void H323Connection::OnEstablished() { m_endpoint.OnConnectionEstablished(*this, m_callToken); }

void H323Connection::CleanUpOnCallEnd() {
  closeAllChannels();
  {
    std::lock_guard guard(m_sessionMutex);
    for (auto& [id, session] : m_rtpSessions) session->Close();
  }
  m_h245Socket.close();
  m_h245Listener.close();
  m_signal.close();
}

void H323Connection::OnCleared() { m_endpoint.OnConnectionCleared(*this, m_callToken); }

void H323Connection::OnUserInputString(const std::string&) {}

void H323Connection::OnUserInputTone(char, unsigned) {}

std::unique_ptr<H323Channel> H323Connection::CreateLogicalChannel(const AudioCapability& capability,
                                                                 H323Channel::Directions direction, uint8_t sessionID) {
  RTP_Session* session = UseSession(sessionID);
  if (!session) return nullptr;
  return std::make_unique<H323AudioChannel>(*this, capability, direction, sessionID, *session);
}

bool H323Connection::OpenAudioChannel(bool isEncoding, unsigned, H323Codec&) {
  CTRACE(3, "H323	No sound channel for the {} codec of {}", isEncoding ? "encoding" : "decoding", m_callToken);
  return false;
}

RTP_Session* H323Connection::UseSession(uint8_t sessionID) {
  std::lock_guard guard(m_sessionMutex);
  if (auto it = m_rtpSessions.find(sessionID); it != m_rtpSessions.end()) return it->second.get();
  auto local = m_signal.localAddress();
  RTP_Session::Options options;
  options.minJitterDelayMs = m_endpoint.GetMinAudioJitterDelay();
  options.maxJitterDelayMs = m_endpoint.GetMaxAudioJitterDelay();
  options.typeOfService = m_endpoint.GetRtpIpTypeofService();
  options.canonicalName = m_endpoint.GetLocalUserName() + '@' + (local ? local->hostText() : std::string("0.0.0.0"));
  auto session = std::make_unique<RTP_Session>(sessionID, options);
  std::string error;
  if (!session->Open(local ? local->ip : 0, error)) {
    CTRACE(2, "H323	Cannot open RTP session {} of {}: {}", sessionID, m_callToken, error);
    return nullptr;
  }
  session->SetStatisticsNotifier([this](RTP_Session& s) { m_endpoint.OnRTPStatistics(*this, s); });
  return m_rtpSessions.emplace(sessionID, std::move(session)).first->second.get();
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
      work = std::move(m_posted.front());
      m_posted.pop_front();
    }
    work();
  }
}

void H323Connection::AnsweringCall(AnswerCallResponse response) {
  post([this, response] {
    if (m_state != AwaitingLocalAnswer || m_clearRequested) return;
    CTRACE(4, "H323\tAnswering call {}: {}", m_callToken, static_cast<int>(response));
    switch (response) {
      case AnswerCallNow: answerNow(); break;
      case AnswerCallDenied: ClearCall(EndedByAnswerDenied); break;
      case AnswerCallPending: sendAlerting(); break;
    }
  });
}

void H323Connection::SetCallEndReason(CallEndReason reason) {
  int expected = NumCallEndReasons;
  m_callEndReason.compare_exchange_strong(expected, reason);
}

void H323Connection::ClearCall(CallEndReason reason) {
  SetCallEndReason(reason);
  if (m_clearRequested.exchange(true)) return;
  m_shuttingDown = true;
  CTRACE(3, "H323\tClearing call {}: {}", m_callToken, callEndReasonName(GetCallEndReason()));
  m_wake.signal();
}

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
    std::lock_guard guard(m_cleanMutex);
    m_cleanedUp = true;
  }
  m_cleaned.notify_all();
}

bool H323Connection::ForwardCall(const std::string& forwardParty) {
  auto party = PartyAddress::parse(forwardParty);
  if (!party || !party->address || m_clearRequested) {
    CTRACE(2, "H225\tCannot forward call {} to \"{}\"", m_callToken, forwardParty);
    return false;
  }
  // The refusal that usually follows a forward (OnIncomingCall returning false) keeps this reason.
  SetCallEndReason(EndedByCallForwarded);
  if (onSignallingThread())
    sendForward(*party);
  else
    post([this, party = *party] { sendForward(party); });
  return true;
}

void H323Connection::sendForward(const PartyAddress& party) {
  if (!m_signal.isOpen() || m_releaseSent || m_releaseReceived) return;
  H323SignalPDU facility = makePDU(MsgType::Facility);
  AsnValue& body = facility.body();
  body.field("reason").select("callForwarded");
  setIpEndpoint(body.field("alternativeAddress"), toIp(party.address->ip, party.address->port));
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

void H323Connection::SetSignallingReadTimeout(std::chrono::milliseconds timeout) {
  m_readTimeoutMs = timeout.count();
  m_wake.signal();
}

std::chrono::milliseconds H323Connection::GetSignallingReadTimeout() const {
  return std::chrono::milliseconds(m_readTimeoutMs.load());
}

std::optional<std::chrono::system_clock::time_point> H323Connection::GetConnectionStartTime() const {
  std::lock_guard guard(m_partyMutex);
  return m_connectionStartTime;
}

void H323Connection::SetEnforcedDurationLimit(unsigned seconds) {
  m_durationLimitSeconds = seconds;
  post([this, seconds] {
    if (m_state != EstablishedConnection) return;
    if (seconds == 0)
      m_durationDeadline.reset();
    else
      m_durationDeadline = Clock::now() + std::chrono::seconds(seconds);
  });
}

std::chrono::milliseconds H323Connection::GetRoundTripDelay() const {
  return std::chrono::milliseconds(m_roundTripDelayMs.load());
}

// ----- User input.

void H323Connection::SendUserInput(const std::string& value) {
  switch (GetSendUserInputMode()) {
    case SendUserInputAsQ931: SendUserInputIndicationQ931(value); break;
    case SendUserInputAsString: SendUserInputIndicationString(value); break;
    case SendUserInputAsTone:
    case SendUserInputAsInlineRFC2833:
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
    if (!m_h245Active) {
      CTRACE(3, "H245\tNo H.245 for user input on {}, sent as Q.931 keypad", m_callToken);
      SendUserInputIndicationQ931(value);
      return;
    }
    H245Message uii = H245Message::make(H245Message::Kind::UserInputAlphanumeric);
    uii.alphanumeric = value;
    sendH245(uii);
  });
}

void H323Connection::SendUserInputIndicationTone(char tone, unsigned durationMs, unsigned, unsigned) {
  if (kUserInputSignals.find(tone) == std::string_view::npos) {
    CTRACE(2, "H245\tUser input tone '{}' cannot be sent as a signal", tone);
    return;
  }
  post([this, tone, durationMs] {
    if (!m_h245Active) {
      SendUserInputIndicationQ931(std::string(1, tone));
      return;
    }
    H245Message uii = H245Message::make(H245Message::Kind::UserInputSignal);
    uii.signalType = tone;
    uii.signalDuration = std::min(durationMs, 65535u);
    sendH245(uii);
  });
}

void H323Connection::SendUserInputIndicationQ931(const std::string& value) {
  post([this, value] {
    if (!m_signal.isOpen() || m_clearRequested) return;
    H323SignalPDU info = makePDU(MsgType::Information);
    info.q931().setKeypad(value);
    writeSignal(info);
  });
}

// ----- Channels.

H323Channel* H323Connection::GetLogicalChannel(size_t index) const {
  std::lock_guard guard(m_channelMutex);
  return index < m_channels.size() ? m_channels[index].get() : nullptr;
}

size_t H323Connection::GetLogicalChannelCount() const {
  std::lock_guard guard(m_channelMutex);
  return m_channels.size();
}

H323Channel* H323Connection::FindChannel(uint8_t sessionID, bool fromRemote) const {
  std::lock_guard guard(m_channelMutex);
  const auto wanted = fromRemote ? H323Channel::IsReceiver : H323Channel::IsTransmitter;
  for (const auto& channel : m_channels)
    if (channel->GetSessionID() == sessionID && channel->GetDirection() == wanted) return channel.get();
  return nullptr;
}

uint16_t H323Connection::nextChannelNumber() {
  for (;;) {
    m_lastChannelNumber = static_cast<uint16_t>(m_lastChannelNumber % 65535 + 1);
    bool used = false;
    for (const auto& channel : m_channels) used = used || channel->GetNumber() == m_lastChannelNumber;
    for (const auto& channel : m_fastStartProposals) used = used || channel->GetNumber() == m_lastChannelNumber;
    if (!used) return m_lastChannelNumber;
  }
}

bool H323Connection::startChannel(H323Channel& channel) {
  if (channel.Start() && OnStartLogicalChannel(channel)) return true;
  CTRACE(2, "H323\tChannel {} of {} did not start", channel.GetNumber(), m_callToken);
  channel.Close();
  return false;
}

void H323Connection::closeAllChannels() {
  std::vector<std::unique_ptr<H323Channel>> channels;
  {
    std::lock_guard guard(m_channelMutex);
    channels.swap(m_channels);
  }
  for (auto& channel : channels) {
    channel->Close();
    OnClosedLogicalChannel(*channel);
  }
  m_fastStartProposals.clear();
}

void H323Connection::OnSelectLogicalChannels() {
  if (const AudioCapability* capability = m_h245.commonCapability()) OpenLogicalChannel(*capability, 1);
}

bool H323Connection::OpenLogicalChannel(const AudioCapability& capability, uint8_t sessionID) {
  auto channel = CreateLogicalChannel(capability, H323Channel::IsTransmitter, sessionID);
  if (!channel) return false;
  channel->SetNumber(nextChannelNumber());
  H245Message olc = H245Message::make(H245Message::Kind::OpenLogicalChannel);
  olc.channel.number = channel->GetNumber();
  olc.channel.capability = capability;
  olc.channel.sessionID = sessionID;
  olc.channel.mediaControlChannel = channel->GetLocalControlAddress();
  {
    std::lock_guard guard(m_channelMutex);
    m_channels.push_back(std::move(channel));
  }
  sendH245(olc);
  return true;
}

void H323Connection::handleOpenLogicalChannel(const H245Message& msg) {
  const LogicalChannelParameters& p = msg.channel;
  std::unique_ptr<H323Channel> channel;
  if (!p.reverse && !msg.unsupported) channel = CreateLogicalChannel(p.capability, H323Channel::IsReceiver, p.sessionID);
  if (!channel) {
    H245Message reject = H245Message::make(H245Message::Kind::OpenLogicalChannelReject);
    reject.channel.number = p.number;
    sendH245(reject);
    return;
  }
  channel->SetNumber(p.number);
  channel->SetRemoteAddresses(std::nullopt, p.mediaControlChannel);
  H245Message ack = H245Message::make(H245Message::Kind::OpenLogicalChannelAck);
  ack.channel = p;
  ack.channel.mediaChannel = channel->GetLocalMediaAddress();
  ack.channel.mediaControlChannel = channel->GetLocalControlAddress();
  sendH245(ack);
  H323Channel& started = *channel;
  {
    std::lock_guard guard(m_channelMutex);
    m_channels.push_back(std::move(channel));
  }
  startChannel(started);
}

void H323Connection::handleOpenLogicalChannelAck(const H245Message& msg) {
  H323Channel* channel = nullptr;
  {
    std::lock_guard guard(m_channelMutex);
    for (const auto& c : m_channels)
      if (c->GetNumber() == msg.channel.number && c->GetDirection() == H323Channel::IsTransmitter && !c->IsRunning())
        channel = c.get();
  }
  if (!channel) {
    CTRACE(2, "H245\tAck for unknown channel {} on {}", msg.channel.number, m_callToken);
    return;
  }
  if (!channel->SetRemoteAddresses(msg.channel.mediaChannel, msg.channel.mediaControlChannel)) return;
  startChannel(*channel);
}

void H323Connection::handleCloseLogicalChannel(const H245Message& msg) {
  std::unique_ptr<H323Channel> closed;
  {
    std::lock_guard guard(m_channelMutex);
    auto it = std::find_if(m_channels.begin(), m_channels.end(), [&](const auto& c) {
      return c->GetNumber() == msg.channel.number && c->GetDirection() == H323Channel::IsReceiver;
    });
    if (it != m_channels.end()) {
      closed = std::move(*it);
      m_channels.erase(it);
    }
  }
  if (closed) {
    closed->Close();
    OnClosedLogicalChannel(*closed);
  }
  H245Message ack = H245Message::make(H245Message::Kind::CloseLogicalChannelAck);
  ack.channel.number = msg.channel.number;
  sendH245(ack);
}

void H323Connection::offerFastStart(H323SignalPDU& setup) {
  if (m_endpoint.IsFastStartDisabled()) return;
  for (const AudioCapability& capability : m_endpoint.GetAudioCapabilities()) {
    for (auto direction : {H323Channel::IsReceiver, H323Channel::IsTransmitter}) {
      auto channel = CreateLogicalChannel(capability, direction, 1);
      if (!channel) continue;
      channel->SetNumber(nextChannelNumber());
      LogicalChannelParameters proposal;
      proposal.number = channel->GetNumber();
      proposal.reverse = direction == H323Channel::IsReceiver;
      proposal.capability = capability;
      proposal.sessionID = 1;
      if (proposal.reverse) proposal.mediaChannel = channel->GetLocalMediaAddress();
      proposal.mediaControlChannel = channel->GetLocalControlAddress();
      Octets encoded = encodeFastStartChannel(proposal);
      if (encoded.empty()) continue;
      setup.body().field("fastStart").append().setOctets(std::move(encoded));
      m_fastStartProposals.push_back(std::move(channel));
    }
  }
  m_fastStartOffered = hasFastStart(setup);
}

void H323Connection::answerFastStart(const H323SignalPDU& setup, H323SignalPDU& reply) {
  if (!hasFastStart(setup) || m_endpoint.IsFastStartDisabled()) return;
  const auto local = m_endpoint.GetAudioCapabilities();
  bool haveReceive = false;
  bool haveTransmit = false;
  std::vector<Octets> answers;
  for (const Octets& encoded : octetList(bodyField(setup, "fastStart"))) {
    std::string error;
    auto proposal = decodeFastStartChannel(encoded, error);
    if (!proposal) {
      CTRACE(3, "H245\tFast start proposal on {} ignored: {}", m_callToken, error);
      continue;
    }
    const LogicalChannelParameters& p = *proposal;
    bool weReceive = !p.reverse;
    if ((weReceive && haveReceive) || (!weReceive && haveTransmit) || p.sessionID != 1) continue;
    auto supported = std::find_if(local.begin(), local.end(), [&](const AudioCapability& c) { return c.codec == p.capability.codec; });
    if (supported == local.end()) continue;
    AudioCapability capability = p.capability;
    if (!weReceive) capability.framesPerPacket = supported->framesPerPacket;
    auto channel = CreateLogicalChannel(capability, weReceive ? H323Channel::IsReceiver : H323Channel::IsTransmitter, 1);
    if (!channel) continue;
    channel->SetNumber(p.number);
    if (!channel->SetRemoteAddresses(weReceive ? std::nullopt : p.mediaChannel, p.mediaControlChannel)) continue;
    LogicalChannelParameters answer = p;
    answer.mediaChannel = weReceive ? channel->GetLocalMediaAddress() : std::nullopt;
    answer.mediaControlChannel = channel->GetLocalControlAddress();
    Octets encodedAnswer = encodeFastStartChannel(answer);
    if (encodedAnswer.empty()) continue;
    answers.push_back(std::move(encodedAnswer));
    (weReceive ? haveReceive : haveTransmit) = true;
    std::lock_guard guard(m_channelMutex);
    m_channels.push_back(std::move(channel));
  }
  if (answers.empty()) return;
  AsnValue* fastStart = bodyFieldToSet(reply, "fastStart");
  if (!fastStart) return;
  for (Octets& answer : answers) fastStart->append().setOctets(std::move(answer));
  m_fastStartAccepted = true;
}

void H323Connection::acceptFastStartReply(const H323SignalPDU& pdu) {
  const std::vector<Octets> answers = octetList(bodyField(pdu, "fastStart"));
  if (!m_fastStartOffered || m_fastStartAccepted || answers.empty()) return;
  for (const Octets& encoded : answers) {
    std::string error;
    auto answer = decodeFastStartChannel(encoded, error);
    if (!answer) {
      CTRACE(2, "H245\tFast start answer on {} ignored: {}", m_callToken, error);
      continue;
    }
    const LogicalChannelParameters& p = *answer;
    auto it = std::find_if(m_fastStartProposals.begin(), m_fastStartProposals.end(), [&](const auto& c) {
      return c && c->GetNumber() == p.number && (c->GetDirection() == H323Channel::IsReceiver) == p.reverse;
    });
    if (it == m_fastStartProposals.end()) continue;
    if (!(*it)->SetRemoteAddresses(p.reverse ? std::nullopt : p.mediaChannel, p.mediaControlChannel)) continue;
    std::lock_guard guard(m_channelMutex);
    m_channels.push_back(std::move(*it));
    m_fastStartProposals.erase(it);
  }
  m_fastStartProposals.clear();
  m_fastStartAccepted = GetLogicalChannelCount() > 0;
}


// ----- Signalling.

H323SignalPDU H323Connection::makePDU(Q931::MsgType type) const {
  H323SignalPDU pdu = H323SignalPDU::build(type, static_cast<uint16_t>(m_callReference), m_answeringCall);
  if (AsnValue* id = bodyFieldToSet(pdu, "callIdentifier")) setGuid(id->field("guid"), m_callIdentifier);
  if (type == MsgType::Connect || type == MsgType::Facility || type == MsgType::Setup)
    if (AsnValue* conference = bodyFieldToSet(pdu, "conferenceID")) setGuid(*conference, m_conferenceID);
  for (const char* info : {"sourceInfo", "destinationInfo"}) {
    if (pdu.bodyName() == "releaseComplete" || pdu.bodyName() == "facility") break;
    if (AsnValue* endpointType = bodyFieldToSet(pdu, info)) {
      endpointType->field("terminal");
      endpointType->field("mc").setBoolean(m_endpoint.GetTerminalType() == 70);
    }
  }
  return pdu;
}

bool H323Connection::writeSignal(H323SignalPDU& pdu) {
  if (!m_signal.isOpen()) return false;
  if (pdu.hasUserInformation()) {
    pdu.uuPdu().field("h245Tunnelling").setBoolean(m_tunnelling);
    if (m_tunnelling && !m_pendingTunnelled.empty()) {
      AsnValue& control = pdu.uuPdu().field("h245Control");
      for (Octets& encoded : m_pendingTunnelled) control.append().setOctets(std::move(encoded));
      m_pendingTunnelled.clear();
    }
  }
  Octets message;
  std::string error;
  if (!pdu.encode(message, &error)) {
    CTRACE(1, "H225\tCannot encode {} on {}: {}", pdu.q931().typeName(), m_callToken, error);
    return false;
  }
  const Octets packet = tpktFrame(message);
  CTRACE(4, "H225\tSending {} on {}", pdu.q931().typeName(), m_callToken);
  m_endpoint.tapData(m_signal, true, packet);
  if (!m_signal.writeAll(packet)) {
    CTRACE(2, "H225\tWrite of {} failed on {}", pdu.q931().typeName(), m_callToken);
    ClearCall(EndedByTransportFail);
    return false;
  }
  if (isMessage(pdu, MsgType::ReleaseComplete)) m_releaseSent = true;
  return true;
}

void H323Connection::StartOutgoing(const std::string& destinationAlias, const std::string& remoteHost,
                                   uint16_t remotePort) {
  m_answeringCall = false;
  m_callToken = "ip$localhost/" + std::to_string(m_callReference);
  m_remoteHost = remoteHost;
  m_remotePort = remotePort;
  m_tunnelling = !m_endpoint.IsH245TunnelingDisabled();
  std::lock_guard guard(m_partyMutex);
  m_destinationAlias = destinationAlias;
  m_remoteAlias = destinationAlias;
  std::string transport = "ip$" + remoteHost + ':' + std::to_string(remotePort);
  m_remotePartyAddress = destinationAlias.empty() ? transport : destinationAlias + '@' + transport;
  m_remotePartyName = destinationAlias.empty() ? remoteHost : destinationAlias;
}

void H323Connection::StartIncoming(platform::TcpSocket socket, H323SignalPDU setup, TpktReassembler stream) {
  m_answeringCall = true;
  m_signal = std::move(socket);
  m_signal.setNoDelay();
  m_stream = std::move(stream);
  m_setupPDU = std::move(setup);
  auto remote = m_signal.remoteAddress();
  auto local = m_signal.localAddress();
  m_callToken = "ip$" + (remote ? remote->text() : std::string("0.0.0.0:0")) + '/' + std::to_string(m_callReference);
  m_tunnelling = tunnellingFlag(m_setupPDU) && !m_endpoint.IsH245TunnelingDisabled();
  std::lock_guard guard(m_partyMutex);
  if (remote) {
    m_remoteHost = remote->hostText();
    m_remotePort = remote->port;
    m_remoteSignalAddress = transportText(*remote);
  }
  if (local) m_localSignalAddress = transportText(*local);
}

bool H323Connection::connectOutgoing() {
  m_state = AwaitingTransportConnect;
  auto remote = platform::SocketAddress::resolve(m_remoteHost, m_remotePort);
  if (!remote) {
    CTRACE(2, "H225\tCannot resolve \"{}\" for {}", m_remoteHost, m_callToken);
    ClearCall(EndedByUnreachable);
    return false;
  }
  int error = 0;
  platform::TcpSocket socket = platform::TcpSocket::connect(*remote, m_endpoint.GetConnectTimeout(), error, m_wake.fd());
  if (!socket.isOpen()) {
    if (error != ECANCELED) {
      CTRACE(2, "H225\tConnect to {} failed for {}: {}", remote->text(), m_callToken, std::strerror(error));
      ClearCall(error == ETIMEDOUT ? EndedByHostOffline : EndedByConnectFail);
    }
    return false;
  }
  m_signal = std::move(socket);
  m_signal.setNoDelay();
  m_stream = TpktReassembler();
  auto local = m_signal.localAddress();
  std::lock_guard guard(m_partyMutex);
  m_remoteSignalAddress = transportText(*remote);
  if (local) m_localSignalAddress = transportText(*local);
  return true;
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
    if (isDialledDigits(destination)) setup.q931().setCalledPartyNumber(Q931::PartyNumber{destination});
  }
  if (auto remote = m_signal.remoteAddress()) setTransportField(setup, "destCallSignalAddress", remote->ip, remote->port);
  if (auto local = m_signal.localAddress()) setTransportField(setup, "sourceCallSignalAddress", local->ip, local->port);
  body.field("conferenceGoal").select(m_endpoint.OnConferenceInvite(true, *this, setup) ? "invite" : "create");
  offerFastStart(setup);
  if (m_tunnelling && !m_endpoint.IsH245inSetupDisabled()) {
    m_h245Active = true;
    startH245();
  }
  if (!OnSendSignalSetup(setup)) {
    CTRACE(3, "H225\tSetup of {} abandoned by OnSendSignalSetup", m_callToken);
    m_pendingTunnelled.clear();
    ClearCall(EndedByNoAccept);
    return;
  }
  m_setupPDU = setup;
  m_state = AwaitingSignalConnect;
  m_lastReceived = Clock::now();
  m_setupSent = writeSignal(setup);
}

void H323Connection::readCommonFields(const H323SignalPDU& pdu) {
  if (m_answeringCall) return;
  if (m_tunnelling && !tunnellingFlag(pdu) && pdu.hasUserInformation()) {
    CTRACE(4, "H245\tFar end of {} does not tunnel H.245", m_callToken);
    m_tunnelling = false;
    m_h245Active = m_h245Socket.isOpen();
    m_pendingTunnelled.clear();
    if (!m_h245Active) {
      // What went in the Setup was ignored: negotiate again on the separate channel.
      m_h245Started = false;
      m_h245.reset();
    }
  }
  acceptFastStartReply(pdu);
  if (!m_tunnelling && !m_h245Socket.isOpen())
    if (auto address = transportField(pdu, "h245Address")) connectSeparateH245(*address);
  if (auto display = pdu.q931().display(); display && !display->empty()) {
    std::lock_guard guard(m_partyMutex);
    m_remotePartyName = *display;
  }
}

void H323Connection::handleIncomingSetup() {
  const H323SignalPDU& setup = m_setupPDU;
  {
    const auto sources = aliasList(bodyField(setup, "sourceAddress"));
    const auto destinations = aliasList(bodyField(setup, "destinationAddress"));
    std::lock_guard guard(m_partyMutex);
    m_remoteAlias = sources.empty() ? std::string() : sources.front().second;
    m_remotePartyAddress = m_remoteAlias.empty() ? m_remoteSignalAddress : m_remoteAlias + '@' + m_remoteSignalAddress;
    m_remotePartyName = setup.q931().display().value_or("");
    for (const auto& [kind, text] : sources)
      if (m_remotePartyName.empty() && kind == "h323-ID") m_remotePartyName = text;
    if (m_remotePartyName.empty()) m_remotePartyName = m_remoteHost;
    if (auto calling = setup.q931().callingPartyNumber()) m_remotePartyNumber = calling->digits;
    for (const auto& [kind, text] : sources)
      if (m_remotePartyNumber.empty() && kind == "dialledDigits") m_remotePartyNumber = text;
    if (auto called = setup.q931().calledPartyNumber()) m_destinationAlias = called->digits;
    if (m_destinationAlias.empty() && !destinations.empty()) m_destinationAlias = destinations.front().second;
  }
  if (const AsnValue* id = bodyField(setup, "callIdentifier"))
    if (const AsnValue* guid = id->find("guid")) m_callIdentifier = guidOf(*guid).value_or(Guid{});
  if (const AsnValue* conference = bodyField(setup, "conferenceID")) m_conferenceID = guidOf(*conference).value_or(Guid{});
  m_lastReceived = Clock::now();
  m_state = AwaitingLocalAnswer;

  m_alertingPDU = makePDU(MsgType::Alerting);
  m_connectPDU = makePDU(MsgType::Connect);
  if (const std::string name = GetLocalPartyName(); !name.empty()) m_connectPDU.q931().setDisplay(name);

  if (const auto control = tunnelledControl(setup); m_tunnelling && !control.empty()) {
    m_h245Active = true;
    startH245();
    for (const Octets& encoded : control) handleH245(encoded);
  }

  if (!m_endpoint.OnIncomingCall(*this, setup, m_alertingPDU)) {
    CTRACE(3, "H225\tIncoming call {} refused by OnIncomingCall", m_callToken);
    ClearCall(EndedByNoAccept);
    return;
  }
  if (m_clearRequested) return;
  answerFastStart(setup, m_connectPDU);

  H323SignalPDU proceeding = makePDU(MsgType::CallProceeding);
  writeSignal(proceeding);

  const AnswerCallResponse response = OnAnswerCall(GetRemotePartyName(), setup, m_connectPDU);
  if (m_clearRequested || m_state != AwaitingLocalAnswer) return;
  switch (response) {
    case AnswerCallNow: answerNow(); break;
    case AnswerCallDenied: ClearCall(EndedByAnswerDenied); break;
    case AnswerCallPending: sendAlerting(); break;
  }
}

void H323Connection::sendAlerting() {
  if (m_alertingSent) return;
  m_alertingSent = true;
  H323SignalPDU alerting = m_alertingPDU;
  writeSignal(alerting);
}

void H323Connection::answerNow() {
  if (m_state != AwaitingLocalAnswer) return;
  H323SignalPDU connect = m_connectPDU;
  if (!m_tunnelling) {
    listenSeparateH245();
    if (auto address = m_h245Listener.localAddress()) setTransportField(connect, "h245Address", address->ip, address->port);
  } else {
    m_h245Active = true;
    startH245();
  }
  m_state = HasExecutedSignalConnect;
  m_connected = true;
  {
    std::lock_guard guard(m_partyMutex);
    m_connectionStartTime = std::chrono::system_clock::now();
  }
  writeSignal(connect);
  if (m_fastStartAccepted) {
    std::vector<H323Channel*> channels;
    {
      std::lock_guard guard(m_channelMutex);
      for (const auto& c : m_channels) channels.push_back(c.get());
    }
    for (H323Channel* channel : channels) startChannel(*channel);
  }
  afterH245Progress();
}

void H323Connection::handleSignal(const H323SignalPDU& pdu) {
  m_lastReceived = Clock::now();
  CTRACE(4, "H225\tReceived {} on {}", pdu.q931().typeName(), m_callToken);
  if (isMessage(pdu, MsgType::ReleaseComplete)) {
    // The release decides the end reason; an end session tunnelled with it only repeats it.
    handleReleaseComplete(pdu);
    return;
  }
  if (m_tunnelling && pdu.hasUserInformation() && !isMessage(pdu, MsgType::Setup)) {
    const auto control = tunnelledControl(pdu);
    if (!control.empty()) m_h245Active = true;
    for (const Octets& encoded : control) handleH245(encoded);
  }
  switch (pdu.q931().type()) {
    case MsgType::CallProceeding: handleCallProceeding(pdu); break;
    case MsgType::Alerting: handleAlerting(pdu); break;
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

void H323Connection::handleCallProceeding(const H323SignalPDU& pdu) {
  if (m_answeringCall) return;
  readCommonFields(pdu);
  OnReceivedCallProceeding(pdu);
}

void H323Connection::handleAlerting(const H323SignalPDU& pdu) {
  if (m_answeringCall) return;
  readCommonFields(pdu);
  OnReceivedAlerting(pdu);
}

void H323Connection::handleConnect(const H323SignalPDU& pdu) {
  if (m_answeringCall || m_connected) return;
  readCommonFields(pdu);
  m_connected = true;
  m_state = HasExecutedSignalConnect;
  {
    std::lock_guard guard(m_partyMutex);
    m_connectionStartTime = std::chrono::system_clock::now();
  }
  if (!OnReceivedSignalConnect(pdu)) {
    ClearCall(EndedByNoAccept);
    return;
  }
  if (m_fastStartAccepted) {
    std::vector<H323Channel*> channels;
    {
      std::lock_guard guard(m_channelMutex);
      for (const auto& c : m_channels) channels.push_back(c.get());
    }
    for (H323Channel* channel : channels) startChannel(*channel);
  }
  if (m_tunnelling) {
    m_h245Active = true;
    startH245();
  } else if (!transportField(pdu, "h245Address") && !m_h245Socket.isOpen()) {
    // No way to run H.245: the call is up with what fast start gave it.
    m_h245Unavailable = true;
  }
  afterH245Progress();
}

void H323Connection::handleFacility(const H323SignalPDU& pdu) {
  if (!m_answeringCall && m_tunnelling && pdu.hasUserInformation() && !tunnellingFlag(pdu)) readCommonFields(pdu);
  OnReceivedFacility(pdu);
}

void H323Connection::handleReleaseComplete(const H323SignalPDU& pdu) {
  m_releaseReceived = true;
  std::optional<ReleaseCompleteReason> h225Reason;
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
  status.q931().setCause(30);  // response to STATUS ENQUIRY
  // Call state: active, call received, outgoing call proceeding.
  status.q931().set(kCallStateIe, {static_cast<uint8_t>(m_connected ? 10 : (m_answeringCall ? 7 : 3))});
  writeSignal(status);
}

void H323Connection::checkEstablished() {
  if (m_establishedReported || !m_connected || m_clearRequested) return;
  const bool controlReady = m_h245.capabilityExchangeDone() && m_h245.masterSlaveDone();
  if (!m_fastStartAccepted && !controlReady && !m_h245Unavailable) return;
  m_establishedReported = true;
  m_state = EstablishedConnection;
  if (const unsigned limit = m_durationLimitSeconds; limit > 0) m_durationDeadline = Clock::now() + std::chrono::seconds(limit);
  if (m_h245Active) m_nextRoundTrip = Clock::now() + m_endpoint.GetRoundTripDelayRate();
  CTRACE(3, "H323\tCall {} established", m_callToken);
  OnEstablished();
}

// ----- H.245.

void H323Connection::startH245() {
  if (m_h245Started) return;
  m_h245Started = true;
  std::vector<H245Message> out;
  m_h245.start(out);
  for (const H245Message& msg : out) sendH245(msg);
}

void H323Connection::sendH245(const H245Message& msg) {
  if (m_tunnelling) {
    Octets encoded = encodeH245(msg);
    if (encoded.empty()) return;
    CTRACE(4, "H245\tTunnelling {} on {}", msg.kindName(), m_callToken);
    m_pendingTunnelled.push_back(std::move(encoded));
    return;
  }
  if (!m_h245Socket.isOpen()) {
    CTRACE(3, "H245\tNo H.245 channel for {} on {}", msg.kindName(), m_callToken);
    return;
  }
  Octets packet = encodeH245Packet(msg);
  if (packet.empty()) return;
  CTRACE(4, "H245\tSending {} on {}", msg.kindName(), m_callToken);
  m_endpoint.tapData(m_h245Socket, true, packet);
  if (!m_h245Socket.writeAll(packet)) {
    CTRACE(2, "H245\tWrite failed on {}", m_callToken);
    ClearCall(EndedByTransportFail);
  }
}

void H323Connection::flushTunnelled() {
  if (m_pendingTunnelled.empty() || !m_tunnelling || !m_signal.isOpen() || m_clearRequested) return;
  if (!m_answeringCall && m_state < AwaitingSignalConnect) return;  // goes with the Setup
  H323SignalPDU facility = makePDU(MsgType::Facility);
  facility.uuPdu().field("h323-message-body").select("empty");
  writeSignal(facility);
}

void H323Connection::handleH245(const Octets& encoded) {
  std::string error;
  auto msg = decodeH245(encoded, error);
  if (!msg) {
    CTRACE(2, "H245\tMalformed H.245 message on {} dropped: {}", m_callToken, error);
    return;
  }
  handleH245Message(*msg);
}

void H323Connection::handleH245Message(const H245Message& msg) {
  CTRACE(4, "H245\tReceived {} on {}", msg.kindName(), m_callToken);
  using K = H245Message::Kind;
  std::vector<H245Message> out;
  if (m_h245.handle(msg, out)) {
    if (!m_h245Started && (msg.kind == K::TerminalCapabilitySet || msg.kind == K::MasterSlaveDetermination)) startH245();
    for (const H245Message& reply : out) sendH245(reply);
    afterH245Progress();
    return;
  }
  switch (msg.kind) {
    case K::OpenLogicalChannel: handleOpenLogicalChannel(msg); break;
    case K::OpenLogicalChannelAck: handleOpenLogicalChannelAck(msg); break;
    case K::OpenLogicalChannelReject: {
      std::lock_guard guard(m_channelMutex);
      std::erase_if(m_channels, [&](const auto& c) {
        return c->GetNumber() == msg.channel.number && c->GetDirection() == H323Channel::IsTransmitter && !c->IsRunning();
      });
      CTRACE(3, "H245\tChannel {} rejected on {}", msg.channel.number, m_callToken);
      break;
    }
    case K::CloseLogicalChannel: handleCloseLogicalChannel(msg); break;
    case K::CloseLogicalChannelAck: break;
    case K::RoundTripDelayRequest: {
      H245Message reply = H245Message::make(K::RoundTripDelayResponse);
      reply.sequenceNumber = msg.sequenceNumber;
      sendH245(reply);
      break;
    }
    case K::RoundTripDelayResponse:
      if (m_roundTripSent && msg.sequenceNumber == m_roundTripSequence) {
        m_roundTripDelayMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *m_roundTripSent).count();
        m_roundTripSent.reset();
      }
      break;
    case K::UserInputAlphanumeric: OnUserInputString(msg.alphanumeric); break;
    case K::UserInputSignal: OnUserInputTone(msg.signalType, msg.signalDuration); break;
    case K::EndSessionCommand:
      m_endSessionReceived = true;
      ClearCall(EndedByRemoteUser);
      break;
    default: CTRACE(4, "H245\tMessage not handled on {}", m_callToken); break;
  }
}

void H323Connection::afterH245Progress() {
  if (m_h245.failed()) {
    ClearCall(EndedByCapabilityExchange);
    return;
  }
  if (!m_channelsSelected && !m_fastStartAccepted && m_connected && m_h245.capabilityExchangeDone() && m_h245.masterSlaveDone()) {
    m_channelsSelected = true;
    OnSelectLogicalChannels();
  }
  checkEstablished();
}

void H323Connection::listenSeparateH245() {
  if (m_h245Listener.isOpen() || m_h245Socket.isOpen()) return;
  auto local = m_signal.localAddress();
  if (!local) return;
  int error = 0;
  m_h245Listener = platform::TcpListener::listen(platform::SocketAddress{local->ip, 0}, error, 1);
  if (!m_h245Listener.isOpen()) CTRACE(2, "H245\tCannot listen for H.245 on {}: {}", m_callToken, std::strerror(error));
}

void H323Connection::connectSeparateH245(const TransportAddress& address) {
  int error = 0;
  platform::TcpSocket socket =
      platform::TcpSocket::connect(platform::SocketAddress{address.ip, address.port}, m_endpoint.GetConnectTimeout(), error, m_wake.fd());
  if (!socket.isOpen()) {
    CTRACE(2, "H245\tConnect to the H.245 address failed on {}: {}", m_callToken, std::strerror(error));
    return;
  }
  m_h245Socket = std::move(socket);
  m_h245Socket.setNoDelay();
  m_h245Stream = TpktReassembler();
  m_h245Active = true;
  CTRACE(4, "H245\tSeparate H.245 channel up on {}", m_callToken);
  startH245();
}

bool H323Connection::readSeparateH245() {
  std::array<uint8_t, kReadChunk> buffer;
  ptrdiff_t n = m_h245Socket.readSome(buffer);
  if (n <= 0) {
    CTRACE(3, "H245\tH.245 channel of {} closed by the far end", m_callToken);
    m_h245Socket.close();
    m_h245Active = false;
    if (!m_endSessionReceived) ClearCall(EndedByTransportFail);
    return false;
  }
  std::span<const uint8_t> received(buffer.data(), static_cast<size_t>(n));
  m_endpoint.tapData(m_h245Socket, false, received);
  m_h245Stream.feed(received);
  while (auto payload = m_h245Stream.next()) handleH245(*payload);
  if (m_h245Stream.failed()) {
    CTRACE(2, "H245\tH.245 channel of {} carries no TPKT", m_callToken);
    ClearCall(EndedByTransportFail);
    return false;
  }
  return true;
}

void H323Connection::sendRoundTripDelay() {
  if (m_roundTripSent) CTRACE(3, "H245\tNo round-trip delay response on {}", m_callToken);
  H245Message request = H245Message::make(H245Message::Kind::RoundTripDelayRequest);
  request.sequenceNumber = ++m_roundTripSequence;
  m_roundTripSent = Clock::now();
  sendH245(request);
}

// ----- Timers and the thread.

H323Connection::Clock::time_point H323Connection::nextDeadline() const {
  auto deadline = Clock::time_point::max();
  if (!m_connected && m_state >= AwaitingSignalConnect)
    deadline = std::min(deadline, m_lastReceived + std::chrono::milliseconds(m_readTimeoutMs.load()));
  if (m_durationDeadline) deadline = std::min(deadline, *m_durationDeadline);
  if (m_nextRoundTrip) deadline = std::min(deadline, *m_nextRoundTrip);
  return deadline;
}

void H323Connection::runTimers() {
  const auto now = Clock::now();
  if (!m_connected && m_state >= AwaitingSignalConnect && now >= m_lastReceived + std::chrono::milliseconds(m_readTimeoutMs.load())) {
    CTRACE(3, "H225\tNo signalling on {} within {} ms", m_callToken, m_readTimeoutMs.load());
    ClearCall(EndedByNoAnswer);
  }
  if (m_durationDeadline && now >= *m_durationDeadline) {
    m_durationDeadline.reset();
    CTRACE(3, "H323\tDuration limit of {} reached", m_callToken);
    ClearCall(EndedByDurationLimit);
  }
  if (m_nextRoundTrip && now >= *m_nextRoundTrip && !m_clearRequested) {
    sendRoundTripDelay();
    m_nextRoundTrip = now + m_endpoint.GetRoundTripDelayRate();
  }
}

void H323Connection::onClearRequested() {
  const bool signalling = m_signal.isOpen() && (m_answeringCall || m_setupSent);
  m_state = ShuttingDownConnection;
  if (m_h245Active && !m_endSessionSent && !m_releaseReceived) {
    m_endSessionSent = true;
    H245Message end = H245Message::make(H245Message::Kind::EndSessionCommand);
    sendH245(end);
  }
  if (signalling && !m_releaseReceived && !m_releaseSent) {
    H323SignalPDU release = makePDU(MsgType::ReleaseComplete);
    const ReleaseInfo info = releaseInfoFor(GetCallEndReason());
    if (info.cause) release.q931().setCause(*info.cause);
    if (info.reason) release.body().field("reason").selectIndex(static_cast<size_t>(*info.reason));
    writeSignal(release);
  }
  m_pendingTunnelled.clear();
}

void H323Connection::releaseSignalling() {
  m_h245Socket.shutdown();
  m_signal.shutdown();
}

void H323Connection::RunSignalling() {
  m_signallingThread = std::this_thread::get_id();
  {
    std::lock_guard guard(m_lock);
    if (m_answeringCall) {
      handleIncomingSetup();
      flushTunnelled();
    }
  }
  if (!m_answeringCall && !m_clearRequested && connectOutgoing()) {
    std::lock_guard guard(m_lock);
    if (!m_clearRequested) sendSetup();
  }

  std::array<uint8_t, kReadChunk> buffer;
  while (true) {
    {
      std::lock_guard guard(m_lock);
      runPosted();
      if (m_clearRequested) {
        onClearRequested();
        break;
      }
      flushTunnelled();
    }
    std::array<pollfd, 4> fds{};
    size_t count = 0;
    fds[count++] = {m_wake.fd(), POLLIN, 0};
    const size_t signalIndex = m_signal.isOpen() ? count++ : SIZE_MAX;
    if (signalIndex != SIZE_MAX) fds[signalIndex] = {m_signal.fd(), POLLIN, 0};
    const size_t h245Index = m_h245Socket.isOpen() ? count++ : SIZE_MAX;
    if (h245Index != SIZE_MAX) fds[h245Index] = {m_h245Socket.fd(), POLLIN, 0};
    const size_t listenIndex = m_h245Listener.isOpen() ? count++ : SIZE_MAX;
    if (listenIndex != SIZE_MAX) fds[listenIndex] = {m_h245Listener.fd(), POLLIN, 0};

    int timeout = -1;
    if (auto deadline = nextDeadline(); deadline != Clock::time_point::max()) {
      auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      timeout = static_cast<int>(std::clamp<long long>(wait, 0, 60'000));
    }
    int rc = ::poll(fds.data(), count, timeout);
    if (rc < 0 && errno != EINTR) {
      ClearCall(EndedByTransportFail);
      continue;
    }

    std::lock_guard guard(m_lock);
    if (fds[0].revents & POLLIN) m_wake.clear();
    if (signalIndex != SIZE_MAX && fds[signalIndex].revents) {
      ptrdiff_t n = m_signal.readSome(buffer);
      if (n <= 0) {
        CTRACE(3, "H225\tSignalling channel of {} closed by the far end", m_callToken);
        m_signal.close();
        ClearCall(EndedByTransportFail);
      } else {
        std::span<const uint8_t> received(buffer.data(), static_cast<size_t>(n));
        m_endpoint.tapData(m_signal, false, received);
        m_stream.feed(received);
        while (auto payload = m_stream.next()) {
          std::string error;
          H323SignalPDU pdu;
          if (!H323SignalPDU::decode(*payload, pdu, &error)) {
            CTRACE(2, "H225\tMalformed message on {} dropped: {}", m_callToken, error);
            continue;
          }
          handleSignal(pdu);
          if (m_releaseReceived) break;
        }
        if (m_stream.failed()) {
          CTRACE(2, "H225\tSignalling channel of {} carries no TPKT", m_callToken);
          ClearCall(EndedByTransportFail);
        }
      }
    }
    if (h245Index != SIZE_MAX && fds[h245Index].revents && m_h245Socket.isOpen()) readSeparateH245();
    if (listenIndex != SIZE_MAX && (fds[listenIndex].revents & POLLIN)) {
      platform::TcpSocket socket = m_h245Listener.accept();
      if (socket.isOpen()) {
        m_h245Listener.close();
        m_h245Socket = std::move(socket);
        m_h245Socket.setNoDelay();
        m_h245Stream = TpktReassembler();
        m_h245Active = true;
        CTRACE(4, "H245\tSeparate H.245 channel accepted on {}", m_callToken);
        startH245();
      }
    }
    runTimers();
    flushTunnelled();
  }
  releaseSignalling();
}

}  // namespace h323
