// The listener's bounds against careless and hostile clients on 127.0.0.x: connection caps with eviction,
// header time-out, keep-alive limit, a stop that does not wait for a slow client, a flood of idle and slow
// connections, and bodies refused while they are read.
#include "h323stack/descriptor_reserve.h"
#include "support/wait_until.h"
#include "web/authority.h"
#include "web/connection_table.h"
#include "web/http_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <httplib.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// --- the admission table ---

TEST(ConnectionTableTest, CapsEvictTheLongestWaitingConnectionAndNeverABusyOne) {
  web::ConnectionTable table(4, 2);
  const auto a1 = table.Admit("a").admitted;
  const auto a2 = table.Admit("a").admitted;
  ASSERT_TRUE(a1 && a2);

  // The per-source cap takes the source's own longest-waiting connection.
  auto a3 = table.Admit("a");
  EXPECT_EQ(a3.evicted, a1);
  ASSERT_TRUE(a3.admitted);
  table.SetBusy(*a2, true);
  table.SetBusy(*a3.admitted, true);
  // Every connection of the source is busy: refused.
  const auto a4 = table.Admit("a");
  EXPECT_FALSE(a4.admitted);
  EXPECT_FALSE(a4.evicted);

  const auto b1 = table.Admit("b").admitted;
  const auto c1 = table.Admit("c").admitted;
  ASSERT_TRUE(b1 && c1);
  EXPECT_EQ(table.Size(), 4u);
  // The total cap: "a" holds the most but both are busy; among the waiting ones of equal count, the one
  // that has waited longest goes.
  auto d1 = table.Admit("d");
  EXPECT_EQ(d1.evicted, b1);
  EXPECT_TRUE(d1.admitted);
  // A connection that waits again after its request counts from then on.
  table.SetBusy(*a2, false);
  table.SetBusy(*c1, true);
  table.SetBusy(*c1, false);
  EXPECT_EQ(table.Admit("e").evicted, a2);  // "a" holds the most
  EXPECT_EQ(table.Size(), 4u);
}

TEST(ConnectionTableTest, AnAnsweredConnectionMakesWayFirstAndAPatientAdmissionTakesNoOther) {
  web::ConnectionTable table(8, 2);
  const auto fresh = table.Admit("a").admitted;
  const auto answered = table.Admit("a").admitted;
  ASSERT_TRUE(fresh && answered);
  table.SetBusy(*answered, true);
  const auto whileBusy = table.Admit("a", /*patient=*/true);
  EXPECT_TRUE(whileBusy.mayWait);
  EXPECT_FALSE(whileBusy.admitted || whileBusy.evicted);
  EXPECT_EQ(table.Size(), 2u);

  table.SetBusy(*answered, false);
  const auto placed = table.Admit("a", /*patient=*/true);
  EXPECT_EQ(placed.evicted, answered) << "the new connection has waited longer, but not after an answer";
  EXPECT_TRUE(placed.admitted);
  EXPECT_TRUE(table.Admit("a", /*patient=*/true).mayWait) << "no answered one is left";
  const auto impatient = table.Admit("a");
  EXPECT_EQ(impatient.evicted, fresh) << "with no answered one left, the longest wait goes";
  EXPECT_FALSE(impatient.mayWait);
}

TEST(ConnectionTableTest, AConnectionSendingItsBodyGivesWayButNotToAPatientAdmission) {
  web::ConnectionTable table(2, 2);
  const auto body = table.Admit("a").admitted;
  const auto fresh = table.Admit("b").admitted;
  ASSERT_TRUE(body && fresh);
  table.SetBusy(*body, true);
  table.SetBusy(*body, false);
  table.SetReadingBody(*body);
  EXPECT_TRUE(table.Admit("a", /*patient=*/true).admitted) << "below the source's cap";
  EXPECT_EQ(table.Size(), 2u);

  web::ConnectionTable perSource(8, 1);
  const auto sending = perSource.Admit("a").admitted;
  perSource.SetReadingBody(*sending);
  EXPECT_TRUE(perSource.Admit("a", /*patient=*/true).mayWait) << "its body may be on its way";
  EXPECT_EQ(perSource.Admit("a").evicted, sending);
}

