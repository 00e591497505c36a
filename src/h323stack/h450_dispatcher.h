// h323stack/h450_dispatcher.h - The H.450.1 supplementary-service dispatcher of one call and the base of
// its service handlers.
//
// A handler registers the operation codes it serves (AddOpCode) and receives the invokes of those
// operations; results, errors and rejects go to every handler until one claims them by its own invoke id.
// An invoke of an operation nobody serves is answered with a reject (unrecognizedOperation), an invoke
// whose argument does not decode with a reject (mistypedArgument), and a result or error that no handler
// claims with a reject of that kind (unrecognizedInvocation). What a handler sends goes out at once in a
// Facility (Send) or rides on the next Setup, Alerting, Connect or Release Complete (the Attach hooks).
// Each handler has one service timer on the dispatcher's clock, which tests replace.
#pragma once

#include "h323stack/asn_value.h"
#include "h323stack/h450_apdu.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace h323 {

class H450Dispatcher;

/// The H.450.1 general error "not available", the ROS problems the dispatcher answers with.
constexpr int64_t kH4501NotAvailable = 3;
constexpr int64_t kRejectUnrecognizedOperation = 1;
constexpr int64_t kRejectMistypedArgument = 2;
constexpr int64_t kRejectUnrecognizedInvocation = 0;

/// The call-signalling messages that can carry service APDUs besides a Facility.
enum class H450Message { Setup, Alerting, Connect, ReleaseComplete };

/// Where the dispatcher's APDUs go: the connection writes them in a Facility.
class H450Sender {
public:
  virtual ~H450Sender() = default;
  virtual void sendServiceApdu(std::vector<RosComponent> components) = 0;
  /// A service timer was started: whoever waits for the earliest deadline looks again.
  virtual void serviceTimerStarted() {}
};

class H450Handler {
public:
  using Clock = std::chrono::steady_clock;

  explicit H450Handler(H450Dispatcher& dispatcher) : m_dispatcher(dispatcher) {}
  /// Withdraws the operation codes still registered to this handler.
  virtual ~H450Handler();
  H450Handler(const H450Handler&) = delete;
  H450Handler& operator=(const H450Handler&) = delete;

  /// An invoke of one of this handler's operations, its argument decoded with the operation's type by
  /// the handler itself. False when the argument is malformed (the dispatcher then rejects the invoke).
  virtual bool OnReceivedInvoke(const RosComponent& invoke) = 0;
  /// A result, error or reject; true when it answered this handler's current invoke.
  virtual bool OnReceivedReturnResult(const RosComponent&) { return false; }
  virtual bool OnReceivedReturnError(const RosComponent&) { return false; }
  virtual bool OnReceivedReject(const RosComponent&) { return false; }

  /// Components this handler adds to the message about to be sent.
  virtual void AttachToSetup(std::vector<RosComponent>&) {}
  virtual void AttachToAlerting(std::vector<RosComponent>&) {}
  virtual void AttachToConnect(std::vector<RosComponent>&) {}
  virtual void AttachToReleaseComplete(std::vector<RosComponent>&) {}

  /// The service timer ran out; it is stopped before this is called.
  virtual void OnTimerExpired() {}

  void StartTimer(Clock::duration after);
  void StopTimer();
  bool IsTimerRunning() const { return m_deadline.has_value(); }
  std::optional<Clock::time_point> TimerDeadline() const { return m_deadline; }

  H450Dispatcher& GetDispatcher() const { return m_dispatcher; }

protected:
  H450Dispatcher& m_dispatcher;

private:
  std::optional<Clock::time_point> m_deadline;
};

class H450Dispatcher {
public:
  using Clock = H450Handler::Clock;
  using NowFunction = std::function<Clock::time_point()>;

  explicit H450Dispatcher(H450Sender& sender, NowFunction now = Clock::now);
  H450Dispatcher(const H450Dispatcher&) = delete;
  H450Dispatcher& operator=(const H450Dispatcher&) = delete;

  /// Invokes of `opcode` go to `handler` from now on (a later registration replaces an earlier one).
  void AddOpCode(int64_t opcode, H450Handler& handler);
  /// Offers replies to `handler`, which serves no operation of its own (AddOpCode does this as well).
  void AddHandler(H450Handler& handler) { track(handler); }
  /// Withdraws every operation code registered to `handler`.
  void RemoveHandler(const H450Handler& handler);
  /// The next invoke id, 1..65535 and round again (never 0, which marks "none").
  int64_t GetNextInvokeId();

  /// Handles one received H4501SupplementaryService APDU. False when it does not decode (then nothing
  /// is answered: there is no invoke id to answer).
  bool HandleApdu(std::span<const uint8_t> apdu);
  /// Handles every APDU of a received message's h4501SupplementaryService list.
  void HandleSignalApdus(const AsnValue& uuPdu);
  /// Sends components now, in a Facility.
  void Send(std::vector<RosComponent> components);
  /// Collects what the handlers attach to `message`.
  std::vector<RosComponent> Attach(H450Message message);

  /// The earliest running service timer, Clock::time_point::max() when none runs.
  Clock::time_point NextDeadline() const;
  /// Runs the handlers whose timer is due now.
  void ExpireTimers();
  Clock::time_point Now() const { return m_now(); }

private:
  friend class H450Handler;
  void timerStarted() { m_sender.serviceTimerStarted(); }
  void dispatch(const RosComponent& component);
  /// Offers each handler, in order of registration, to `offer` until it returns true (then true).
  template <class Offer>
  bool offerEach(const Offer& offer);
  void track(H450Handler& handler);
  void untrack(const H450Handler& handler);

  H450Sender& m_sender;
  NowFunction m_now;
  std::map<int64_t, H450Handler*> m_opcodes;
  std::vector<H450Handler*> m_handlers;  // in order of registration
  std::atomic<int64_t> m_lastInvokeId{0};
};

}  // namespace h323
