/*
 * Opens and closes the media channels of one call through H.245 and keeps each in m_entries with a
 * state and an optional answer deadline. A transmitter waits in AwaitingAck after open, runs once
 * onOpenAck starts it, and stays in Closing until onCloseAck or expireTimers releases it. A
 * receiver is acknowledged and started within onOpen and leaves through onClose. m_mutex guards
 * the entries; starting, closing and sending happen after it is released, since start takes it
 * again in setState.
 */
#include "h323stack/logical_channels.h"

#include "h323stack/h323_connection.h"
#include "h323stack/h323_endpoint.h"
#include "platform/trace.h"

#include <algorithm>
#include <system_error>

namespace h323 {

// The list keeps ownership, so the pointer is good only while the entry exists. Null is returned
// past the end, which can happen when the list shrinks after a call to count.
H323Channel* LogicalChannels::at(size_t index) const {
  std::lock_guard guard(m_mutex);
  return index < m_entries.size() ? m_entries[index].channel.get() : nullptr;
}

size_t LogicalChannels::count() const {
  std::lock_guard guard(m_mutex);
  return m_entries.size();
}

H323Channel* LogicalChannels::find(uint8_t sessionID, bool fromRemote) const {
  std::lock_guard guard(m_mutex);
  const auto wanted = fromRemote ? H323Channel::IsReceiver : H323Channel::IsTransmitter;
  for (const Entry& e : m_entries)
    if (e.channel->GetSessionID() == sessionID && e.channel->GetDirection() == wanted) return e.channel.get();
  return nullptr;
}

bool LogicalChannels::hasReceiver() const {
  std::lock_guard guard(m_mutex);
  return std::any_of(m_entries.begin(), m_entries.end(),
                     [](const Entry& e) { return e.channel->GetDirection() == H323Channel::IsReceiver; });
}

// Each side numbers its own channels, so number 1 can be both a receiver and a transmitter, and
// the direction is needed to tell them apart. Matching the state as well makes a repeated or late
// answer find nothing.
H323Channel* LogicalChannels::findEntry(uint16_t number, H323Channel::Directions direction, State state) const {
  std::lock_guard guard(m_mutex);
  for (const Entry& e : m_entries)
    if (e.channel->GetNumber() == number && e.channel->GetDirection() == direction && e.state == state)
      return e.channel.get();
  return nullptr;
}

void LogicalChannels::setState(const H323Channel& channel, State state) {
  std::lock_guard guard(m_mutex);
  for (Entry& e : m_entries)
    if (e.channel.get() == &channel) e.state = state;
}

uint16_t LogicalChannels::allocateNumber() {
  for (;;) {
    // The number runs from 1 to 65535: 65535 % 65535 + 1 gives 1. It skips 0, which H.245 keeps
    // for the control channel itself.
    m_lastNumber = static_cast<uint16_t>(m_lastNumber % 65535 + 1);
    if (m_usedNumbers.insert(m_lastNumber).second) return m_lastNumber;
  }
}

bool LogicalChannels::start(H323Channel& channel) {
  try {
    // The connection is asked only after the channel itself has started, so its refusal must also
    // stop a running channel; the Close below does that.
    if (channel.Start() && m_connection.OnStartLogicalChannel(channel)) {
      setState(channel, State::Open);
      return true;
    }
    CTRACE(2, "H323\tChannel {} of {} did not start", channel.GetNumber(), m_connection.GetCallToken());
  } catch (const std::system_error& e) {
    // Out of threads: a call whose media cannot run is not kept.
    CTRACE(1, "H323\tNo thread for channel {} of {}: {}", channel.GetNumber(), m_connection.GetCallToken(), e.what());
    m_connection.ClearCall(EndedByLocalCongestion);
  }
  channel.Close();
  return false;
}

void LogicalChannels::addFastStart(std::unique_ptr<H323Channel> channel) {
  std::lock_guard guard(m_mutex);
  // A fast-start channel brings its own number. Recording it makes allocateNumber pass over it:
  // with 1 taken here, the next channel gets 2.
  m_usedNumbers.insert(channel->GetNumber());
  // Without a deadline, a proposal is not subject to expireTimers.
  m_entries.push_back({std::move(channel), State::FastStartProposed, std::nullopt});
}

void LogicalChannels::startFastStart() {
  std::vector<H323Channel*> proposed;
  {
    std::lock_guard guard(m_mutex);
    for (const Entry& e : m_entries)
      if (e.state == State::FastStartProposed) proposed.push_back(e.channel.get());
  }
  for (H323Channel* channel : proposed) start(*channel);
}

// True means that the request was sent, not that media flows; the transmitter starts when
// onOpenAck brings the far end's media address.
bool LogicalChannels::open(const AudioCapability& capability, uint8_t sessionID) {
  auto channel = m_connection.CreateLogicalChannel(capability, H323Channel::IsTransmitter, sessionID);
  if (!channel) return false;
  channel->SetNumber(allocateNumber());
  H245Message olc = H245Message::make(H245Message::Kind::OpenLogicalChannel);
  olc.channel.number = channel->GetNumber();
  olc.channel.capability = capability;
  olc.channel.sessionID = sessionID;
  olc.channel.mediaControlChannel = channel->GetLocalControlAddress();
  {
    std::lock_guard guard(m_mutex);
    // The entry is stored before the request goes out, so that even an immediate answer finds it.
    m_entries.push_back({std::move(channel), State::AwaitingAck, answerDeadline()});
  }
  m_connection.m_h245.send(olc);
  return true;
}

void LogicalChannels::onOpen(const H245Message& request) {
  const LogicalChannelParameters& p = request.channel;
  using Cause = H245Message::RejectCause;
  std::optional<Cause> refusal;
  // Only the codec is compared, so a request may differ in other capability fields. With no local
  // capabilities none_of is true and the request is refused.
  const auto& local = m_connection.m_h245.control().localCapabilities();
  if (p.reverse)
    refusal = Cause::UnsuitableReverseParameters;  // only unidirectional audio
  else if (request.unsupported || std::none_of(local.begin(), local.end(), [&](const AudioCapability& c) {
             return c.codec == p.capability.codec;
           }))
    refusal = Cause::DataTypeNotSupported;
  std::unique_ptr<H323Channel> channel;
  // One received stream per call, whatever session the far end names: a peer cannot make a call take
  // further threads and sockets by opening channel after channel.
  if (!refusal && hasReceiver()) refusal = Cause::Unspecified;
  if (!refusal) {
    // The channel is created for kAudioSession, not for the session number in the request.
    channel = m_connection.CreateLogicalChannel(p.capability, H323Channel::IsReceiver, kAudioSession);
    if (!channel) refusal = Cause::Unspecified;
  }
  if (refusal) {
    CTRACE(3, "H245\tOpenLogicalChannel {} refused on {}", p.number, m_connection.GetCallToken());
    H245Message reject = H245Message::make(H245Message::Kind::OpenLogicalChannelReject);
    reject.channel.number = p.number;
    reject.rejectCause = *refusal;
    m_connection.m_h245.send(reject);
    return;
  }
  // The far end chose this number, so it is taken as it is and not drawn from allocateNumber.
  channel->SetNumber(p.number);
  channel->SetRemoteAddresses(std::nullopt, p.mediaControlChannel);
  H245Message ack = H245Message::make(H245Message::Kind::OpenLogicalChannelAck);
  // Copying the request echoes its number and parameters; the two addresses are then replaced by
  // ours, where the far end is to send.
  ack.channel = p;
  ack.channel.mediaChannel = channel->GetLocalMediaAddress();
  ack.channel.mediaControlChannel = channel->GetLocalControlAddress();
  m_connection.m_h245.send(ack);
  // The reference is taken before the move and stays good, because moving the unique_ptr does not
  // move the channel.
  H323Channel& started = *channel;
  {
    std::lock_guard guard(m_mutex);
    // No answer to our acknowledgement is expected, hence no deadline; a successful start changes
    // the state to Open.
    m_entries.push_back({std::move(channel), State::AwaitingAck, std::nullopt});
  }
  start(started);
}

void LogicalChannels::onOpenAck(const H245Message& ack) {
  H323Channel* channel = findEntry(ack.channel.number, H323Channel::IsTransmitter, State::AwaitingAck);
  if (!channel) {
    CTRACE(2, "H245\tAck for unknown channel {} on {}", ack.channel.number, m_connection.GetCallToken());
    return;
  }
  // When the addresses are not accepted, the entry keeps its state and deadline, so expireTimers
  // later withdraws the channel and ends the call.
  if (!channel->SetRemoteAddresses(ack.channel.mediaChannel, ack.channel.mediaControlChannel)) return;
  start(*channel);
}

void LogicalChannels::onOpenReject(const H245Message& reject) {
  CTRACE(3, "H245\tChannel {} rejected on {}", reject.channel.number, m_connection.GetCallToken());
  std::lock_guard guard(m_mutex);
  // A channel still waiting for its answer carries no media yet, so it is dropped without Close or
  // OnClosedLogicalChannel. A reject for an open channel matches nothing.
  std::erase_if(m_entries, [&](const Entry& e) {
    return e.channel->GetNumber() == reject.channel.number && e.channel->GetDirection() == H323Channel::IsTransmitter &&
           e.state == State::AwaitingAck;
  });
}

void LogicalChannels::release(uint16_t number, H323Channel::Directions direction) {
  std::unique_ptr<H323Channel> closed;
  {
    std::lock_guard guard(m_mutex);
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
      return e.channel->GetNumber() == number && e.channel->GetDirection() == direction;
    });
    if (it == m_entries.end()) return;
    // Taking the entry out under the lock means that of two simultaneous releases only one closes
    // the channel. It lives in `closed` until the connection has been told.
    closed = std::move(it->channel);
    m_entries.erase(it);
  }
  closed->Close();
  m_connection.OnClosedLogicalChannel(*closed);
}

