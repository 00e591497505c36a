/*
 * Carries one call's H.245 between the wire, the negotiation logic and the logical channels.
 * Outgoing messages pass through send(), which queues them for the tunnel or writes them to the
 * separate TCP channel; incoming ones are decoded in receive() and dispatched in handle(). The
 * separate channel begins with listen() or connect(), advances through onReady() and is ready once
 * channelUp() has run. Procedure timers limit how long the far end may take, and a time-out or
 * channel failure clears the call through the connection.
 */
#include "h323stack/h245_session.h"

#include "h323stack/h245_codec.h"
#include "h323stack/h323_connection.h"
#include "h323stack/h323_endpoint.h"
#include "platform/contained_work.h"
#include "platform/trace.h"

#include <poll.h>

#include <array>
#include <cstring>

namespace h323 {

namespace {
// The size of one read, not a limit on a message: the reassembler joins packets that span several
// reads.
constexpr size_t kReadChunk = 4096;
}

void H245Session::activateTunnel() {
  m_active = true;
  // H.245 has been found, so the wait for it ends here; start() does nothing if the negotiation is
  // already under way.
  cancel(Timer::Establish);
  start();
}

void H245Session::peerDoesNotTunnel() {
  CTRACE(4, "H245\tFar end of {} does not tunnel H.245", m_connection.GetCallToken());
  m_tunnelling = false;
  // Messages still queued for the tunnel have no reader now.
  m_tunnelled.clear();
  m_active = m_channel == Channel::Open;
  // What went in the Setup was ignored: negotiate again on the separate channel.
  if (!m_active) {
    // Without the reset, start() would see the negotiation as started and send nothing when the
    // separate channel comes up.
    m_control.reset();
    // These timers waited for answers to the discarded messages. followNegotiation() arms them
    // anew after the next start().
    cancel(Timer::CapabilityExchange);
    cancel(Timer::MasterSlave);
  }
}

void H245Session::start() {
  if (m_control.started()) return;
  std::vector<H245Message> out;
  m_control.start(out);
  for (const H245Message& message : out) send(message);
  followNegotiation(out);
}

void H245Session::send(const H245Message& message) {
  // The tunnel takes precedence even when a separate channel is open. Messages wait in m_tunnelled
  // in sending order.
  if (m_tunnelling) {
    Octets encoded = encodeH245(message);
    if (encoded.empty()) return;
    CTRACE(4, "H245\tTunnelling {} on {}", message.kindName(), m_connection.GetCallToken());
    m_tunnelled.push_back(std::move(encoded));
    return;
  }
  if (m_channel != Channel::Open) {
    CTRACE(3, "H245\tNo H.245 channel for {} on {}", message.kindName(), m_connection.GetCallToken());
    return;
  }
  Octets packet = encodeH245Packet(message);
  if (packet.empty()) return;
  CTRACE(4, "H245\tSending {} on {}", message.kindName(), m_connection.GetCallToken());
  // The tap sees the packet before the write, so a packet whose write fails is tapped as well.
  m_connection.GetEndPoint().tapData(m_socket, true, packet);
  if (!m_socket.writeAll(packet)) fail("write failed");
}

void H245Session::receive(const Octets& encoded) {
  std::string error;
  auto message = decodeH245(encoded, error);
  // A message that cannot be decoded costs only itself; the call and its negotiation go on.
  if (!message) {
    CTRACE(2, "H245\tMalformed H.245 message on {} dropped: {}", m_connection.GetCallToken(), error);
    return;
  }
  platform::runContained(m_connection.GetCallToken(), "A received H.245 message", [&] { handle(*message); });
}

void H245Session::handle(const H245Message& message) {
  const std::string& token = m_connection.GetCallToken();
  CTRACE(4, "H245\tReceived {} on {}", message.kindName(), token);
  using K = H245Message::Kind;
  std::vector<H245Message> out;
  // The negotiation logic sees each message first, and what it declines goes on to the switch
  // below.
  if (m_control.handle(message, out)) {
    // The far end may speak first. Our own opening then goes out ahead of the replies, and because
    // the control has already taken in the message, a determination it accepted keeps start() from
    // adding ours.
    if (message.kind == K::TerminalCapabilitySet || message.kind == K::MasterSlaveDetermination) start();
    for (const H245Message& reply : out) send(reply);
    // Needed even when there are no replies: a capability Ack produces none, yet it must stop its
    // timer.
    followNegotiation(out);
    m_connection.afterH245Progress();
    return;
  }
  LogicalChannels& channels = m_connection.m_channels;
  switch (message.kind) {
    case K::OpenLogicalChannel: channels.onOpen(message); break;
    case K::OpenLogicalChannelAck: channels.onOpenAck(message); break;
    case K::OpenLogicalChannelReject: channels.onOpenReject(message); break;
    case K::CloseLogicalChannel: channels.onClose(message); break;
    case K::CloseLogicalChannelAck: channels.onCloseAck(message); break;
    case K::RoundTripDelayRequest: {
      H245Message reply = H245Message::make(K::RoundTripDelayResponse);
      // The far end matches the response to its request by this number.
      reply.sequenceNumber = message.sequenceNumber;
      send(reply);
      break;
    }
    case K::RoundTripDelayResponse:
      // Only the answer to the latest request is measured; a late one to an earlier request has
      // another number and is ignored.
      if (m_roundTripSent && message.sequenceNumber == m_roundTripSequence) {
        m_roundTripDelayMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *m_roundTripSent).count();
        m_roundTripSent.reset();
      }
      break;
    case K::UserInputAlphanumeric: m_connection.OnUserInputString(message.alphanumeric); break;
    case K::UserInputSignal: m_connection.OnUserInputTone(message.signalType, message.signalDuration); break;
    case K::EndSessionCommand:
      // Set before the call is cleared, so that readChannel() takes the far end's closing of the
      // channel as expected.
      m_endSessionReceived = true;
      m_connection.ClearCall(EndedByRemoteUser);
      break;
    case K::Other: answerNotUnderstood(message); break;
    default: CTRACE(4, "H245\tMessage not handled on {}", token); break;
  }
}

