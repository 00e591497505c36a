// h323stack/h245_session.h - The H.245 session of one call: its transport (tunnelled in the call
// signalling or a separate TCP channel), master/slave determination and capability exchange (H245Control),
// and the dispatch of what arrives to the logical channels, user input, round-trip delay and end of session.
//
// The separate channel is connected or accepted without blocking: the connection's socket loop polls the
// descriptors this class names and calls back when they are ready. Our H.245 listener is the call's own and
// takes one connection, from whichever address of the far end; our own connection leaves from the
// signalling channel's local address. Signalling thread only, except the read-only state queries.
#pragma once

#include "h323stack/h245_control.h"
#include "h323stack/h245_message.h"
#include "h323stack/tpkt.h"
#include "platform/tcp_socket.h"

#include <array>
#include <atomic>
#include <chrono>
#include <optional>
#include <vector>

namespace h323 {

class H323Connection;

class H245Session {
public:
  /// The separate channel: none, our listener waiting, our connect under way, or up.
  enum class Channel { None, Listening, Connecting, Open };
  /// The procedure timers of the session. Each may be asked for before the call is connected; it runs
  /// from the Connect on, since a far end may leave H.245 unanswered until it answers the call.
  enum class Timer { Establish, CapabilityExchange, MasterSlave, Count };
  using Clock = std::chrono::steady_clock;

  explicit H245Session(H323Connection& connection) : m_connection(connection) {}

  H245Control& control() { return m_control; }
  const H245Control& control() const { return m_control; }

  bool tunnelling() const { return m_tunnelling; }
  void setTunnelling(bool on) { m_tunnelling = on; }
  /// H.245 messages can flow: tunnelled and begun, or the separate channel is up.
  bool active() const { return m_active; }
  /// Neither tunnelling nor a separate channel is possible: the call runs without H.245.
  bool unavailable() const { return m_unavailable; }
  void markUnavailable() { m_unavailable = true; }
  /// Capabilities exchanged and master/slave determined.
  bool negotiated() const { return m_control.capabilityExchangeDone() && m_control.masterSlaveDone(); }
  bool failed() const { return m_control.failed(); }

  /// Starts using the tunnel and sends our capability set and determination.
  void activateTunnel();
  /// The far end does not tunnel: whatever was tunnelled is dropped and, without a separate channel,
  /// the negotiation starts afresh once there is one.
  void peerDoesNotTunnel();
  /// Our TerminalCapabilitySet and MasterSlaveDetermination (once).
  void start();
  void send(const H245Message& message);
  /// An encoded message from the tunnel or the separate channel.
  void receive(const Octets& encoded);

  /// Tunnelled messages waiting to ride on the next signalling message.
  bool hasTunnelled() const { return !m_tunnelled.empty(); }
  std::vector<Octets> takeTunnelled() { return std::exchange(m_tunnelled, {}); }
  void dropTunnelled() { m_tunnelled.clear(); }

  // Separate channel.
  Channel channel() const { return m_channel; }
  /// Listens on `localIp` for the far end's H.245 connection; the address to announce, or nullopt.
  std::optional<TransportAddress> listen(uint32_t localIp);
  /// Starts connecting to the far end's H.245 address.
  void connect(const TransportAddress& address);
  /// The descriptor to poll and the events wanted; -1 when there is none.
  int pollFd() const;
  short pollEvents() const;
  /// The polled descriptor is ready.
  void onReady(short revents);
  /// The separate connect did not finish in time.
  void onConnectTimeout();

  /// The call is connected: the timers asked for start, and without fast start the far end must now
  /// bring H.245 up in time.
  void onConnected(bool fastStart);
  /// The earliest deadline of the session's and its channels' timers on the service clock,
  /// Clock::time_point::max() when none runs.
  Clock::time_point nextDeadline() const;
  /// Handles the timers due now; each one that expires ends the call or the channel procedure it bounds.
  void expireTimers();
  bool timerRunning(Timer timer) const { return m_timers[static_cast<size_t>(timer)].deadline.has_value(); }

  void sendRoundTripDelay();
  /// The last measured round-trip delay.
  std::chrono::milliseconds roundTripDelay() const { return std::chrono::milliseconds(m_roundTripDelayMs.load()); }
  /// Sends EndSessionCommand once, when the session is active.
  void endSession();
  bool endSessionReceived() const { return m_endSessionReceived; }
  /// Ends our direction of the separate channel (the far end reads end of stream).
  void shutdownWrite();
  void close();

private:
  void handle(const H245Message& message);
  void answerNotUnderstood(const H245Message& message);
  void channelUp(platform::TcpSocket socket, const char* how);
  void readChannel();
  void acceptChannel();
  void finishConnect();
  void fail(const char* why);
  void arm(Timer timer, std::chrono::milliseconds length);
  void cancel(Timer timer);
  /// Starts and stops the negotiation timers after `sent` went out and the negotiation moved on.
  void followNegotiation(const std::vector<H245Message>& sent);
  void onTimer(Timer timer);

  struct ProcedureTimer {
    std::optional<std::chrono::milliseconds> length;  ///< asked for
    std::optional<Clock::time_point> deadline;        ///< running (from the Connect on)
  };

  H323Connection& m_connection;
  H245Control m_control;
  bool m_tunnelling = false;
  bool m_active = false;
  bool m_unavailable = false;
  bool m_channelsSelected = false;
  bool m_endSessionSent = false;
  bool m_endSessionReceived = false;
  std::vector<Octets> m_tunnelled;

  Channel m_channel = Channel::None;
  platform::TcpSocket m_socket;
  platform::TcpListener m_listener;
  TpktReassembler m_stream;
  bool m_readEnded = false;
  bool m_connected = false;
  std::array<ProcedureTimer, static_cast<size_t>(Timer::Count)> m_timers{};

  std::optional<std::chrono::steady_clock::time_point> m_roundTripSent;
  uint8_t m_roundTripSequence = 0;
  std::atomic<long long> m_roundTripDelayMs{0};

  friend class H323Connection;
};

}  // namespace h323