void LogicalChannels::onClose(const H245Message& request) {
  // The number is the far end's, so a transmitter of ours with the same number is left alone. The
  // acknowledgement goes out even when no receiver matched.
  release(request.channel.number, H323Channel::IsReceiver);
  H245Message ack = H245Message::make(H245Message::Kind::CloseLogicalChannelAck);
  ack.channel.number = request.channel.number;
  m_connection.m_h245.send(ack);
}

void LogicalChannels::onCloseAck(const H245Message& ack) {
  // Only a closing that we asked for counts; an acknowledgement for an open channel, or one after
  // the time-out, changes nothing.
  if (findEntry(ack.channel.number, H323Channel::IsTransmitter, State::Closing))
    release(ack.channel.number, H323Channel::IsTransmitter);
}

void LogicalChannels::closeTransmitters() {
  std::vector<uint16_t> numbers;
  {
    std::lock_guard guard(m_mutex);
    for (Entry& e : m_entries) {
      // Channels already closing are skipped, so a second call neither repeats the request nor
      // extends the deadline. One still awaiting its ack becomes Closing too, and a late ack then
      // no longer starts it.
      if (e.channel->GetDirection() != H323Channel::IsTransmitter || e.state == State::Closing) continue;
      e.state = State::Closing;
      e.deadline = answerDeadline();
      numbers.push_back(e.channel->GetNumber());
    }
  }
  for (uint16_t number : numbers) {
    H245Message close = H245Message::make(H245Message::Kind::CloseLogicalChannel);
    close.channel.number = number;
    m_connection.m_h245.send(close);
  }
}