void H245Session::answerNotUnderstood(const H245Message& message) {
  if (message.otherCategory != 0) {  // only requests expect an answer
    CTRACE(4, "H245\tMessage not handled on {}", m_connection.GetCallToken());
    return;
  }
  CTRACE(3, "H245\tRequest not understood on {}", m_connection.GetCallToken());
  H245Message reply = H245Message::make(H245Message::Kind::FunctionNotUnderstood);
  // Handing back the request as it was encoded shows the far end which one was not understood.
  reply.encoded = message.encoded;
  send(reply);
}

std::optional<TransportAddress> H245Session::listen(uint32_t localIp) {
  // Only a session without a channel may listen, so a listener or connection in progress is not
  // replaced.
  if (m_channel != Channel::None) return std::nullopt;
  int error = 0;
  // Port 0 lets the system pick a free port, which is read back below for announcing to the far
  // end.
  m_listener = platform::TcpListener::listen(platform::SocketAddress{localIp, 0}, error, 1);
  if (!m_listener.isOpen()) {
    CTRACE(2, "H245\tCannot listen for H.245 on {}: {}", m_connection.GetCallToken(), std::strerror(error));
    return std::nullopt;
  }
  m_channel = Channel::Listening;
  auto address = m_listener.localAddress();
  return TransportAddress{address->ip, address->port};
}

void H245Session::connect(const TransportAddress& address) {
  if (m_channel == Channel::Open || m_channel == Channel::Connecting) return;
  // Connecting out replaces waiting for the far end to connect to us.
  m_listener.close();
  int error = 0;
  // From the signalling channel's own address: a far end that checks where H.245 comes from finds the call.
  const auto local = m_connection.m_signal.localAddress();
  m_socket = platform::TcpSocket::startConnectFrom(local ? local->ip : 0, platform::SocketAddress{address.ip, address.port}, error);
  if (!m_socket.isOpen()) {
    CTRACE(2, "H245\tConnect to the H.245 address failed on {}: {}", m_connection.GetCallToken(), std::strerror(error));
    m_connection.ClearCall(EndedByTransportFail);
    return;
  }
  m_channel = Channel::Connecting;
  // The connect is still in progress here. The timer is cancelled by channelUp() or a failed
  // finishConnect(); otherwise onConnectTimeout() gives up.
  m_connection.m_timers.arm(ConnectionTimer::H245Connect, m_connection.GetEndPoint().GetConnectTimeout());
}

// poll() skips a negative descriptor. Once reading has ended the socket must leave the poll set,
// since a closed stream stays readable and would wake the loop again and again.
int H245Session::pollFd() const {
  switch (m_channel) {
    case Channel::Listening: return m_listener.fd();
    case Channel::Connecting:
    case Channel::Open: return m_readEnded ? -1 : m_socket.fd();
    case Channel::None: return -1;
  }
  return -1;
}

// A socket that is connecting turns writable when the attempt has ended, whether it succeeded or
// not.
short H245Session::pollEvents() const { return m_channel == Channel::Connecting ? POLLOUT : POLLIN; }

void H245Session::onReady(short revents) {
  switch (m_channel) {
    case Channel::Listening:
      if (revents & POLLIN) acceptChannel();
      break;
    // The event bits are not examined for a connecting or open socket: errors and hang-ups show in
    // the result of finishConnect() or the read.
    case Channel::Connecting: finishConnect(); break;
    case Channel::Open: readChannel(); break;
    case Channel::None: break;
  }
}

