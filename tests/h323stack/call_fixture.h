// Loopback call fixture: endpoints on 127.0.0.1 that record every hook they see.
#pragma once

#include "h323stack/h323_endpoint.h"
#include "h323stack/h450_dispatcher.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace h323test {

using namespace std::chrono_literals;

/// Hook names in the order they happened, per endpoint, with a wait on conditions.
class EventLog {
public:
  // Notifies after the inner scope has released the mutex, so a woken waiter can take it at once
  // instead of blocking on the logging thread.
  void add(const std::string& event) {
    {
      std::lock_guard guard(m_mutex);
      m_events.push_back(event);
    }
    m_changed.notify_all();
  }
  // Returns a copy made under the lock, so a test can compare or index it while the stack's
  // threads go on logging.
  std::vector<std::string> events() const {
    std::lock_guard guard(m_mutex);
    return m_events;
  }
  bool contains(const std::string& event) const {
    std::lock_guard guard(m_mutex);
    return std::find(m_events.begin(), m_events.end(), event) != m_events.end();
  }
  /// Waits (generously) until `event` was logged.
  bool waitFor(const std::string& event, std::chrono::milliseconds timeout = 15s) const {
    std::unique_lock guard(m_mutex);
    // The predicate is tested before the first sleep, so an event logged before the call counts
    // too. For the same reason an entry left by an earlier call satisfies the wait at once: tests
    // that place several calls clear the log between them or wait on something else. Returns false
    // when the timeout passes without the event.
    return m_changed.wait_for(guard, timeout, [&] { return std::find(m_events.begin(), m_events.end(), event) != m_events.end(); });
  }
  void clear() {
    std::lock_guard guard(m_mutex);
    m_events.clear();
  }

private:
  mutable std::mutex m_mutex;
  // Mutable like the mutex, so that the const waitFor can wait on it.
  mutable std::condition_variable m_changed;
  std::vector<std::string> m_events;
};

/// Waits until `done` holds, polling; for states without an event.
using testsupport::waitUntil;

// Declared ahead because TestConnection holds a reference to its endpoint while TestEndPoint
// creates TestConnections. The connection's method bodies follow both classes, where the
// endpoint's members are known.
class TestEndPoint;

/// Holds the threads that pass it while it is closed.
class Gate {
public:
  void close() {
    std::lock_guard guard(m_mutex);
    m_open = false;
  }
  void open() {
    {
      std::lock_guard guard(m_mutex);
      m_open = true;
    }
    m_opened.notify_all();
  }
  // Blocks without a timeout. A test that closes the gate has to open it again before the endpoint
  // is destroyed, or the clean-up held here cannot finish.
  void pass() {
    std::unique_lock guard(m_mutex);
    m_opened.wait(guard, [&] { return m_open; });
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_opened;
  bool m_open = true;
};

/// A channel with made-up media addresses and no media, enough to negotiate channels; with
/// `threadRefused` its start fails as a media thread the system refuses would.
class TestChannel : public h323::H323Channel {
public:
  TestChannel(h323::H323Connection& connection, const h323::AudioCapability& capability, Directions direction,
              uint8_t session, uint16_t port, bool threadRefused)
      : H323Channel(connection, capability, direction, session), m_port(port), m_threadRefused(threadRefused) {}
  bool Start() override {
    // The error code is the one std::thread reports when no thread can be created. It is thrown
    // before the base class is called, so the channel has not been started at all when the caller
    // sees the failure.
    if (m_threadRefused) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return H323Channel::Start();
  }
  std::optional<h323::TransportAddress> GetLocalMediaAddress() const override { return h323::TransportAddress{0x7F000001, m_port}; }
  std::optional<h323::TransportAddress> GetLocalControlAddress() const override {
    // The control port is the media port plus one: a channel given 40000 reports 40001 here.
    // CreateLogicalChannel hands out ports in steps of two to leave room for it.
    return h323::TransportAddress{0x7F000001, static_cast<uint16_t>(m_port + 1)};
  }

private:
  uint16_t m_port;
  bool m_threadRefused;
};

// Logs each call hook in its endpoint's log and, for most of them, goes on to the base class, so
// that the stack's own behaviour stays in effect. The switches that make a hook throw, wait or
// refuse live in the endpoint and can be set before the connection exists.
class TestConnection : public h323::H323Connection {
public:
  TestConnection(TestEndPoint& endpoint, unsigned callReference);