void LogicalChannels::closeAll() {
  std::vector<Entry> entries;
  {
    std::lock_guard guard(m_mutex);
    // The list is emptied first, so callbacks made during the closing find no channels. The far
    // end is sent no H.245 message here.
    entries.swap(m_entries);
  }
  for (Entry& e : entries) {
    e.channel->Close();
    m_connection.OnClosedLogicalChannel(*e.channel);
  }
}

std::chrono::steady_clock::time_point LogicalChannels::answerDeadline() const {
  // The deadline uses the dispatcher's clock, so the `now` given to expireTimers has to come from
  // the same clock.
  return m_connection.m_h450.Now() + m_connection.GetEndPoint().GetLogicalChannelTimeout();
}

std::chrono::steady_clock::time_point LogicalChannels::nextDeadline() const {
  auto earliest = std::chrono::steady_clock::time_point::max();
  std::lock_guard guard(m_mutex);
  // A channel keeps its old deadline after it opens. The state check leaves that out, or the
  // waiting thread would wake for nothing.
  for (const Entry& e : m_entries)
    if (e.deadline && (e.state == State::AwaitingAck || e.state == State::Closing) && *e.deadline < earliest)
      earliest = *e.deadline;
  return earliest;
}

void LogicalChannels::expireTimers(std::chrono::steady_clock::time_point now) {
  std::vector<uint16_t> unopened;
  std::vector<uint16_t> unclosed;
  {
    std::lock_guard guard(m_mutex);
    for (Entry& e : m_entries) {
      if (!e.deadline || *e.deadline > now || e.channel->GetDirection() != H323Channel::IsTransmitter) continue;
      // Clearing the deadline makes each time-out count once. For a channel that has opened
      // meanwhile this is all that happens, as neither list takes it.
      e.deadline.reset();
      if (e.state == State::AwaitingAck) unopened.push_back(e.channel->GetNumber());
      if (e.state == State::Closing) unclosed.push_back(e.channel->GetNumber());
    }
    std::erase_if(m_entries, [&](const Entry& e) {
      return e.state == State::AwaitingAck && e.channel->GetDirection() == H323Channel::IsTransmitter &&
             std::find(unopened.begin(), unopened.end(), e.channel->GetNumber()) != unopened.end();
    });
  }
  // The request is withdrawn with a close, in case the far end did open the channel without its
  // answer arriving.
  for (uint16_t number : unopened) {
    CTRACE(2, "H245\tNo answer to the opening of channel {} on {}; withdrawn", number, m_connection.GetCallToken());
    H245Message close = H245Message::make(H245Message::Kind::CloseLogicalChannel);
    close.channel.number = number;
    m_connection.m_h245.send(close);
  }
  // A far end that leaves our opening unanswered gives the call no media and answers nothing else either:
  // the call ends rather than staying up without sound.
  if (!unopened.empty()) m_connection.ClearCall(EndedByCapabilityExchange);
  // A missing close acknowledgement does not end the call; the channel is released as if it had
  // come. If ClearCall has already emptied the list, release finds nothing and returns.
  for (uint16_t number : unclosed) {
    CTRACE(3, "H245\tNo answer to the closing of channel {} on {}; closed", number, m_connection.GetCallToken());
    release(number, H323Channel::IsTransmitter);
  }
}

}  // namespace h323