void H245Session::channelUp(platform::TcpSocket socket, const char* how) {
  m_connection.m_timers.cancel(ConnectionTimer::H245Connect);
  cancel(Timer::Establish);
  // One connection is enough for a call, so further ones are no longer accepted.
  m_listener.close();
  m_socket = std::move(socket);
  m_socket.setNoDelay();
  // A fresh reassembler keeps bytes of an earlier stream from being joined to this one.
  m_stream = TpktReassembler();
  // Must come before start(), because send() drops untunnelled messages unless the channel is
  // Open.
  m_channel = Channel::Open;
  m_active = true;
  CTRACE(4, "H245\tSeparate H.245 channel {} on {}", how, m_connection.GetCallToken());
  start();
}

void H245Session::acceptChannel() {
  platform::TcpSocket socket = m_listener.accept();
  // A failed accept leaves the listener in place for the next event.
  if (!socket.isOpen()) return;
  // The listener is the call's own, announced only to its far end, which may connect from another of its
  // addresses than its signalling came from: the first connection is the call's, from wherever it comes.
  const auto peer = socket.remoteAddress();
  const auto callPeer = m_connection.m_signal.remoteAddress();
  if (peer && callPeer && peer->ip != callPeer->ip)
    CTRACE(3, "H245\tH.245 connection to {} from {}, the signalling from {}", m_connection.GetCallToken(), peer->text(),
           callPeer->text());
  channelUp(std::move(socket), "accepted");
}

void H245Session::finishConnect() {
  platform::TcpSocket socket = std::move(m_socket);
  if (const int error = socket.finishConnect(); error != 0) {
    m_channel = Channel::None;
    m_connection.m_timers.cancel(ConnectionTimer::H245Connect);
    CTRACE(2, "H245\tConnect to the H.245 address failed on {}: {}", m_connection.GetCallToken(), std::strerror(error));
    m_connection.ClearCall(EndedByTransportFail);
    return;
  }
  channelUp(std::move(socket), "connected");
}

void H245Session::onConnectTimeout() {
  // A time-out that arrives after the attempt was settled must not touch the channel.
  if (m_channel != Channel::Connecting) return;
  m_socket.close();
  m_channel = Channel::None;
  CTRACE(2, "H245\tNo H.245 connection within the connect time-out on {}", m_connection.GetCallToken());
  m_connection.ClearCall(EndedByTransportFail);
}

void H245Session::readChannel() {
  std::array<uint8_t, kReadChunk> buffer;
  const ptrdiff_t n = m_socket.readSome(buffer);
  // End of stream and read errors are treated alike. They are a failure only if neither side has
  // begun to end the call.
  if (n <= 0) {
    m_readEnded = true;
    if (!m_endSessionReceived && !m_connection.m_clearRequested) fail("closed by the far end");
    return;
  }
  std::span<const uint8_t> received(buffer.data(), static_cast<size_t>(n));
  m_connection.GetEndPoint().tapData(m_socket, false, received);
  // One read may complete several messages or none, hence the loop that follows.
  m_stream.feed(received);
  while (auto payload = m_stream.next()) receive(*payload);
  // Checked after the loop, so complete messages ahead of the damage are still handled.
  if (m_stream.failed()) fail("carries no TPKT");
}

void H245Session::fail(const char* why) {
  CTRACE(2, "H245\tH.245 channel of {}: {}", m_connection.GetCallToken(), why);
  // Without a tunnel this makes the session inactive, which keeps endSession() from writing to the
  // broken channel.
  m_active = m_tunnelling;
  m_connection.ClearCall(EndedByTransportFail);
}

void H245Session::sendRoundTripDelay() {
  // A missing response is only traced. The new request takes over the number and start time, so
  // the old one can no longer be matched.
  if (m_roundTripSent) CTRACE(3, "H245\tNo round-trip delay response on {}", m_connection.GetCallToken());
  H245Message request = H245Message::make(H245Message::Kind::RoundTripDelayRequest);
  request.sequenceNumber = ++m_roundTripSequence;
  m_roundTripSent = std::chrono::steady_clock::now();
  send(request);
}

void H245Session::endSession() {
  // Sent at most once, and only while H.245 has a path to the far end.
  if (!m_active || m_endSessionSent) return;
  m_endSessionSent = true;
  send(H245Message::make(H245Message::Kind::EndSessionCommand));
}

void H245Session::shutdownWrite() {
  // Closes just our direction: what was written still reaches the far end, and its last messages
  // can still be read.
  if (m_channel == Channel::Open) m_socket.shutdownWrite();
}