  bool OnSendSignalSetup(h323::H323SignalPDU& setup) override;
  bool OnReceivedCallProceeding(const h323::H323SignalPDU& pdu) override;
  bool OnAlerting(const h323::H323SignalPDU& pdu, const std::string& alias) override;
  bool OnReceivedSignalConnect(const h323::H323SignalPDU& pdu) override;
  AnswerCallResponse OnAnswerCall(const std::string& callerName, const h323::H323SignalPDU& setup,
                                  h323::H323SignalPDU& connect) override;
  void CleanUpOnCallEnd() override;
  void OnCleared() override;
  void OnUserInputString(const std::string& value) override;
  void OnUserInputTone(char tone, unsigned durationMs) override;
  std::unique_ptr<h323::H323Channel> CreateLogicalChannel(const h323::AudioCapability& capability,
                                                          h323::H323Channel::Directions direction, uint8_t session) override;
  bool OnStartLogicalChannel(h323::H323Channel& channel) override;

  std::string userInput() const {
    std::lock_guard guard(m_inputMutex);
    return m_userInput;
  }
  // Atomic because the stack increments it while a test polls it without the connection's lock.
  std::atomic<int> startedChannels{0};

private:
  TestEndPoint& m_test;
  // Guards just the received text, so a test can poll userInput() without taking the connection's
  // lock and holding up the delivery it waits for.
  mutable std::mutex m_inputMutex;
  std::string m_userInput;
};

class TestEndPoint : public h323::H323EndPoint {
public:
  // The local name is set from m_name because the parameter has already been moved from when the
  // body runs.
  explicit TestEndPoint(std::string name) : m_name(std::move(name)) { SetLocalUserName(m_name); }
  // Shuts down here and not later in the base class: the log, the maps and the gate still exist
  // and the overrides are still in effect, so hooks of calls that end now have something to write
  // to.
  ~TestEndPoint() override { ShutDown(); }

  /// Starts a listener on 127.0.0.1 with a free port and returns the port.
  uint16_t listen() {
    // EXPECT rather than ASSERT, since ASSERT needs a function returning void. Port 0 lets the
    // system choose, and the chosen port is read back as the text after the last colon: an address
    // ending in ":5060" gives 5060.
    EXPECT_TRUE(StartListener("ip$127.0.0.1:0"));
    const std::string address = GetListenerAddresses().back();
    return static_cast<uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)));
  }

  std::shared_ptr<h323::H323Connection> CreateConnection(unsigned callReference) override {
    log.add("CreateConnection");
    return std::make_shared<TestConnection>(*this, callReference);
  }
  // The token is stored before the event is logged, so a test that has waited for "OnIncomingCall"
  // finds incomingToken() set. The switches are tried in a fixed order: throwing comes first, then
  // forwarding, and acceptIncoming counts only when neither applies.
  bool OnIncomingCall(h323::H323Connection& connection, const h323::H323SignalPDU&, h323::H323SignalPDU&) override {
    {
      std::lock_guard guard(m_mutex);
      lastIncomingToken = connection.GetCallToken();
    }
    log.add("OnIncomingCall");
    if (incomingCallThrows) throw std::runtime_error("incoming call hook failed");
    if (!forwardTo.empty()) {
      connection.ForwardCall(forwardTo);
      return false;
    }
    return acceptIncoming;
  }
  h323::H323Connection::AnswerCallResponse OnAnswerCall(h323::H323Connection& connection, const std::string&,
                                                        const h323::H323SignalPDU&, h323::H323SignalPDU&) override {
    // Reached through the base class from TestConnection::OnAnswerCall, hence the prefix: it tells
    // the two entries apart in the log.
    log.add("EndPoint::OnAnswerCall");
    {
      std::lock_guard guard(m_mutex);
      lastIncomingToken = connection.GetCallToken();
    }
    return answer;
  }
  void OnConnectionEstablished(h323::H323Connection&, const std::string& token) override {
    {
      std::lock_guard guard(m_mutex);
      establishedTokens.push_back(token);
    }
    log.add("OnConnectionEstablished");
  }
  // The end reason is stored before the event is logged, so whoever waits for
  // "OnConnectionCleared" can read it at once. The log is written with m_mutex held; this cannot
  // deadlock, because EventLog takes no lock but its own.
  void OnConnectionCleared(h323::H323Connection& connection, const std::string& token) override {
    std::lock_guard guard(m_mutex);
    endReasons[token] = connection.GetCallEndReason();
    log.add("OnConnectionCleared");
  }
  /// Reports the forward; true (clear, no new call) unless `followForward` asks the stack to call on.
  bool OnConnectionForwarded(h323::H323Connection&, const std::string& party, const h323::H323SignalPDU&) override {
    {
      std::lock_guard guard(m_mutex);
      forwardedParty = party;
    }
    log.add("OnConnectionForwarded");
    return !followForward;
  }

  // Gives nullopt as long as the call with this token has not been cleared, so a test can poll it
  // for one call among several.
  std::optional<h323::CallEndReason> endReason(const std::string& token) const {
    std::lock_guard guard(m_mutex);
    auto it = endReasons.find(token);
    if (it == endReasons.end()) return std::nullopt;
    return it->second;
  }
  // The token of the latest incoming call; a further call overwrites it, so read it before placing
  // the next one.
  std::string incomingToken() const {
    std::lock_guard guard(m_mutex);
    return lastIncomingToken;
  }
  std::string forwarded() const {
    std::lock_guard guard(m_mutex);
    return forwardedParty;
  }
  std::vector<std::string> established() const {
    std::lock_guard guard(m_mutex);
    return establishedTokens;
  }

  const std::string m_name;
  EventLog log;
  // These switches are plain members that the hooks read on the stack's threads. Set them before
  // the call is placed.
  bool acceptIncoming = true;
  std::string forwardTo;
  bool followForward = false;
  bool withMedia = false;
  /// The media threads of channels cannot start.
  bool mediaThreadRefused = false;
  /// OnIncomingCall throws, as a faulty application hook would.
  bool incomingCallThrows = false;
  /// Holds the clean-up of calls while closed.
  Gate cleanUp;
  /// The next received user input, or the next clean-up, throws (as a faulty application hook would).
  std::atomic<bool> userInputThrows{false};
  // Works once: the hook that finds it set resets it in the same step, so exactly one clean-up
  // throws and later calls end normally.
  std::atomic<bool> cleanUpThrows{false};
  h323::H323Connection::AnswerCallResponse answer = h323::H323Connection::AnswerCallNow;
  std::atomic<uint16_t> nextMediaPort{40000};