TEST(FitToDescriptorsTest, TheCapsLeaveTheCallsTheirReserveAtALowOpenFilesLimit) {
  const web::ListenerLimits wanted;
  const struct {
    std::size_t limit;
    std::size_t open;
  } cases[] = {{96, 30}, {97, 40}, {95, 70}, {64, 60}, {1024, 40}, {65536, 500}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.limit) + " " + std::to_string(c.open));
    const auto fitted = web::FitToDescriptors(wanted, c.limit, c.open);
    EXPECT_GE(fitted.maxConnections, 1u);
    EXPECT_GE(fitted.maxConnectionsPerSource, 1u);
    EXPECT_LE(fitted.maxConnections, wanted.maxConnections);
    EXPECT_LE(fitted.maxConnectionsPerSource, wanted.maxConnectionsPerSource);
    // Its connections and those waiting for a place, when there is room for them at all.
    const std::size_t web = fitted.maxConnections + fitted.maxConnectionsPerSource;
    if (c.open + h323::kMediaDescriptorReserve + h323::kDescriptorsPerCall + 2 <= c.limit) {
      EXPECT_LE(c.open + web + h323::kMediaDescriptorReserve + h323::kDescriptorsPerCall, c.limit);
    }
  }
  const auto roomy = web::FitToDescriptors(wanted, 1024, 40);
  EXPECT_EQ(roomy.maxConnections, wanted.maxConnections) << "far from the limit nothing changes";
  EXPECT_EQ(roomy.maxConnectionsPerSource, wanted.maxConnectionsPerSource);
}

// --- the real listener ---

/// Counts the bytes of a posted body; answers "fits <bytes>".
class BodySize final : public web::Resource {
public:
  BodySize() : web::Resource("Form", web::Authority::Open()) {}
  web::HttpReply OnGET(const web::HttpRequest&) const override { return web::HttpReply::Html("form"); }
  web::HttpReply Post(const web::HttpRequest& request, const web::FormData&) const override {
    return web::HttpReply::Html("fits " + std::to_string(request.body.size()));
  }
};

/// A TCP connection to 127.0.0.1:`port` from the loopback address `source`; -1 when it fails.
int connectFrom(const char* source, int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, source, &local.sin_addr);
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void sendText(int fd, const std::string& text) {
  ASSERT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
}

