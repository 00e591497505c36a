/*
 * Negotiates audio channels inside the call signalling messages, for either side of a call. A
 * caller runs offer() on its Setup, which keeps a channel object for each proposal sent, and then
 * acceptAnswers() on the replies, which moves the paired channels into the connection's channel
 * table and drops the others. A callee runs answer() once, which creates channels from the Setup's
 * proposals and writes its choices into the reply. acceptAnswers() does nothing unless offer() has
 * stored a proposal, and ignores further replies once a channel has been accepted.
 */
#include "h323stack/fast_start.h"

#include "h323stack/h245_codec.h"
#include "h323stack/h323_connection.h"
#include "h323stack/h323_endpoint.h"
#include "platform/trace.h"

#include <algorithm>

namespace h323 {

namespace {

// Checks the body's type before looking for the field, so a message whose type has no fastStart
// gives null just like one that left the list out.
const AsnValue* fastStartList(const SignalPdu& pdu) {
  const AsnValue* body = pdu.body(pdu.bodyName());
  if (!body || body->type()->kind != AsnKind::Sequence || body->type()->indexOf("fastStart") < 0) return nullptr;
  return body->find("fastStart");
}

/// The decoded OpenLogicalChannel elements of a message's fastStart list; malformed ones are traced and left out.
std::vector<LogicalChannelParameters> decodedList(const SignalPdu& pdu, const std::string& token) {
  std::vector<LogicalChannelParameters> channels;
  const AsnValue* list = fastStartList(pdu);
  if (!list) return channels;
  for (const AsnValue& element : list->elements()) {
    std::string error;
    if (auto channel = decodeFastStartChannel(element.octets(), error))
      channels.push_back(*channel);
    else
      CTRACE(3, "H245\tFast start element on {} ignored: {}", token, error);
  }
  return channels;
}

}  // namespace

void FastStart::offer(SignalPdu& setup) {
  // Leaves m_offered false, so acceptAnswers() will ignore whatever a reply contains.
  if (m_connection.GetEndPoint().IsFastStartDisabled()) return;
  for (const AudioCapability& capability : m_connection.GetEndPoint().GetAudioCapabilities()) {
    for (auto direction : {H323Channel::IsReceiver, H323Channel::IsTransmitter}) {
      auto channel = m_connection.CreateLogicalChannel(capability, direction, kAudioSession);
      if (!channel) continue;
      channel->SetNumber(m_connection.m_channels.allocateNumber());
      LogicalChannelParameters proposal;
      proposal.number = channel->GetNumber();
      proposal.reverse = direction == H323Channel::IsReceiver;
      proposal.capability = capability;
      proposal.sessionID = kAudioSession;
      // Only a channel we receive on has a media address to announce; for one we transmit on, the
      // callee's answer says where to send. The control address goes into both.
      if (proposal.reverse) proposal.mediaChannel = channel->GetLocalMediaAddress();
      proposal.mediaControlChannel = channel->GetLocalControlAddress();
      Octets encoded = encodeFastStartChannel(proposal);
      // A proposal that cannot be encoded is dropped before it reaches either list, so m_proposals
      // holds just the channels that were really put into the Setup.
      if (encoded.empty()) continue;
      setup.body().field("fastStart").append().setOctets(std::move(encoded));
      m_proposals.push_back(std::move(channel));
    }
  }
  m_offered = !m_proposals.empty();
}

void FastStart::acceptAnswers(const SignalPdu& reply) {
  // A reply without the list leaves the proposals waiting for a later message. Once a list is
  // present it is final: the proposals are cleared below even when nothing paired.
  if (!m_offered || m_accepted || !fastStartList(reply)) return;
  bool haveReceive = false;
  bool haveTransmit = false;
  for (const LogicalChannelParameters& answer : decodedList(reply, m_connection.GetCallToken())) {
    // A reverse answer is our receive proposal accepted; a forward one is our transmit proposal.
    const auto direction = answer.reverse ? H323Channel::IsReceiver : H323Channel::IsTransmitter;
    // Refers to the flag of this answer's direction. It is set only at the end of the loop body,
    // so an answer that fails does not stop a later one for the same direction.
    bool& paired = answer.reverse ? haveReceive : haveTransmit;
    if (paired) continue;
    // The packet size is not compared, because the callee may answer with a smaller one.
    auto matches = [&](const auto& c) {
      return c->GetDirection() == direction && c->GetSessionID() == answer.sessionID &&
             c->GetCapability().codec == answer.capability.codec;
    };
    // An equal channel number wins; without one the first proposal that otherwise fits is taken.
    // If receive proposals were numbered 1 for A-law and 3 for mu-law, a reverse mu-law answer
    // numbered 7 takes proposal 3, which is then renumbered 7.
    auto it = std::find_if(m_proposals.begin(), m_proposals.end(), [&](const auto& c) {
      return matches(c) && c->GetNumber() == answer.number;
    });
    if (it == m_proposals.end()) it = std::find_if(m_proposals.begin(), m_proposals.end(), matches);
    if (it == m_proposals.end()) {
      CTRACE(3, "H245\tFast start answer {} on {} matches no proposal", answer.number, m_connection.GetCallToken());
      continue;
    }
    if (!(*it)->SetRemoteAddresses(answer.reverse ? std::nullopt : answer.mediaChannel, answer.mediaControlChannel))
      continue;
    (*it)->SetNumber(answer.number);
    m_connection.m_channels.addFastStart(std::move(*it));
    // The entry is a null pointer after the move and must go at once, since the next search
    // dereferences each element.
    m_proposals.erase(it);
    paired = true;
  }
  m_proposals.clear();
  m_accepted = haveReceive || haveTransmit;
}

// Collects answers and channels in local lists and touches the reply and the channel table only
// after every check has passed. On false, the channels created here are destroyed with their list.
bool FastStart::answer(const SignalPdu& setup, SignalPdu& reply) {
  if (m_connection.GetEndPoint().IsFastStartDisabled()) return false;
  const auto local = m_connection.GetEndPoint().GetAudioCapabilities();
  bool haveReceive = false;
  bool haveTransmit = false;
  std::vector<Octets> answers;
  std::vector<std::unique_ptr<H323Channel>> channels;
  for (const LogicalChannelParameters& p : decodedList(setup, m_connection.GetCallToken())) {
    // A forward proposal is the caller transmitting: we receive on it.
    const bool weReceive = !p.reverse;
    bool& answered = weReceive ? haveReceive : haveTransmit;
    // The first usable proposal in each direction wins, so the order of the caller's list decides
    // the codec.
    if (answered || p.sessionID != kAudioSession) continue;
    auto supported = std::find_if(local.begin(), local.end(), [&](const AudioCapability& c) { return c.codec == p.capability.codec; });
    if (supported == local.end()) continue;
    // Receiving keeps the caller's packet size. For sending, 30 frames here against 20 at the
    // caller gives 20, and a proposed 0 is raised to 1.
    AudioCapability capability = p.capability;
    // What we send: our own packet size, but never more frames than the caller said it can receive.
    if (!weReceive) capability.framesPerPacket = std::max(1u, std::min(supported->framesPerPacket, p.capability.framesPerPacket));
    auto channel = m_connection.CreateLogicalChannel(capability, weReceive ? H323Channel::IsReceiver : H323Channel::IsTransmitter,
                                                     kAudioSession);
    if (!channel) continue;
    channel->SetNumber(p.number);
    if (!channel->SetRemoteAddresses(weReceive ? std::nullopt : p.mediaChannel, p.mediaControlChannel)) continue;
    // Inside the loop this name hides the reply parameter. The copy keeps the caller's number and
    // direction, so a reverse answer still means the caller receives; the caller's addresses are
    // replaced by ours.
    LogicalChannelParameters reply = p;
    reply.capability = capability;
    reply.mediaChannel = weReceive ? channel->GetLocalMediaAddress() : std::nullopt;
    reply.mediaControlChannel = channel->GetLocalControlAddress();
    Octets encoded = encodeFastStartChannel(reply);
    if (encoded.empty()) continue;
    answers.push_back(std::move(encoded));
    channels.push_back(std::move(channel));
    answered = true;
  }
  AsnValue* body = reply.bodyName().empty() ? nullptr : &reply.body();
  if (answers.empty() || !body || body->type()->indexOf("fastStart") < 0) return false;
  AsnValue& list = body->field("fastStart");
  for (Octets& encoded : answers) list.append().setOctets(std::move(encoded));
  for (auto& channel : channels) m_connection.m_channels.addFastStart(std::move(channel));
  m_accepted = true;
  return true;
}

}  // namespace h323
