// Calls against far ends made by hand: what other endpoints send that ours does not, and faults a peer or
// a busy process can provoke in the connection.
#include "call_fixture.h"
#include "raw_peer.h"
#include "service_clock.h"

#include "h323stack/asn_defaults.h"
#include "h323stack/descriptor_reserve.h"
#include "h323stack/h225_fields.h"
#include "h323stack/h245_codec.h"
#include "h323stack/incoming_connections.h"
#include "h323stack/media/h323_codec.h"
#include "h323stack/media/paced_sound_channels.h"
#include "h323stack/pdu_fields.h"
#include "h323stack/thread_budget.h"

#include "platform/clock.h"
#include "platform/trace.h"

#include <dlfcn.h>
#include <grp.h>
#include <pthread.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CORVANE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CORVANE_SANITIZED 1
#endif
#endif

#ifndef CORVANE_SANITIZED
namespace h323test {
/// The trace name of the thread whose starts of threads are refused; none while null.
std::atomic<const char*> refusedStarter{nullptr};
}  // namespace h323test

/// Starts a thread unless the starting thread is the one whose starts are refused (see ThreadsRefused).
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto create = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
  if (const char* refused = h323test::refusedStarter.load(); refused && platform::trace::threadName() == refused)
    return EAGAIN;
  return create(thread, attributes, start, argument);
}
#endif