private:
  mutable std::mutex m_mutex;
  std::map<std::string, h323::CallEndReason> endReasons;
  std::vector<std::string> establishedTokens;
  std::string lastIncomingToken;
  std::string forwardedParty;
};

inline TestConnection::TestConnection(TestEndPoint& endpoint, unsigned callReference)
    : H323Connection(endpoint, callReference), m_test(endpoint) {}

inline bool TestConnection::OnSendSignalSetup(h323::H323SignalPDU&) {
  m_test.log.add("OnSendSignalSetup");
  return true;
}
inline bool TestConnection::OnReceivedCallProceeding(const h323::H323SignalPDU& pdu) {
  m_test.log.add("OnReceivedCallProceeding");
  return H323Connection::OnReceivedCallProceeding(pdu);
}
inline bool TestConnection::OnAlerting(const h323::H323SignalPDU& pdu, const std::string& alias) {
  // The base hook can be handed a message of another type. Logging that under its own name keeps a
  // wait for "OnAlerting" from being satisfied by it.
  m_test.log.add(pdu.q931().type() == h323::Q931::MsgType::Alerting ? "OnAlerting" : "OnAlerting(other)");
  return H323Connection::OnAlerting(pdu, alias);
}
inline bool TestConnection::OnReceivedSignalConnect(const h323::H323SignalPDU& pdu) {
  m_test.log.add("OnReceivedSignalConnect");
  return H323Connection::OnReceivedSignalConnect(pdu);
}
inline h323::H323Connection::AnswerCallResponse TestConnection::OnAnswerCall(const std::string& callerName,
                                                                           const h323::H323SignalPDU& setup,
                                                                           h323::H323SignalPDU& connect) {
  m_test.log.add("OnAnswerCall");
  return H323Connection::OnAnswerCall(callerName, setup, connect);
}
// The event is logged before the gate, so a test can wait for "CleanUpOnCallEnd" and know that the
// thread has arrived there. A throw leaves before the base class has done its part of the
// clean-up.
inline void TestConnection::CleanUpOnCallEnd() {
  m_test.log.add("CleanUpOnCallEnd");
  m_test.cleanUp.pass();
  if (m_test.cleanUpThrows.exchange(false)) throw std::runtime_error("clean-up hook failed");
  H323Connection::CleanUpOnCallEnd();
}
inline void TestConnection::OnCleared() {
  m_test.log.add("OnCleared");
  H323Connection::OnCleared();
}
inline void TestConnection::OnUserInputString(const std::string& value) {
  // Throws before anything is appended, so the failed input leaves no trace in userInput() and the
  // next one arrives whole.
  if (m_test.userInputThrows.exchange(false)) throw std::runtime_error("user input hook failed");
  std::lock_guard guard(m_inputMutex);
  m_userInput += value;
}
// Tones go into the same text as strings, so a test can compare what arrived whichever way it was
// sent.
inline void TestConnection::OnUserInputTone(char tone, unsigned) {
  std::lock_guard guard(m_inputMutex);
  m_userInput += tone;
}
inline std::unique_ptr<h323::H323Channel> TestConnection::CreateLogicalChannel(const h323::AudioCapability& capability,
                                                                              h323::H323Channel::Directions direction,
                                                                              uint8_t session) {
  // Without media no channel is made, and the call runs on signalling and control alone.
  if (!m_test.withMedia) return nullptr;
  return std::make_unique<TestChannel>(*this, capability, direction, session, m_test.nextMediaPort.fetch_add(2),
                                       m_test.mediaThreadRefused);
}
inline bool TestConnection::OnStartLogicalChannel(h323::H323Channel& channel) {
  // Counts before the base class decides, so the number is that of channels offered for starting.
  ++startedChannels;
  return H323Connection::OnStartLogicalChannel(channel);
}

