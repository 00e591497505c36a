// h323stack/ras_channel.h - The endpoint's RAS channel: one UDP socket, a thread that reads it, and
// requests that wait for their answer with resends and a time-out on an injectable clock.
//
// A request is sent and its thread waits until a message with the same sequence number arrives from the
// address it was sent to (a RequestInProgress from there moves the deadline on by the delay it gives),
// resending at each time-out until its attempts are spent, and never longer than the timing's limit in
// all. A message with a waiting request's number from anywhere else answers nothing and is dropped.
// Messages that answer nothing waiting (the gatekeeper's own requests and indications) go to the
// indication handler on the reading thread; the handler may send() but must not wait on request(), whose
// answer only that thread can deliver.
#pragma once

#include "h323stack/asn_value.h"
#include "h323stack/clock_condition.h"
#include "platform/clock.h"
#include "platform/socket_address.h"
#include "platform/tcp_socket.h"
#include "platform/udp_socket.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

namespace h323 {

class RasChannel {
public:
  using IndicationHandler = std::function<void(const AsnValue& message, const platform::SocketAddress& from)>;
  /// Every datagram sent or received, for capture files (from any thread).
  using Tap = std::function<void(const platform::SocketAddress& from, const platform::SocketAddress& to,
                                 std::span<const uint8_t> datagram)>;

  /// How long a request waits for its answer before it is sent again, and how often it is sent.
  /// The longest a request waits in all, the far end's delays included.
  struct Timing {
    std::chrono::milliseconds timeout{3000};
    int attempts = 2;
    std::chrono::milliseconds limit{30000};
  };
  /// What a request's answer must meet besides its sequence number, and what ends the wait early.
  struct Answering {
    /// Any address may answer (a multicast discovery), not only the one the request was sent to.
    bool fromAnywhere = false;
    /// A further check of an answer; one it refuses is dropped like an answer from elsewhere.
    std::function<bool(const AsnValue& answer)> accept{};
    /// Set, followed by wake(), to end the wait at once without an answer.
    const std::atomic<bool>* abandoned = nullptr;
    /// Where the answer came from, when an answer came.
    platform::SocketAddress* answeredFrom = nullptr;
  };

  explicit RasChannel(platform::Clock& clock);
  ~RasChannel();
  RasChannel(const RasChannel&) = delete;
  RasChannel& operator=(const RasChannel&) = delete;

  /// Binds the socket to `local` (port 0: any free port) and starts the reading thread.
  bool open(const platform::SocketAddress& local, IndicationHandler handler, Tap tap, std::string& error);
  /// Stops the reading thread and closes the socket; requests still waiting give up.
  void close();
  bool isOpen() const { return m_socket.isOpen(); }
  platform::SocketAddress localAddress() const { return m_local; }

  /// The sequence number for the next request: 1 to 65535, then round again.
  unsigned nextSequenceNumber();
  /// Sends `message` (with its sequence number set) to `to` and waits for the answer; nullopt when none
  /// came in time, the message could not be sent, the wait was abandoned or the channel closed.
  std::optional<AsnValue> request(AsnValue message, const platform::SocketAddress& to, const Timing& timing,
                                  const Answering& answering);
  std::optional<AsnValue> request(AsnValue message, const platform::SocketAddress& to, const Timing& timing) {
    return request(std::move(message), to, timing, Answering());
  }
  /// Makes waiting requests look at their abandoned flags.
  void wake();
  /// Sends one message and waits for nothing (answers to the far end's requests).
  bool send(AsnValue message, const platform::SocketAddress& to);
  /// Sends multicast datagrams out of the interface with this address (0: the system's choice).
  bool setMulticastInterface(uint32_t interfaceIp);

private:
  struct Pending {
    const platform::SocketAddress* to = nullptr;
    const Answering* answering = nullptr;
    std::optional<AsnValue> answer{};
    platform::SocketAddress from{};
    std::optional<platform::Clock::time_point> delayedUntil{};  ///< set by a RequestInProgress
  };

  void readerMain();
  void dispatch(const AsnValue& message, const platform::SocketAddress& from);
  /// With the lock held: whether `message` from `from` may answer `pending`.
  static bool answers(const Pending& pending, const AsnValue& message, const platform::SocketAddress& from);

  ClockCondition m_condition;  ///< guards m_pending and m_lastSequence
  platform::UdpSocket m_socket;
  platform::SocketAddress m_local;
  platform::WakeEvent m_wake;
  std::thread m_reader;
  std::atomic<bool> m_stop{false};
  IndicationHandler m_handler;
  Tap m_tap;
  std::map<unsigned, Pending> m_pending;
  unsigned m_lastSequence = 0;
};

}  // namespace h323