/// All a connection receives until the peer closes it (or a generous 15 s pass).
std::string readToEnd(int fd) {
  std::string text;
  char buffer[4096];
  pollfd entry{fd, POLLIN, 0};
  while (::poll(&entry, 1, 15'000) > 0) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

/// True when the server has closed the connection (it reads as ended or reset).
bool closedByServer(int fd) {
  pollfd entry{fd, POLLIN, 0};
  if (::poll(&entry, 1, 15'000) <= 0) return false;
  char byte;
  return ::recv(fd, &byte, 1, MSG_PEEK) <= 0;
}

/// What a connection receives until `part` has come (or the peer closes, or a generous 15 s pass).
std::string readUntil(int fd, const std::string& part) {
  std::string text;
  char buffer[4096];
  pollfd entry{fd, POLLIN, 0};
  while (text.find(part) == std::string::npos && ::poll(&entry, 1, 15'000) > 0) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

/// True when the peer has closed the connection: a read finds its end (or a reset) at once.
bool endedNow(int fd) {
  char byte;
  const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno == ECONNRESET);
}

/// The head of a form post whose body of `length` bytes is to follow once the listener asks for it.
std::string postHead(std::size_t length) {
  return "POST /Form HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Expect: 100-continue\r\nContent-Length: " +
         std::to_string(length) + "\r\n\r\n";
}

std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class HttpListenerTest : public ::testing::Test {
protected:
  void SetUp() override {
    space.AddResource(std::make_shared<web::StringResource>("Status", web::Authority::Open(), "status"));
    space.AddResource(std::make_shared<BodySize>());
  }
  void TearDown() override {
    for (const int fd : fds) ::close(fd);
  }

  web::HttpListener& listen(web::ListenerLimits limits) {
    listener = std::make_unique<web::HttpListener>(space, limits);
    std::string error;
    EXPECT_TRUE(listener->Listen("127.0.0.1", 0, error)) << error;
    return *listener;
  }
  int open(const char* source) {
    const int fd = connectFrom(source, listener->Port());
    EXPECT_GE(fd, 0);
    fds.push_back(fd);
    return fd;
  }
  httplib::Result getStatus() const {
    httplib::Client client("127.0.0.1", listener->Port());
    client.set_connection_timeout(1);
    client.set_read_timeout(1);
    return client.Get("/Status");
  }

  web::ResourceSpace space;
  std::unique_ptr<web::HttpListener> listener;
  std::vector<int> fds;
};

TEST_F(HttpListenerTest, IdleConnectionsAtTheCapsGiveWayToNewOnes) {
  web::ListenerLimits limits;
  limits.maxConnections = 4;
  limits.maxConnectionsPerSource = 2;
  limits.headerTimeout = std::chrono::hours(1);
  limits.placeWait = std::chrono::milliseconds(10);
  listen(limits);
  const int first = open("127.0.0.2");
  open("127.0.0.2");
  ASSERT_TRUE(testsupport::waitUntil([&] { return listener->OpenConnections() == 2; }));
  open("127.0.0.2");
  EXPECT_TRUE(closedByServer(first));
  open("127.0.0.3");
  open("127.0.0.3");
  ASSERT_TRUE(testsupport::waitUntil([&] { return listener->OpenConnections() == 4; }));

  const auto reply = getStatus();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_LE(listener->OpenConnections(), 4u);
}

TEST_F(HttpListenerTest, ANewConnectionAtItsSourcesCapWaitsForAPlaceUntilOneEndsOrTheStop) {
  web::ListenerLimits limits;
  limits.maxConnectionsPerSource = 2;
  limits.headerTimeout = std::chrono::hours(1);
  limits.placeWait = std::chrono::hours(1);
  listen(limits);
  const std::string request = "GET /Status HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  const int first = open("127.0.0.2");
  open("127.0.0.2");
  ASSERT_TRUE(testsupport::waitUntil([&] { return listener->OpenConnections() == 2; }));
  const int third = open("127.0.0.2");
  sendText(third, request);
  ASSERT_TRUE(testsupport::waitUntil([&] { return listener->WaitingConnections() == 1; }));

  // The first connection is answered and ends: the third takes its place, and the second stays.
  sendText(first, request);
  EXPECT_THAT(readToEnd(first), HasSubstr("status"));
  EXPECT_THAT(readToEnd(third), HasSubstr("status"));
  EXPECT_TRUE(testsupport::waitUntil([&] { return listener->OpenConnections() == 1; }));

  open("127.0.0.2");
  const int waiting = open("127.0.0.2");
  ASSERT_TRUE(testsupport::waitUntil([&] { return listener->WaitingConnections() == 1; }));
  listener->Stop();
  EXPECT_TRUE(closedByServer(waiting));
  EXPECT_EQ(listener->WaitingConnections(), 0u);
}

TEST_F(HttpListenerTest, WhenAsManyWaitAsOneSourceMayHoldANewConnectionTakesAPlaceAtOnce) {
  web::ListenerLimits limits;
  limits.maxConnectionsPerSource = 1;
  limits.headerTimeout = std::chrono::hours(1);
  limits.placeWait = std::chrono::hours(1);
  listen(limits);
  const int first = open("127.0.0.2");
  ASSERT_TRUE(testsupport::waitUntil([&] { return listener->OpenConnections() == 1; }));
  const int waiting = open("127.0.0.2");
  ASSERT_TRUE(testsupport::waitUntil([&] { return listener->WaitingConnections() == 1; }));
  // The one waiting place is taken: the next connection pushes out the longest waiting one at once.
  open("127.0.0.2");
  EXPECT_TRUE(closedByServer(first));
  EXPECT_EQ(listener->WaitingConnections(), 1u);
  listener->Stop();
  EXPECT_TRUE(closedByServer(waiting));
}

TEST_F(HttpListenerTest, ASlowHeaderIsDroppedAndAConnectionCarriesALimitedNumberOfRequests) {
  web::ListenerLimits limits;
  limits.headerTimeout = std::chrono::milliseconds(100);
  limits.maxRequestsPerConnection = 2;
  listen(limits);
  const int slow = open("127.0.0.2");
  sendText(slow, "GET /Sta");
  EXPECT_TRUE(closedByServer(slow));

  const int pipelined = open("127.0.0.3");
  const std::string request = "GET /Status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  sendText(pipelined, request + request + request);
  const std::string replies = readToEnd(pipelined);
  EXPECT_EQ(countOf(replies, "HTTP/1.1 200"), 2u) << replies;
  EXPECT_EQ(countOf(replies, "Connection: close"), 1u) << replies;
}

TEST_F(HttpListenerTest, AnIdleKeptAliveConnectionEndsAtItsTimeOut) {
  web::ListenerLimits limits;
  limits.keepAliveTimeout = std::chrono::milliseconds(100);
  limits.headerTimeout = std::chrono::hours(1);
  listen(limits);
  const int kept = open("127.0.0.2");
  sendText(kept, "GET /Status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  const std::string reply = readToEnd(kept);
  EXPECT_THAT(reply, HasSubstr("status"));
  EXPECT_EQ(countOf(reply, "Connection: close"), 0u) << "kept alive after its reply";
  EXPECT_TRUE(endedNow(kept)) << "and closed after its wait for the next request";
}

TEST_F(HttpListenerTest, ABodyThatFallsBehindItsRateOrItsTimeIsDropped) {
  const struct {
    const char* name;
    std::size_t minRate;
    std::chrono::milliseconds bodyTimeout;
  } cases[] = {
      {"below the rate", 1000, std::chrono::hours(1)},
      {"past the time", 0, std::chrono::milliseconds(100)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    web::ListenerLimits limits;
    limits.minBodyBytesPerSecond = c.minRate;
    limits.bodyRateGrace = std::chrono::milliseconds(100);
    limits.bodyTimeout = c.bodyTimeout;
    listen(limits);
    const int slow = open("127.0.0.2");
    sendText(slow, postHead(1000));
    ASSERT_THAT(readUntil(slow, "\r\n\r\n"), HasSubstr("HTTP/1.1 100 Continue"));
    sendText(slow, "v=12345678");
    const std::string reply = readToEnd(slow);
    EXPECT_THAT(reply, HasSubstr("HTTP/1.1 400"));
    EXPECT_THAT(reply, HasSubstr("не получены целиком"));
    EXPECT_TRUE(endedNow(slow));
  }
}

TEST_F(HttpListenerTest, ConnectionsSendingTheirBodiesGiveWayAtTheCaps) {
  web::ListenerLimits limits;
  limits.maxConnections = 4;
  limits.maxConnectionsPerSource = 2;
  limits.headerTimeout = std::chrono::hours(1);
  limits.bodyTimeout = std::chrono::hours(1);
  limits.minBodyBytesPerSecond = 0;
  limits.placeWait = std::chrono::milliseconds(10);
  listen(limits);
  // Every connection has sent its header and holds its body back: none is being answered.
  const auto sendingBody = [&](const char* source) {
    const int fd = open(source);
    sendText(fd, postHead(100));
    EXPECT_THAT(readUntil(fd, "\r\n\r\n"), HasSubstr("HTTP/1.1 100 Continue"));
    return fd;
  };
  const int first = sendingBody("127.0.0.2");
  sendingBody("127.0.0.2");
  const int third = sendingBody("127.0.0.3");
  sendingBody("127.0.0.3");

  // Another address at the total cap: the longest-sending body goes.
  const auto reply = getStatus();
  ASSERT_TRUE(reply) << httplib::to_string(reply.error());
  EXPECT_EQ(reply->body, "status");
  EXPECT_TRUE(closedByServer(first));

  // The same address at its own cap: its own longest-sending body goes.
  const int own = open("127.0.0.3");
  sendText(own, "GET /Status HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  EXPECT_THAT(readToEnd(own), HasSubstr("status"));
  EXPECT_TRUE(closedByServer(third));
  EXPECT_LE(listener->OpenConnections(), 4u);
}

TEST_F(HttpListenerTest, OverlongOrOversizedRequestsAreAnsweredBeforeAnyBodyAndTheConnectionCloses) {
  web::ListenerLimits limits;
  limits.headerTimeout = std::chrono::hours(1);
  limits.bodyTimeout = std::chrono::hours(1);
  limits.minBodyBytesPerSecond = 0;
  listen(limits);
  std::string headers;
  for (int i = 0; i < 100; ++i) headers += "X-Filler-" + std::to_string(i) + ": " + std::string(1024, 'f') + "\r\n";
  const struct {
    const char* name;
    std::string request;
    const char* status;
    const char* page;
  } cases[] = {
      {"a declared gigabyte",
       "POST /Form HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
       "Content-Length: 1073741824\r\n\r\n",
       "HTTP/1.1 413", "Запрос слишком велик"},
      // A client waiting for "100 Continue" hears the refusal instead, and sends no body.
      {"a declared gigabyte waiting for Continue",
       "POST /Form HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
       "Expect: 100-continue\r\nContent-Length: 1073741824\r\n\r\n",
       "HTTP/1.1 413", "Запрос слишком велик"},
      {"a multipart form waiting for Continue",
       "POST /Form HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data\r\n"
       "Expect: 100-continue\r\nContent-Length: 1000\r\n\r\n",
       "HTTP/1.1 415", "application/x-www-form-urlencoded"},
      {"a 9 KiB address", "GET /" + std::string(9 * 1024, 'a') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
       "HTTP/1.1 414", "Адрес слишком длинный"},
      {"a 100 KiB address", "GET /" + std::string(100 * 1024, 'a') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
       "HTTP/1.1 414", "Адрес слишком длинный"},
      {"100 header lines of 1 KB", "GET /Status HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n",
       "HTTP/1.1 431", "Заголовок запроса слишком велик"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = open("127.0.0.2");
    sendText(fd, c.request);
    const std::string reply = readToEnd(fd);
    EXPECT_THAT(reply, HasSubstr(c.status));
    EXPECT_THAT(reply, HasSubstr(c.page));
    EXPECT_THAT(reply, Not(HasSubstr("100 Continue")));
    EXPECT_TRUE(endedNow(fd));
  }
}

TEST_F(HttpListenerTest, WhatARefusedOrUnreadBodyHoldsIsNeverTakenForTheNextRequest) {
  listen({});
  const std::string hidden = "GET /Status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  const std::string length = std::to_string(hidden.size());
  const struct {
    const char* name;
    std::string request;
    const char* status;
  } cases[] = {
      {"a multipart form", "POST /Form HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data\r\n"
                           "Content-Length: " + length + "\r\n\r\n" + hidden,
       "HTTP/1.1 415"},
      {"a body on a GET", "GET /Status HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + length + "\r\n\r\n" +
                              hidden, "HTTP/1.1 200"},
      {"a malformed request", "NOT A REQUEST\r\n\r\n" + hidden, "HTTP/1.1 400"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = open("127.0.0.2");
    sendText(fd, c.request);
    const std::string replies = readToEnd(fd);
    EXPECT_THAT(replies, HasSubstr(c.status));
    EXPECT_EQ(countOf(replies, "HTTP/1.1 "), 1u) << replies;
  }
}

TEST_F(HttpListenerTest, StopDoesNotWaitForSlowOrIdleClients) {
  web::ListenerLimits limits;
  limits.headerTimeout = std::chrono::hours(1);
  limits.keepAliveTimeout = std::chrono::hours(1);
  listen(limits);
  sendText(open("127.0.0.2"), "GET /Status HTTP/1.1\r\nHo");
  const int kept = open("127.0.0.3");
  sendText(kept, "GET /Status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  ASSERT_TRUE(testsupport::waitUntil([&] { return listener->OpenConnections() == 2; }));
  // Both would hold their threads for an hour; the stop closes them instead.
  listener->Stop();
  EXPECT_EQ(listener->OpenConnections(), 0u);
  EXPECT_FALSE(listener->IsRunning());
}

/// In a child process (the descriptors it holds are not the terminal's): `slow` clients from 127.0.0.2
/// that send a header byte every 100 ms and `idle` connections from 127.0.0.3 to 127.0.0.12. Writes one
/// byte to the pipe `ready` once all are connected and holds them until the pipe `release` is closed.
/// Uses only system calls after the fork.
pid_t startFlood(int port, const int (&ready)[2], const int (&release)[2], int slow = 16, int idle = 1100) {
  constexpr int kMost = 16 + 1100;
  if (slow + idle > kMost) return -1;
  static int sockets[kMost];
  static sockaddr_in sources[11];
  for (int i = 0; i < 11; ++i) {
    sources[i].sin_family = AF_INET;
    sources[i].sin_addr.s_addr = htonl(0x7f000002u + static_cast<uint32_t>(i));
  }
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(static_cast<uint16_t>(port));
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const pid_t child = ::fork();
  if (child != 0) return child;
  ::close(ready[0]);
  ::close(release[1]);
  rlimit limit{4096, 4096};
  ::setrlimit(RLIMIT_NOFILE, &limit);
  for (int i = 0; i < slow + idle; ++i) {
    sockets[i] = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in& source = sources[i < slow ? 0 : 1 + i % 10];
    if (::bind(sockets[i], reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0 ||
        ::connect(sockets[i], reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0)
      ::_exit(1);
  }
  const char one = 1;
  if (::write(ready[1], &one, 1) != 1) ::_exit(1);
  static const char header[] = "GET /Status HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (std::size_t sent = 0;; ++sent) {
    pollfd wait{release[0], POLLIN, 0};
    if (::poll(&wait, 1, 100) != 0) ::_exit(0);
    for (int i = 0; i < slow; ++i) ::send(sockets[i], header + sent % (sizeof header - 1), 1, MSG_NOSIGNAL);
  }
}

/// The soft open-files limit of the process set to `limit` while it lives.
class OpenFilesLimit {
public:
  explicit OpenFilesLimit(std::size_t limit) {
    ::getrlimit(RLIMIT_NOFILE, &m_saved);
    rlimit lowered = m_saved;
    lowered.rlim_cur = limit;
    m_set = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  }
  ~OpenFilesLimit() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
  bool set() const { return m_set; }

private:
  rlimit m_saved{};
  bool m_set = false;
};

class FloodTest : public HttpListenerTest,
                  public ::testing::WithParamInterface<std::size_t> {};

// Slow headers and idle connections, more than every cap of the listener, at the usual open-files limit
// and at a low one, near what the listener's usual caps and the calls' reserve take together (as a limit
// of about 96 is for the terminal).
TEST_P(FloodTest, SlowAndIdleFloodsLeaveTheStatusPageAndTheCallDescriptorsAlone) {
  const std::size_t lowLimitRoom = GetParam();
  OpenFilesLimit limit(lowLimitRoom ? h323::openDescriptors() + lowLimitRoom : h323::descriptorLimit());
  ASSERT_TRUE(limit.set());
  web::ListenerLimits limits;
  limits.headerTimeout = std::chrono::hours(1);
  listen(limits);
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t flood = startFlood(listener->Port(), ready, release, 16, lowLimitRoom ? 200 : 1100);
  ASSERT_GT(flood, 0);
  ::close(ready[1]);
  ::close(release[0]);
  char byte = 0;
  const bool connected = ::read(ready[0], &byte, 1) == 1;

  if (connected) {
    for (int i = 0; i < 3; ++i) {
      const auto reply = getStatus();
      ASSERT_TRUE(reply) << httplib::to_string(reply.error());
      EXPECT_EQ(reply->body, "status");
    }
    EXPECT_LE(listener->OpenConnections(), limits.maxConnections);
    EXPECT_EQ(h323::descriptorShortfall(), 0u) << "one more call and the media reserve still fit";
  }
  ::close(release[1]);
  ::close(ready[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(flood, &status, 0), flood);
  EXPECT_TRUE(connected);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

INSTANTIATE_TEST_SUITE_P(OpenFiles, FloodTest, ::testing::Values(std::size_t{0}, std::size_t{84}),
                         [](const auto& info) { return info.param ? "LowLimit" : "UsualLimit"; });

/// The process's peak resident memory in kB since the last reset of the peak.
long peakResidentKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  return -1;
}

void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

TEST_F(HttpListenerTest, AGigabyteBodyIsRefusedWhileItIsReadAndAFormOfAnySizeBelowTheLimitFits) {
  listen({});
  const std::string head =
      "POST /Form HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n";
  const std::string chunk(64 * 1024, 'a');
  char size[16];
  std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
  const std::string chunkFrame = size + chunk + "\r\n";

  struct Case {
    const char* name;
    std::string header;
    const std::string& piece;
  } cases[] = {
      {"chunked", "Transfer-Encoding: chunked\r\n\r\n", chunkFrame},
      {"with length", "Content-Length: 1073741824\r\n\r\n", chunk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    resetPeakResident();
    const long before = peakResidentKb();
    const int fd = open("127.0.0.2");
    sendText(fd, head + c.header);
    std::size_t sent = 0;
    // Send until the reply comes (or the server has closed); 1 GiB at most.
    for (pollfd entry{fd, POLLIN, 0}; sent < (std::size_t{1} << 30); sent += c.piece.size()) {
      if (::poll(&entry, 1, 0) != 0) break;
      if (::send(fd, c.piece.data(), c.piece.size(), MSG_NOSIGNAL) <= 0) break;
    }
    const std::string reply = readToEnd(fd);
    EXPECT_THAT(reply, HasSubstr("HTTP/1.1 413"));
    EXPECT_THAT(reply, HasSubstr("Запрос слишком велик"));
    EXPECT_LT(sent, std::size_t{64} << 20);
    EXPECT_LT(peakResidentKb() - before, 16 * 1024);
  }

  httplib::Client client("127.0.0.1", listener->Port());
  constexpr const char* kForm = "application/x-www-form-urlencoded";
  const auto fits = client.Post("/Form", "v=" + std::string(web::kMaxBodyBytes - 2, 'x'), kForm);
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->body, "fits " + std::to_string(web::kMaxBodyBytes));
  const auto refused = client.Post("/Form", std::string(web::kMaxBodyBytes + 1, 'x'), kForm);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 413);
}

}  // namespace