void H245Session::close() {
  // Clears the lengths as well as the deadlines, so a later onConnected() has nothing to start.
  for (ProcedureTimer& timer : m_timers) timer = {};
  m_socket.close();
  m_listener.close();
  m_channel = Channel::None;
  m_active = false;
}

// ----- Procedure timers.

void H245Session::arm(Timer timer, std::chrono::milliseconds length) {
  ProcedureTimer& t = m_timers[static_cast<size_t>(timer)];
  t.length = length;
  // Arming again restarts the wait. Before the call is connected only the length is kept, and
  // onConnected() turns it into a deadline.
  t.deadline.reset();
  if (m_connected) t.deadline = m_connection.m_h450.Now() + length;
}

void H245Session::cancel(Timer timer) { m_timers[static_cast<size_t>(timer)] = {}; }

void H245Session::onConnected(bool fastStart) {
  if (m_connected) return;
  m_connected = true;
  const auto now = m_connection.m_h450.Now();
  // Time before the Connect does not count: a 30 s timer armed 20 s earlier still gets its full 30
  // s from now.
  for (ProcedureTimer& t : m_timers)
    if (t.length && !t.deadline) t.deadline = now + *t.length;
  // With no fast start and no H.245 yet, the call has no way to agree on media, so the wait for
  // H.245 itself is limited.
  if (!fastStart && !m_active) arm(Timer::Establish, m_connection.GetEndPoint().GetCapabilityExchangeTimeout());
}

void H245Session::followNegotiation(const std::vector<H245Message>& sent) {
  using K = H245Message::Kind;
  const H323EndPoint& endpoint = m_connection.GetEndPoint();
  // Arming comes first and cancelling last, so an Ack that completes the determination leaves no
  // timer running.
  for (const H245Message& message : sent) {
    if (message.kind == K::TerminalCapabilitySet) arm(Timer::CapabilityExchange, endpoint.GetCapabilityExchangeTimeout());
    // Our determination, or our Ack to the far end's, waits for the far end's answer.
    if (message.kind == K::MasterSlaveDetermination ||
        (message.kind == K::MasterSlaveDeterminationAck && !m_control.masterSlaveDone()))
      arm(Timer::MasterSlave, endpoint.GetMasterSlaveTimeout());
  }
  // This timer waits for the answer to our set, not for the arrival of the far end's.
  if (m_control.capabilitiesAcknowledged() || m_control.failed()) cancel(Timer::CapabilityExchange);
  if (m_control.masterSlaveDone() || m_control.failed()) cancel(Timer::MasterSlave);
}

H245Session::Clock::time_point H245Session::nextDeadline() const {
  // The logical channels keep their own timers; starting from their deadline gives the caller one
  // time to wait for.
  Clock::time_point earliest = m_connection.m_channels.nextDeadline();
  for (const ProcedureTimer& t : m_timers)
    if (t.deadline && *t.deadline < earliest) earliest = *t.deadline;
  return earliest;
}

void H245Session::expireTimers() {
  const auto now = m_connection.m_h450.Now();
  for (size_t i = 0; i < m_timers.size(); ++i) {
    if (!m_timers[i].deadline || *m_timers[i].deadline > now) continue;
    // Cleared before the handler runs, so the timer fires once and anything the handler arms is
    // kept.
    m_timers[i] = {};
    onTimer(static_cast<Timer>(i));
  }
  m_connection.m_channels.expireTimers(now);
}

void H245Session::onTimer(Timer timer) {
  const std::string& token = m_connection.GetCallToken();
  const H323EndPoint& endpoint = m_connection.GetEndPoint();
  switch (timer) {
    case Timer::Establish:
      if (m_active) return;
      CTRACE(2, "H245\tNo H.245 from the far end of {} within {} ms of the Connect", token,
             endpoint.GetCapabilityExchangeTimeout().count());
      m_connection.ClearCall(EndedByTransportFail);
      break;
    case Timer::CapabilityExchange:
      CTRACE(2, "H245\tNo answer to our capability set on {} within {} ms", token,
             endpoint.GetCapabilityExchangeTimeout().count());
      m_connection.ClearCall(EndedByCapabilityExchange);
      break;
    case Timer::MasterSlave:
      CTRACE(2, "H245\tMaster/slave determination on {} not finished within {} ms", token,
             endpoint.GetMasterSlaveTimeout().count());
      // Goes out before the call is cleared, telling the far end that the determination has been
      // abandoned.
      send(H245Message::make(H245Message::Kind::MasterSlaveDeterminationRelease));
      m_connection.ClearCall(EndedByCapabilityExchange);
      break;
    case Timer::Count: break;
  }
}

}  // namespace h323