namespace h323test {
namespace {

using h323::Q931;

/// Collects trace lines while it lives.
class TraceCapture {
public:
  explicit TraceCapture(int level = 2) {
    m_level = platform::trace::level();
    platform::trace::setLevel(std::max(m_level, level));
    platform::trace::setCapture([this](int, std::string_view line) {
      std::lock_guard guard(m_mutex);
      m_lines.emplace_back(line);
    });
  }
  ~TraceCapture() {
    platform::trace::setCapture(nullptr);
    platform::trace::setLevel(m_level);
  }
  bool contains(std::string_view text) const {
    std::lock_guard guard(m_mutex);
    for (const std::string& line : m_lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

private:
  int m_level;
  mutable std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

class ConnectionFaultTest : public ::testing::Test {
protected:
  std::string place(uint16_t port) {
    std::string token;
    EXPECT_TRUE(a.MakeCall("1234@127.0.0.1:" + std::to_string(port), token));
    return token;
  }
  TestEndPoint a{"alice"};
};

/// A listener whose accept queue is full, so that a further TCP connect to it stays pending (the kernel
/// drops the SYNs) until the connecting side gives up.
class BlackHole {
public:
  BlackHole() {
    int error = 0;
    m_listener = platform::TcpListener::listen(*platform::SocketAddress::parse("127.0.0.1:0"), error, 1);
    const auto address = *m_listener.localAddress();
    for (int i = 0; i < 4; ++i) m_fillers.push_back(platform::TcpSocket::startConnect(address, error));
  }
  uint16_t port() const { return m_listener.localAddress()->port; }

private:
  platform::TcpListener m_listener;
  std::vector<platform::TcpSocket> m_fillers;
};

TEST_F(ConnectionFaultTest, ARequestPostedDuringTheConnectDoesNotStopIt) {
  BlackHole hole;
  a.SetConnectTimeout(500ms);
  const std::string token = place(hole.port());
  {
    auto call = a.FindConnectionWithLock(token);
    ASSERT_TRUE(call);
    call->SendUserInput("1");  // posted to the signalling thread while it connects
    call->SetEnforcedDurationLimit(60);
  }
  ASSERT_TRUE(a.log.waitFor("OnConnectionCleared"));
  EXPECT_EQ(a.endReason(token), h323::EndedByHostOffline);
}

/// The callee answers with a Connect naming an H.245 address; the caller connects there.
class SeparateH245Test : public ConnectionFaultTest {
protected:
  std::string answerWithH245Address(RawPeer& peer, uint16_t h245Port) {
    const std::string token = place(peer.port());
    EXPECT_TRUE(peer.accept());
    auto setup = peer.readUntil(Q931::MsgType::Setup);
    EXPECT_TRUE(setup);
    if (!setup) return token;
    auto connect = RawPeer::reply(*setup, Q931::MsgType::Connect);
    h323::setTransportValue(connect.body().field("h245Address"), {0x7F000001, h245Port});
    EXPECT_TRUE(peer.send(connect));
    return token;
  }
};

TEST_F(SeparateH245Test, AFailedConnectClearsTheCall) {
  platform::TcpListener closed;
  int error = 0;
  closed = platform::TcpListener::listen(*platform::SocketAddress::parse("127.0.0.1:0"), error);
  const uint16_t port = closed.localAddress()->port;
  closed.close();
  RawPeer peer;
  const std::string token = answerWithH245Address(peer, port);
  ASSERT_TRUE(a.log.waitFor("OnConnectionCleared"));
  EXPECT_EQ(a.endReason(token), h323::EndedByTransportFail);
  EXPECT_FALSE(a.log.contains("OnConnectionEstablished"));
}

TEST_F(SeparateH245Test, APendingConnectNeitherHoldsTheLockNorOutlivesItsTimeOut) {
  BlackHole hole;
  a.SetConnectTimeout(3s);
  RawPeer peer;
  const std::string token = answerWithH245Address(peer, hole.port());
  ASSERT_TRUE(a.log.waitFor("OnReceivedSignalConnect"));
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_TRUE(a.FindConnectionWithLock(token));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);  // not the connect time-out
  ASSERT_TRUE(a.log.waitFor("OnConnectionCleared"));
  EXPECT_EQ(a.endReason(token), h323::EndedByTransportFail);
}

/// Moves `clock` to 1 ms before `bound` from where it stands (the call stays) and then onto it (the call
/// is cleared with `reason`), running the call's timers each time.
void expectClearedAtBound(TestClock& clock, h323::H323EndPoint& endpoint, const std::string& token,
                          std::chrono::milliseconds bound, h323::CallEndReason reason) {
  const auto connected = clock.now();
  auto call = endpoint.FindConnectionWithLock(token);
  ASSERT_TRUE(call);
  clock.set(connected + bound - 1ms);
  call->RunDueTimers();
  EXPECT_EQ(call->GetCallEndReason(), h323::NumCallEndReasons) << "cleared before its bound";
  clock.set(connected + bound);
  call->RunDueTimers();
  EXPECT_EQ(call->GetCallEndReason(), reason);
}

TEST(SilenceAfterConnect, EndsTheCallAtTheBoundOfWhatItWaitsFor) {
  struct Case {
    const char* what;
    bool tunnelling;
    std::chrono::milliseconds capabilityExchange, masterSlave, bound;
    h323::CallEndReason reason;
  };
  const Case cases[] = {
      {"no H.245 at all", false, 20s, 30s, 20s, h323::EndedByTransportFail},
      {"tunnelling, capability set unanswered", true, 5s, 30s, 5s, h323::EndedByCapabilityExchange},
      {"tunnelling, determination unanswered", true, 30s, 7s, 7s, h323::EndedByCapabilityExchange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestClock clock;
    TestEndPoint a{"alice"};
    a.SetServiceClock(clock.function());
    a.SetCapabilityExchangeTimeout(c.capabilityExchange);
    a.SetMasterSlaveTimeout(c.masterSlave);
    RawPeer peer;
    std::string token;
    ASSERT_TRUE(a.MakeCall("1234@127.0.0.1:" + std::to_string(peer.port()), token));
    ASSERT_TRUE(peer.accept());
    auto setup = peer.readUntil(Q931::MsgType::Setup);
    ASSERT_TRUE(setup);
    auto connect = RawPeer::reply(*setup, Q931::MsgType::Connect);
    connect.uuPdu().field("h245Tunnelling").setBoolean(c.tunnelling);
    ASSERT_TRUE(peer.send(connect));
    if (!c.tunnelling) {
      // No fast start, no tunnel, no address: the caller offers its own H.245 address.
      auto facility = peer.readUntil(Q931::MsgType::Facility);
      ASSERT_TRUE(facility);
      EXPECT_EQ(facility->body().find("reason")->choiceName(), "startH245");
      EXPECT_TRUE(h323::transportField(*facility, "h245Address"));
    }
    ASSERT_TRUE(waitUntil([&] {
      auto call = a.FindConnectionWithLock(token);
      return call && call->GetConnectionState() >= h323::H323Connection::HasExecutedSignalConnect;
    }));
    expectClearedAtBound(clock, a, token, c.bound, c.reason);
    EXPECT_TRUE(peer.readUntil(Q931::MsgType::ReleaseComplete));
    EXPECT_TRUE(a.log.waitFor("OnConnectionCleared"));
    EXPECT_FALSE(a.log.contains("OnConnectionEstablished")) << "a call without media is not reported established";
  }
}

TEST(SilenceAfterConnect, TheAnsweringSideEndsACallWhoseCallerNeverOpensH245) {
  TestClock clock;
  TestEndPoint b{"bob"};
  b.SetServiceClock(clock.function());
  b.SetCapabilityExchangeTimeout(12s);
  RawPeer peer;
  ASSERT_TRUE(peer.connect(b.listen()));
  ASSERT_TRUE(peer.send(h323::SignalPdu::build(Q931::MsgType::Setup, 7, false)));
  auto connect = peer.readUntil(Q931::MsgType::Connect);
  ASSERT_TRUE(connect);
  EXPECT_TRUE(h323::transportField(*connect, "h245Address")) << "the caller is asked to connect for H.245";
  expectClearedAtBound(clock, b, b.incomingToken(), 12s, h323::EndedByTransportFail);
  EXPECT_TRUE(peer.readUntil(Q931::MsgType::ReleaseComplete));
  EXPECT_TRUE(b.log.waitFor("OnConnectionCleared"));
  EXPECT_TRUE(waitUntil([&] { return b.GetConnectionCount() == 0; }));
}

/// Sends a Status Enquiry every 100 ms (answering nothing else) until the call's Release Complete comes;
/// false when the connection closes without one or none comes within a generous while.
bool releasedWhileEnquiring(RawPeer& peer, uint16_t callReference, bool fromDestination) {
  const auto giveUp = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < giveUp) {
    if (!peer.send(h323::SignalPdu::build(Q931::MsgType::StatusEnquiry, callReference, fromDestination))) return false;
    pollfd readable{peer.socket().fd(), POLLIN, 0};
    while (::poll(&readable, 1, 100) == 1) {
      auto pdu = peer.read();
      if (!pdu) return false;
      if (pdu->q931().type() == Q931::MsgType::ReleaseComplete) return true;
    }
  }
  return false;
}

TEST(Ringing, StatusEnquiriesDoNotKeepACallAliveBeyondItsBound) {
  for (const bool incoming : {true, false}) {
    SCOPED_TRACE(incoming ? "ringing here" : "waiting for the far end's Connect");
    TestEndPoint b{"bob"};
    b.answer = h323::H323Connection::AnswerCallPending;
    b.SetSignallingChannelCallTimeout(1s);
    RawPeer peer;
    uint16_t callReference = 7;
    std::string token;
    if (incoming) {
      ASSERT_TRUE(peer.connect(b.listen()));
      ASSERT_TRUE(peer.send(h323::SignalPdu::build(Q931::MsgType::Setup, callReference, false)));
      ASSERT_TRUE(peer.readUntil(Q931::MsgType::Alerting));
      token = b.incomingToken();
    } else {
      ASSERT_TRUE(b.MakeCall("1234@127.0.0.1:" + std::to_string(peer.port()), token));
      ASSERT_TRUE(peer.accept());
      auto setup = peer.readUntil(Q931::MsgType::Setup);
      ASSERT_TRUE(setup);
      callReference = setup->q931().callReference();
      ASSERT_TRUE(peer.send(RawPeer::reply(*setup, Q931::MsgType::Alerting)));
    }
    EXPECT_TRUE(releasedWhileEnquiring(peer, callReference, !incoming));
    ASSERT_TRUE(b.log.waitFor("OnConnectionCleared"));
    EXPECT_EQ(b.endReason(token), h323::EndedByNoAnswer);
  }
}

TEST(FailedStart, ACallWhoseStartFailsHalfWayIsCleared) {
  struct Case {
    const char* what;
    void (*prepare)(TestEndPoint&);
    h323::CallEndReason reason;
  };
  const Case cases[] = {
      {"a hook throws while the Setup is answered", [](TestEndPoint& b) { b.incomingCallThrows = true; },
       h323::EndedByTemporaryFailure},
      {"the media threads of fast start are refused",
       [](TestEndPoint& b) {
         b.withMedia = true;
         b.mediaThreadRefused = true;
       },
       h323::EndedByLocalCongestion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestEndPoint a{"alice"};
    TestEndPoint b{"bob"};
    a.withMedia = true;
    c.prepare(b);
    std::string token;
    ASSERT_TRUE(a.MakeCall("1234@127.0.0.1:" + std::to_string(b.listen()), token));
    ASSERT_TRUE(b.log.waitFor("OnConnectionCleared"));
    EXPECT_EQ(b.endReason(b.incomingToken()), c.reason);
    EXPECT_TRUE(a.log.waitFor("OnConnectionCleared")) << "the caller hears the release";
    EXPECT_TRUE(waitUntil([&] { return b.GetConnectionCount() == 0; }));
  }
}

TEST(CallLimit, CallsWaitingForTheirCleanUpDoNotCount) {
  constexpr size_t kLimit = 8;
  // Each caller's previous call may still be ending at the callee when its next one arrives, so the callers
  // hold up to twice their number there; all call from one address, which may hold the source's share.
  const size_t callerCount = h323::H323EndPoint::GetSourceShare(kLimit) / 2;
  TestEndPoint a{"alice"};
  TestEndPoint b{"bob"};
  a.SetMaxCalls(kLimit, kLimit);
  b.SetMaxCalls(kLimit, kLimit);
  const std::string party = "1234@127.0.0.1:" + std::to_string(b.listen());
  b.cleanUp.close();  // every call the callee ends waits for its clean-up until the churn is over
  std::atomic<int> failed{0};
  std::vector<std::thread> callers;
  for (size_t i = 0; i < callerCount; ++i)
    callers.emplace_back([&] {
      for (int call = 0; call < 15; ++call) {
        std::string token;
        if (!a.MakeCall(party, token) || !waitUntil([&] {
              return a.endReason(token) || std::ranges::count(a.established(), token) > 0;
            })) {
          ++failed;
          continue;
        }
        if (a.endReason(token)) ++failed;
        a.ClearCallSynchronous(token);
      }
    });
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(failed, 0) << "calls refused with fewer than the limit live";
  EXPECT_EQ(b.GetConnectionCount(), callerCount * 15) << "all of the callee's calls still wait for their clean-up";
  b.cleanUp.open();
}

TEST_F(ConnectionFaultTest, ProgressFromTheCalleeIsReportedAsAlerting) {
  RawPeer peer;
  place(peer.port());
  ASSERT_TRUE(peer.accept());
  auto setup = peer.readUntil(Q931::MsgType::Setup);
  ASSERT_TRUE(setup);
  ASSERT_TRUE(peer.send(RawPeer::reply(*setup, Q931::MsgType::Progress)));
  EXPECT_TRUE(a.log.waitFor("OnAlerting(other)"));
}

TEST_F(ConnectionFaultTest, ASetupWithTheWrongBodyIsNamedInTheTrace) {
  TraceCapture trace;
  const uint16_t port = a.listen();
  RawPeer peer;
  ASSERT_TRUE(peer.connect(port));
  auto setup = h323::SignalPdu::build(Q931::MsgType::Setup, 1, false);
  h323::AsnValue& alerting = setup.uuPdu().field("h323-message-body").select("alerting");
  alerting.field("protocolIdentifier").setOidText(h323::kH225ProtocolId);
  h323::fillMandatory(setup.userInformation());
  ASSERT_TRUE(peer.send(setup));
  EXPECT_FALSE(peer.read());  // the endpoint closes the connection
  EXPECT_TRUE(trace.contains("carries the alerting body instead of a setup body"));
  EXPECT_FALSE(a.log.contains("CreateConnection"));
}

TEST_F(ConnectionFaultTest, AliasesChangeWhileCallsReadThem) {
  TestEndPoint b{"bob"};
  const uint16_t port = b.listen();
  std::atomic<bool> done{false};
  std::thread changer([&] {
    for (int i = 0; !done; ++i) {
      a.AddAliasName("extra" + std::to_string(i % 8));
      a.SetLocalUserName(i % 2 ? "alice" : "alicia");
      a.RemoveAliasName("extra" + std::to_string((i + 4) % 8));
    }
  });
  for (size_t i = 0; i < 20; ++i) {
    const std::string token = place(port);
    ASSERT_TRUE(waitUntil([&] { return a.established().size() == i + 1; })) << i;
    a.ClearCallSynchronous(token);
  }
  done = true;
  changer.join();
}

size_t entriesIn(const char* directory) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(directory), {}));
}

/// Sets the soft descriptor limit for the test's lifetime.
class DescriptorLimit {
public:
  explicit DescriptorLimit(rlim_t soft) {
    ::getrlimit(RLIMIT_NOFILE, &m_saved);
    rlimit lowered = m_saved;
    lowered.rlim_cur = std::min(soft, m_saved.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
  static rlim_t hard() {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    return limit.rlim_max;
  }

private:
  rlimit m_saved{};
};

/// Another loopback address than the endpoints', for callers that must come from a source of their own.
constexpr uint32_t kOtherSource = 0x7F000002;

/// Connections that never send anything, opened without waiting for each to complete (from `source`
/// when one is given).
std::vector<platform::TcpSocket> idleConnections(uint16_t port, size_t count, uint32_t source = 0) {
  std::vector<platform::TcpSocket> sockets;
  const auto address = *platform::SocketAddress::parse("127.0.0.1:" + std::to_string(port));
  for (size_t i = 0; i < count; ++i) {
    int error = 0;
    auto socket = platform::TcpSocket::startConnectFrom(source, address, error);
    if (!socket.isOpen()) break;
    sockets.push_back(std::move(socket));
  }
  return sockets;
}

/// A Setup that proposes G.711 both ways by fast start (the media goes to the discard port).
h323::SignalPdu fastStartSetup(uint16_t callReference) {
  auto setup = h323::SignalPdu::build(Q931::MsgType::Setup, callReference, false);
  h323::LogicalChannelParameters forward;
  forward.number = 1;
  forward.capability = {h323::AudioCodec::G711Alaw64k, 20};
  forward.mediaControlChannel = h323::TransportAddress{0x7F000001, 9};
  h323::LogicalChannelParameters reverse = forward;
  reverse.number = 2;
  reverse.reverse = true;
  reverse.mediaChannel = h323::TransportAddress{0x7F000001, 9};
  for (const auto& proposal : {forward, reverse})
    setup.body().field("fastStart").append().setOctets(h323::encodeFastStartChannel(proposal));
  return setup;
}

/// Connections that each send a Setup (with fast start when asked) as soon as they are made and then
/// nothing; empty when one could not be made.
std::vector<platform::TcpSocket> silentSetups(uint16_t port, size_t count, bool fastStart = false, uint32_t source = 0) {
  std::vector<platform::TcpSocket> sockets;
  for (size_t i = 0; i < count; ++i) {
    auto connection = idleConnections(port, 1, source);
    if (connection.empty()) return {};
    platform::TcpSocket& socket = sockets.emplace_back(std::move(connection.front()));
    pollfd ready{socket.fd(), POLLOUT, 0};
    if (::poll(&ready, 1, 10'000) != 1 || socket.finishConnect() != 0) return {};
    const auto reference = static_cast<uint16_t>(i + 1);
    std::vector<uint8_t> message;
    if (!(fastStart ? fastStartSetup(reference) : h323::SignalPdu::build(Q931::MsgType::Setup, reference, false))
             .encode(message) ||
        !socket.writeAll(h323::tpktFrame(message)))
      return {};
  }
  return sockets;
}

/// Calls with sound both ways, so that each runs all its media threads.
class SoundConnection : public h323::H323Connection {
public:
  using H323Connection::H323Connection;
  bool OpenAudioChannel(bool isEncoding, unsigned, h323::H323Codec& codec) override {
    return isEncoding ? codec.AttachChannel(&m_tone, false) : codec.AttachChannel(&m_heard, false);
  }
  void CleanUpOnCallEnd() override {
    m_tone.Close();
    m_heard.Close();
    H323Connection::CleanUpOnCallEnd();
  }

private:
  h323::ToneSoundChannel m_tone{1000, 8000};
  h323::RecordingSoundChannel m_heard;
};

class SoundEndPoint : public TestEndPoint {
public:
  using TestEndPoint::TestEndPoint;
  ~SoundEndPoint() override { ShutDown(); }
  std::shared_ptr<h323::H323Connection> CreateConnection(unsigned callReference) override {
    return std::make_shared<SoundConnection>(*this, callReference);
  }
};

/// The first message that arrives on `socket`; nullopt when none comes.
std::optional<h323::SignalPdu> firstMessage(platform::TcpSocket& socket) {
  RawPeer reader;
  reader.socket() = std::move(socket);
  auto pdu = reader.read();
  socket = std::move(reader.socket());
  return pdu;
}

/// How many of `setups` were refused with a Release Complete for congestion; every one gets an answer.
size_t refusedForCongestion(std::vector<platform::TcpSocket>& setups) {
  const auto congestion = h323::releaseInfoFor(h323::EndedByLocalCongestion).cause;
  size_t refused = 0;
  for (auto& socket : setups) {
    auto pdu = firstMessage(socket);
    EXPECT_TRUE(pdu) << "a caller left without an answer";
    if (!pdu || pdu->q931().type() != Q931::MsgType::ReleaseComplete) continue;
    EXPECT_EQ(pdu->q931().cause(), congestion);
    ++refused;
  }
  return refused;
}

// A flood of Setups from one address takes that source's share of the incoming calls and no more: a call
// from another address still comes in, and the room kept for the calls placed here stays free.
TEST(CallLimit, AFloodFromOneSourceLeavesRoomForAnotherAndForCallsPlacedHere) {
  TestEndPoint a{"alice"};
  TestEndPoint b{"bob"};
  TestEndPoint c{"carol"};
  b.SetMaxCalls(5, 4);
  const uint16_t bPort = b.listen();
  const uint16_t cPort = c.listen();
  auto setups = silentSetups(bPort, 20, false, kOtherSource);
  ASSERT_EQ(setups.size(), 20u);
  EXPECT_EQ(refusedForCongestion(setups), 17u) << "one source holds three of the four incoming calls";
  EXPECT_EQ(b.GetConnectionCount(), 3u);

  std::string fromAlice;
  ASSERT_TRUE(a.MakeCall("1234@127.0.0.1:" + std::to_string(bPort), fromAlice));
  EXPECT_TRUE(a.log.waitFor("OnConnectionEstablished")) << "a call from another source still comes in";
  auto more = silentSetups(bPort, 2, false, kOtherSource);
  EXPECT_EQ(refusedForCongestion(more), 2u) << "the incoming limit is reached";

  std::string token;
  ASSERT_TRUE(b.MakeCall("1234@127.0.0.1:" + std::to_string(cPort), token)) << "the room kept for placed calls";
  EXPECT_TRUE(c.log.waitFor("OnConnectionEstablished"));
  std::string another;
  EXPECT_FALSE(b.MakeCall("1234@127.0.0.1:" + std::to_string(cPort), another)) << "beyond the limit of all calls";
}

// The thread budget is read as each call starts, not once at start-up: what the system leaves changes
// while the endpoint runs. A Setup that finds no threads for a call gets a Release Complete for congestion.
TEST(ThreadBudget, IsReadAsEachCallStarts) {
  TestEndPoint b{"bob"};
  TestEndPoint c{"carol"};
  std::atomic<size_t> threads{0};
  b.SetThreadsForCalls([&] { return threads.load(); });
  b.SetMaxCalls(8, 8);
  const uint16_t bPort = b.listen();
  const std::string toCarol = "1234@127.0.0.1:" + std::to_string(c.listen());
  std::string token;

  auto refusedSetup = silentSetups(bPort, 1, false, kOtherSource);
  EXPECT_EQ(refusedForCongestion(refusedSetup), 1u) << "no threads";
  EXPECT_FALSE(b.MakeCall(toCarol, token)) << "no threads";

  threads = h323::kThreadsPerCall;
  auto admittedSetup = silentSetups(bPort, 1, false, kOtherSource);
  EXPECT_EQ(refusedForCongestion(admittedSetup), 0u) << "threads for one call";
  EXPECT_FALSE(b.MakeCall(toCarol, token)) << "the one call's threads are taken";

  threads = 2 * h323::kThreadsPerCall;
  EXPECT_TRUE(b.MakeCall(toCarol, token)) << "threads for a second call";
  EXPECT_TRUE(c.log.waitFor("OnConnectionEstablished"));
}

// The system's count reads the limit at each call start but lists the other processes' threads at most once
// a second, so that a call's start seldom pays for a listing of /proc.
TEST(ThreadBudget, TheOtherProcessesAreCountedAtMostOnceASecond) {
  platform::ManualClock clock;
  std::optional<size_t> limit = 100;
  size_t others = 5;
  int listings = 0;
  const h323::ThreadsForCalls threadsForCalls = h323::threadsForCallsFrom(
      {[&] { return limit; }, [&] { ++listings; return others; }, 10}, clock);
  const size_t keptFree = h323::kThreadsKeptFree;

  EXPECT_EQ(threadsForCalls(), 100 - 5 - 10 - keptFree);
  others = 20;
  limit = 90;
  EXPECT_EQ(threadsForCalls(), 90 - 5 - 10 - keptFree) << "the limit is read afresh, the listing stands";
  EXPECT_EQ(listings, 1);

  clock.advance(std::chrono::seconds(1));
  EXPECT_EQ(threadsForCalls(), 90 - 20 - 10 - keptFree) << "a second later the other processes are listed again";
  EXPECT_EQ(listings, 2);

  limit = 20;
  EXPECT_EQ(threadsForCalls(), 0u) << "nothing left";
  limit.reset();
  EXPECT_EQ(threadsForCalls(), SIZE_MAX) << "no limit holds";
  EXPECT_EQ(listings, 2);
}

// The system refuses every thread that the thread of the given trace name starts while a ThreadsRefused
// lives, as it does at the limit on threads. The sanitizers start threads through pthread_create of their
// own, so the tests that need it do not run under them.
class ThreadsRefused {
public:
  explicit ThreadsRefused([[maybe_unused]] const char* starter) {
#ifndef CORVANE_SANITIZED
    refusedStarter = starter;
#endif
  }
  ~ThreadsRefused() {
#ifndef CORVANE_SANITIZED
    refusedStarter = nullptr;
#endif
  }
};

// A Setup for which the system gives no signalling thread is answered with a Release Complete for
// congestion; the next one, with threads again, comes in.
TEST(ThreadRefused, ASetupWithoutASignallingThreadGetsAReleaseComplete) {
#ifdef CORVANE_SANITIZED
  GTEST_SKIP() << "the sanitizers own pthread_create";
#endif
  TestEndPoint b{"bob"};
  const uint16_t port = b.listen();
  {
    ThreadsRefused refused("H323 Listener");
    auto setups = silentSetups(port, 1);
    EXPECT_EQ(refusedForCongestion(setups), 1u);
  }
  auto setups = silentSetups(port, 1);
  EXPECT_EQ(refusedForCongestion(setups), 0u);
}

// A call whose RTP session gets no receive thread is cleared for congestion, not left up without media.
TEST(ThreadRefused, ACallWithoutAThreadForItsRtpSessionIsCleared) {
#ifdef CORVANE_SANITIZED
  GTEST_SKIP() << "the sanitizers own pthread_create";
#endif
  SoundEndPoint b{"bob"};
  const uint16_t port = b.listen();
  ThreadsRefused refused("H225 Call");  // the call's signalling thread opens its media
  RawPeer peer;
  ASSERT_TRUE(peer.connect(port));
  ASSERT_TRUE(peer.send(fastStartSetup(1)));
  auto release = peer.readUntil(Q931::MsgType::ReleaseComplete);
  ASSERT_TRUE(release);
  EXPECT_EQ(release->q931().cause(), h323::releaseInfoFor(h323::EndedByLocalCongestion).cause);
  ASSERT_TRUE(b.log.waitFor("OnConnectionCleared"));
  EXPECT_EQ(b.endReason(b.incomingToken()), h323::EndedByLocalCongestion);
}

TEST_F(ConnectionFaultTest, WaitingConnectionsLeaveTheDescriptorsKeptForMedia) {
  TestEndPoint b{"bob"};
  const uint16_t port = b.listen();
  TraceCapture trace(3);
  DescriptorLimit limit(128);
  int release[2];
  ASSERT_EQ(::pipe(release), 0);
  // Another process opens the connections, so that only the endpoint's side of them counts here.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit own{};
    ::getrlimit(RLIMIT_NOFILE, &own);
    own.rlim_cur = own.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &own);
    ::close(release[1]);
    sockaddr_in address = platform::SocketAddress{0x7F000001, port}.toSockaddr();
    for (int i = 0; i < 400; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      if (fd >= 0) ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    char byte;
    [[maybe_unused]] const auto n = ::read(release[0], &byte, 1);  // until the parent is done
    ::_exit(0);
  }
  ::close(release[0]);
  EXPECT_TRUE(waitUntil([&] { return trace.contains("descriptors kept for media"); }));
  const std::string token = place(port);
  EXPECT_TRUE(a.log.waitFor("OnConnectionEstablished"));
  EXPECT_TRUE(b.log.waitFor("OnConnectionEstablished"));
  EXPECT_GE(h323::descriptorLimit() - h323::openDescriptors(), 8u) << "left for the RTP and RTCP of both calls";
  ::close(release[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  a.ClearCallSynchronous(token);
}

TEST_F(ConnectionFaultTest, IdleConnectionsTakeNoThreadsAndDoNotBlockACall) {
  constexpr size_t kIdle = 3000;
  if (DescriptorLimit::hard() < kIdle + 1024) GTEST_SKIP() << "descriptor limit too low for the probe";
  DescriptorLimit limit(kIdle + 1024);
  TestEndPoint b{"bob"};
  const uint16_t port = b.listen();
  const size_t threads = entriesIn("/proc/self/task");
  auto idle = idleConnections(port, kIdle);
  ASSERT_EQ(idle.size(), kIdle);
  const std::string token = place(port);
  ASSERT_TRUE(a.log.waitFor("OnConnectionEstablished", 30s));
  EXPECT_TRUE(b.log.waitFor("OnConnectionEstablished"));
  // The caller's and the callee's signalling threads, and nothing for the idle connections.
  EXPECT_LE(entriesIn("/proc/self/task"), threads + 2);
  a.ClearCallSynchronous(token);
}

// A connection that comes when the full number wait for their Setup pushes out the oldest of the source
// with the most waiting: a flood of silent connections from one address pushes out its own, not a caller
// from another address that is still to send its Setup.
TEST(IncomingConnections, ANewConnectionPushesOutTheOldestOfTheBusiestSource) {
  TestEndPoint b{"bob"};
  h323::IncomingConnections waiting(b, 3, std::chrono::seconds(60));
  int error = 0;
  auto listener = platform::TcpListener::listen(*platform::SocketAddress::parse("127.0.0.1:0"), error);
  ASSERT_TRUE(listener.isOpen());
  std::vector<platform::TcpSocket> callers;  // the far ends, oldest first: one from 127.0.0.1, then a flood
  for (const uint32_t source : {0x7F000001u, kOtherSource, kOtherSource, kOtherSource, kOtherSource}) {
    callers.push_back(platform::TcpSocket::startConnectFrom(source, *listener.localAddress(), error));
    platform::TcpSocket accepted;
    ASSERT_TRUE(waitUntil([&] { return (accepted = listener.accept()).isOpen(); }));
    waiting.add(std::move(accepted));
  }
  EXPECT_EQ(waiting.size(), 3u);
  const auto closed = [&](size_t i) {
    pollfd ready{callers[i].fd(), POLLIN, 0};
    return ::poll(&ready, 1, 0) == 1;
  };
  EXPECT_TRUE(waitUntil([&] { return closed(1) && closed(2); })) << "the flood's two oldest";
  EXPECT_FALSE(closed(0)) << "the caller from another address";
  EXPECT_FALSE(closed(3) || closed(4));
}

/// Threads on the machine whose real user is `uid`: what the thread limit (RLIMIT_NPROC) counts.
size_t threadsOfUser(uid_t uid) {
  size_t count = 0;
  std::error_code ec;
  for (const auto& process : std::filesystem::directory_iterator("/proc", ec)) {
    std::error_code taskError;
    for (const auto& task : std::filesystem::directory_iterator(process.path() / "task", taskError)) {
      std::ifstream status(task.path() / "status");
      for (std::string line; std::getline(status, line);)
        if (line.starts_with("Uid:")) {
          count += std::stoul(line.substr(4)) == uid;
          break;
        }
    }
  }
  return count;
}

/// True when this process cannot start `count` more threads.
bool threadLimitBites(size_t count) {
  std::atomic<bool> release{false};
  std::vector<std::thread> started;
  bool refused = false;
  for (size_t i = 0; i < count && !refused; ++i) {
    try {
      started.emplace_back([&] {
        while (!release) std::this_thread::yield();
      });
    } catch (const std::system_error&) {
      refused = true;
    }
  }
  release = true;
  for (auto& thread : started) thread.join();
  return refused;
}

/// The probe in a child process that runs as an unprivileged user with only a few threads to spare:
/// 3,000 connections that send nothing, then a normal call. Its exit code says how far it got.
int idleConnectionsUnderAThreadLimit() {
  constexpr uid_t kNobody = 65534;
  const rlimit files{8192, 8192};
  if (::setrlimit(RLIMIT_NOFILE, &files) != 0) return 10;
  if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
      ::setresuid(kNobody, kNobody, kNobody) != 0)
    return 11;
  const rlim_t spare = threadsOfUser(kNobody) + 32;
  const rlimit threads{spare, spare};
  if (::setrlimit(RLIMIT_NPROC, &threads) != 0) return 12;
  if (!threadLimitBites(64)) return 16;
  TestEndPoint a{"alice"};
  TestEndPoint b{"bob"};
  const uint16_t port = b.listen();
  auto idle = idleConnections(port, 3000);
  if (idle.size() != 3000) return 13;
  std::string token;
  if (!a.MakeCall("1234@127.0.0.1:" + std::to_string(port), token)) return 14;
  if (!a.log.waitFor("OnConnectionEstablished", 30s) || !b.log.waitFor("OnConnectionEstablished")) return 15;
  return 0;
}

/// As above with 1,000 fast-start Setups that say nothing more, answered at once so that each call runs
/// its media threads: the incoming calls take what the thread limit leaves them, every other caller gets a
/// Release Complete, no admitted call fails half-way, and a call placed meanwhile still goes out.
int silentSetupsUnderAThreadLimit() {
  constexpr uid_t kNobody = 65534;
  const rlimit files{8192, 8192};
  if (::setrlimit(RLIMIT_NOFILE, &files) != 0) return 10;
  if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
      ::setresuid(kNobody, kNobody, kNobody) != 0)
    return 11;
  const rlim_t spare = threadsOfUser(kNobody) + 32;
  const rlimit threads{spare, spare};
  if (::setrlimit(RLIMIT_NPROC, &threads) != 0) return 12;
  if (!threadLimitBites(64)) return 16;
  SoundEndPoint b{"bob"};
  SoundEndPoint c{"carol"};
  b.SetMaxCalls(16, 12);
  const uint16_t cPort = c.listen();
  auto setups = silentSetups(b.listen(), 1000, true);
  if (setups.size() != 1000) return 13;
  std::string token;
  if (!b.MakeCall("1234@127.0.0.1:" + std::to_string(cPort), token)) return 14;
  if (!waitUntil([&] { return std::ranges::count(b.established(), token) == 1 && c.established().size() == 1; }, 30s))
    return 15;
  size_t admitted = 0;
  for (auto& socket : setups) {
    auto pdu = firstMessage(socket);
    if (!pdu) return 18;  // a caller left without an answer
    if (pdu->q931().type() != Q931::MsgType::ReleaseComplete) ++admitted;
  }
  if (admitted == 0 || admitted > b.GetMaxIncomingCalls()) return 19;
  if (b.log.contains("OnConnectionCleared")) return 20;  // an admitted call failed on the way
  return 0;
}

/// Runs `probe` in a child process and expects it to exit with 0.
void expectProbeSucceeds(int (*probe)()) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(probe());
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the probe died, signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ThreadLimit, SilentSetupsLeaveRoomForACallPlacedMeanwhile) {
  if (::getuid() != 0) GTEST_SKIP() << "lowering the thread limit of one process needs a user of its own";
  if (DescriptorLimit::hard() < 8192) GTEST_SKIP() << "descriptor limit too low for the probe";
  expectProbeSucceeds(silentSetupsUnderAThreadLimit);
}

TEST(ThreadLimit, IdleConnectionsLeaveRoomForANormalCall) {
  if (::getuid() != 0) GTEST_SKIP() << "lowering the thread limit of one process needs a user of its own";
  if (DescriptorLimit::hard() < 8192) GTEST_SKIP() << "descriptor limit too low for the probe";
  expectProbeSucceeds(idleConnectionsUnderAThreadLimit);
}

TEST_F(ConnectionFaultTest, TheListenerSurvivesRunningOutOfDescriptors) {
  TestEndPoint b{"bob"};
  const uint16_t port = b.listen();
  {
    TraceCapture trace(3);
    DescriptorLimit limit(3);  // no descriptor above standard input, output and error: accept must fail
    // Another process connects, so that this one needs no descriptor for it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      rlimit own{};
      ::getrlimit(RLIMIT_NOFILE, &own);
      own.rlim_cur = own.rlim_max;
      ::setrlimit(RLIMIT_NOFILE, &own);
      sockaddr_in address = platform::SocketAddress{0x7F000001, port}.toSockaddr();
      for (int i = 0; i < 8; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd >= 0) ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
      }
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(waitUntil([&] { return trace.contains("Cannot accept"); }));
  }
  place(port);
  EXPECT_TRUE(a.log.waitFor("OnConnectionEstablished", 30s));
}

}  // namespace
}  // namespace h323test