/// Takes the replies (results, errors and rejects) to invoke `invokeId` sent to the far end. Read it with
/// the connection locked.
class ReplyProbe : public h323::H450Handler {
public:
  ReplyProbe(h323::H450Dispatcher& dispatcher, int64_t invokeId) : H450Handler(dispatcher), m_invokeId(invokeId) {
    dispatcher.AddHandler(*this);
  }
  bool OnReceivedInvoke(const h323::RosComponent&) override { return false; }
  bool OnReceivedReturnResult(const h323::RosComponent& reply) override { return take(reply); }
  bool OnReceivedReturnError(const h323::RosComponent& reply) override { return take(reply); }
  bool OnReceivedReject(const h323::RosComponent& reply) override { return take(reply); }
  std::optional<h323::RosComponent> reply;
  std::atomic<bool> replied{false};

private:
  bool take(const h323::RosComponent& component) {
    // A reply to another invoke is left to whoever sent that one.
    if (component.invokeId != m_invokeId) return false;
    reply = component;
    // Set after the reply is stored, so a thread that sees the flag also sees the complete reply.
    replied = true;
    return true;
  }
  const int64_t m_invokeId;
};

/// Sends `invoke` on the call and waits for the far end's reply to it; nullopt when none came (the wait is
/// long: use it for invokes that are answered).
inline std::optional<h323::RosComponent> askFarEnd(TestEndPoint& endpoint, const std::string& token, h323::RosComponent invoke) {
  std::shared_ptr<h323::H323Connection> keep;  // the dispatcher outlives the probe
  std::unique_ptr<ReplyProbe> probe;
  {
    auto connection = endpoint.FindConnectionWithLock(token);
    if (!connection) return std::nullopt;
    keep = connection.shared();
    // The probe is registered before the invoke is sent, and under the connection's lock, so even
    // an immediate reply finds it. The invoke id is read here because the next line moves the
    // invoke away.
    probe = std::make_unique<ReplyProbe>(connection->GetH450Dispatcher(), invoke.invokeId);
    connection->GetH450Dispatcher().Send({std::move(invoke)});
  }
  // Waits after the scope above has given up the connection's lock, which would otherwise keep the
  // reply from being handled.
  const bool replied = waitUntil([&] { return probe->replied.load(); });
  // Locking can fail, for instance once the call is being cleared, so the unlock below depends on
  // it. The reply is copied out before the probe that owns it is destroyed.
  const bool locked = keep->Lock();  // the probe is read and withdrawn under the connection's lock
  auto reply = replied ? probe->reply : std::nullopt;
  probe.reset();
  if (locked) keep->Unlock();
  return reply;
}

}  // namespace h323test
