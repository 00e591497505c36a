// Calls against far ends made by hand: what other endpoints send that ours does not, and faults a peer or
// a busy process can provoke in the connection.
#include "call_fixture.h"
#include "raw_peer.h"

#include "h323stack/asn_defaults.h"
#include "h323stack/h225_fields.h"
#include "h323stack/pdu_fields.h"

#include "platform/trace.h"

#include <grp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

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

/// Connections that never send anything, opened without waiting for each to complete.
std::vector<platform::TcpSocket> idleConnections(uint16_t port, size_t count) {
  std::vector<platform::TcpSocket> sockets;
  const auto address = *platform::SocketAddress::parse("127.0.0.1:" + std::to_string(port));
  for (size_t i = 0; i < count; ++i) {
    int error = 0;
    auto socket = platform::TcpSocket::startConnect(address, error);
    if (!socket.isOpen()) break;
    sockets.push_back(std::move(socket));
  }
  return sockets;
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

TEST(ThreadLimit, IdleConnectionsLeaveRoomForANormalCall) {
  if (::getuid() != 0) GTEST_SKIP() << "lowering the thread limit of one process needs a user of its own";
  if (DescriptorLimit::hard() < 8192) GTEST_SKIP() << "descriptor limit too low for the probe";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(idleConnectionsUnderAThreadLimit());
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the probe died, signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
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
