// Loopback calls between endpoints in one process: hooks, answering, refusing, forwarding, clearing,
// fast start and tunnelling, user input and the call timers.
#include "call_fixture.h"

#include "h323stack/h225_fields.h"
#include "h323stack/tpkt.h"

#include "platform/trace.h"

#include <cstdlib>
#include <filesystem>
#include <thread>

namespace h323test {
namespace {

using h323::H323Connection;

/// CORVANE_TEST_TRACE=5 shows the stack's trace lines on standard error.
const bool kTraceFromEnvironment = [] {
  // Runs while the program's globals are initialised, before any test starts. The constant's value
  // means nothing; it exists to have the initialiser run.
  if (const char* level = std::getenv("CORVANE_TEST_TRACE")) {
    platform::trace::setLevel(std::atoi(level));
    platform::trace::setConsoleEcho(true);
  }
  return true;
}();

// Two endpoints of which b listens and a does not, so calls go from a to b. Each test gets a fresh
// pair with empty logs.
class CallTest : public ::testing::Test {
protected:
  // The handle returned by MakeCallLocked holds the connection's lock and goes out of scope on
  // return, which lets the call proceed. The token is returned even when the expectation fails.
  std::string place(TestEndPoint& from, uint16_t port, const std::string& alias = "1234") {
    std::string token;
    auto connection = from.MakeCallLocked(alias + "@127.0.0.1:" + std::to_string(port), token);
    EXPECT_TRUE(connection);
    return token;
  }
  /// Places A -> B and waits until both sides report the call established; returns A's token.
  std::string establish() {
    const std::string token = place(a, bPort);
    // Both logs are awaited because the two sides reach this state on their own threads. The logs
    // are not cleared here, so a test that calls this again has to clear them first.
    EXPECT_TRUE(a.log.waitFor("OnConnectionEstablished"));
    EXPECT_TRUE(b.log.waitFor("OnConnectionEstablished"));
    return token;
  }

  TestEndPoint a{"alice"};
  TestEndPoint b{"bob"};
  // Declared after b because its initialiser starts b's listener. Moving it above b would use an
  // endpoint that is not yet constructed.
  uint16_t bPort = b.listen();
};

TEST_F(CallTest, HookOrderOfAnOutgoingAndAnIncomingCall) {
  const std::string token = establish();
  ASSERT_TRUE(a.ClearCallSynchronous(token));
  ASSERT_TRUE(b.log.waitFor("OnConnectionCleared"));

  // Compares the whole log, so an extra, missing or repeated hook fails as well as a wrong order.
  // No alerting appears because b answers at once.
  EXPECT_EQ(a.log.events(), (std::vector<std::string>{"CreateConnection", "OnSendSignalSetup", "OnReceivedCallProceeding",
                                                      "OnReceivedSignalConnect", "OnConnectionEstablished",
                                                      "CleanUpOnCallEnd", "OnCleared", "OnConnectionCleared"}));
  EXPECT_EQ(b.log.events(), (std::vector<std::string>{"CreateConnection", "OnIncomingCall", "OnAnswerCall",
                                                      "EndPoint::OnAnswerCall", "OnConnectionEstablished",
                                                      "CleanUpOnCallEnd", "OnCleared", "OnConnectionCleared"}));
  EXPECT_EQ(a.endReason(token), h323::EndedByLocalUser);
  EXPECT_EQ(b.endReason(b.incomingToken()), h323::EndedByRemoteUser);
  EXPECT_EQ(a.GetConnectionCount(), 0u);
  // Polled for b only: ClearCallSynchronous has waited for a's side, while b may still be removing
  // its connection after logging that it was cleared.
  EXPECT_TRUE(waitUntil([&] { return b.GetConnectionCount() == 0; }));
}

TEST_F(CallTest, TokensNameTheCallReferenceOnBothSides) {
  const std::string token = establish();
  const std::string incoming = b.incomingToken();
  ASSERT_TRUE(token.starts_with("ip$localhost/"));
  // The call reference is the part behind the slash: a token "ip$localhost/77" on a's side goes
  // with one on b's side that ends in "/77".
  const std::string reference = token.substr(token.find('/') + 1);
  EXPECT_TRUE(incoming.starts_with("ip$127.0.0.1:"));
  EXPECT_TRUE(incoming.ends_with("/" + reference));
  EXPECT_TRUE(a.HasConnection(token));
  EXPECT_EQ(a.GetAllConnections(), std::vector<std::string>{token});

  auto locked = b.FindConnectionWithLock(incoming);
  ASSERT_TRUE(locked);
  EXPECT_EQ(locked->GetRemotePartyAddress(), "alice@" + locked->GetSignallingRemoteAddress());
  EXPECT_EQ(locked->GetRemotePartyName(), "alice");
  EXPECT_EQ(locked->GetDestinationAlias(), "1234");
  EXPECT_TRUE(locked->GetConnectionStartTime().has_value());
  // Released before a's connection is locked, so the test never holds both ends of one call at a
  // time here.
  locked.Unlock();

  auto caller = a.FindConnectionWithLock(token);
  ASSERT_TRUE(caller);
  EXPECT_EQ(caller->GetRemotePartyAddress(), "1234@ip$127.0.0.1:" + std::to_string(bPort));
}

TEST_F(CallTest, APendingCallIsAnsweredFromAnotherThread) {
  // The pending answer leaves the call ringing: the caller gets an alerting message but no connect
  // until someone calls AnsweringCall.
  b.answer = H323Connection::AnswerCallPending;
  const std::string token = place(a, bPort);
  ASSERT_TRUE(a.log.waitFor("OnAlerting"));
  EXPECT_FALSE(a.log.contains("OnConnectionEstablished"));

  // A failed ASSERT in here leaves just the lambda, not the test. The call then stays unanswered
  // and the wait for "OnConnectionEstablished" after the join reports it.
  std::thread link([&] {
    auto connection = b.FindConnectionWithLock(b.incomingToken());
    ASSERT_TRUE(connection);
    connection->AnsweringCall(H323Connection::AnswerCallNow);
  });
  link.join();
  ASSERT_TRUE(a.log.waitFor("OnConnectionEstablished"));
  ASSERT_TRUE(b.log.waitFor("OnConnectionEstablished"));
  const auto events = a.log.events();
  // Skips "CreateConnection" and "OnSendSignalSetup" at positions 0 and 1 and takes positions 2 to
  // 5. Compared with a call answered at once, "OnAlerting" now stands between proceeding and
  // connect.
  EXPECT_EQ(std::vector<std::string>(events.begin() + 2, events.begin() + 6),
            (std::vector<std::string>{"OnReceivedCallProceeding", "OnAlerting", "OnReceivedSignalConnect", "OnConnectionEstablished"}));
  a.ClearCallSynchronous(token);
}

TEST_F(CallTest, RefusedCallsEndWithTheReasonOfEachSide) {
  struct Case {
    const char* name;
    bool accept;
    H323Connection::AnswerCallResponse answer;
    h323::CallEndReason callee;
    h323::CallEndReason caller;
  };
  const Case cases[] = {
      {"OnIncomingCall false", false, H323Connection::AnswerCallNow, h323::EndedByNoAccept, h323::EndedByRefusal},
      {"answer denied", true, H323Connection::AnswerCallDenied, h323::EndedByAnswerDenied, h323::EndedByRefusal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without clearing, the second round would find "OnConnectionCleared" from the first one and
    // read the results before its own call had ended.
    a.log.clear();
    b.log.clear();
    b.acceptIncoming = c.accept;
    b.answer = c.answer;
    const std::string token = place(a, bPort);
    ASSERT_TRUE(a.log.waitFor("OnConnectionCleared"));
    ASSERT_TRUE(b.log.waitFor("OnConnectionCleared"));
    EXPECT_EQ(a.endReason(token), c.caller);
    EXPECT_FALSE(a.log.contains("OnConnectionEstablished"));
  }
  EXPECT_TRUE(waitUntil([&] { return b.GetConnectionCount() == 0 && a.GetConnectionCount() == 0; }));
}

TEST_F(CallTest, ClearingFromEitherSideGivesEachSideItsReason) {
  for (bool fromCaller : {true, false}) {
    SCOPED_TRACE(fromCaller ? "caller clears" : "callee clears");
    a.log.clear();
    b.log.clear();
    const std::string token = establish();
    // Read while the call is up, since the token is needed both to clear the call from b's side
    // and to look up the reason afterwards.
    const std::string incoming = b.incomingToken();
    if (fromCaller)
      a.ClearCall(token);
    else
      b.ClearCall(incoming);
    ASSERT_TRUE(a.log.waitFor("OnConnectionCleared"));
    ASSERT_TRUE(b.log.waitFor("OnConnectionCleared"));
    // The side that clears reports the local user and the other side the remote user, so the two
    // reasons swap when fromCaller changes.
    EXPECT_EQ(a.endReason(token), fromCaller ? h323::EndedByLocalUser : h323::EndedByRemoteUser);
    EXPECT_EQ(b.endReason(incoming), fromCaller ? h323::EndedByRemoteUser : h323::EndedByLocalUser);
  }
}

TEST_F(CallTest, ClearCallSynchronousWhileHoldingTheLockDoesNotDeadlock) {
  const std::string token = establish();
  // The lock is taken and the synchronous clear is made on the same thread, which is the case that
  // could block on itself. The handle stays in scope, so the connection can still be asked for its
  // state after it has been cleared.
  std::thread link([&] {
    auto locked = a.FindConnectionWithLock(token);
    ASSERT_TRUE(locked);
    EXPECT_TRUE(a.ClearCallSynchronous(token, h323::EndedByLocalUser));
    EXPECT_TRUE(locked->IsCleanedUp());
  });
  link.join();
  // Once cleared, the token is unknown: it cannot be found, locked or cleared a second time.
  EXPECT_FALSE(a.HasConnection(token));
  EXPECT_FALSE(a.FindConnectionWithLock(token));
  EXPECT_FALSE(a.ClearCallSynchronous(token));
}

TEST_F(CallTest, ForwardingSendsTheCallerToAThirdEndpoint) {
  // Local to the test, so it is destroyed before a and b. Its call is therefore cleared at the end
  // of the body while all three endpoints still exist.
  TestEndPoint c{"carol"};
  const uint16_t cPort = c.listen();
  b.forwardTo = "5678@127.0.0.1:" + std::to_string(cPort);
  // Makes a's hook return false, which asks the stack to place the new call itself.
  a.followForward = true;
  const std::string token = place(a, bPort);
  ASSERT_TRUE(a.log.waitFor("OnConnectionForwarded"));
  EXPECT_EQ(a.forwarded(), "5678@ip$127.0.0.1:" + std::to_string(cPort));
  ASSERT_TRUE(c.log.waitFor("OnConnectionEstablished"));
  ASSERT_TRUE(b.log.waitFor("OnConnectionCleared"));
  // Looks up the reason by token because a has two calls here, and the event name in the log does
  // not tell which of them was cleared.
  EXPECT_TRUE(waitUntil([&] { return a.endReason(token).has_value(); }));
  EXPECT_EQ(a.endReason(token), h323::EndedByCallForwarded);
  EXPECT_EQ(b.endReason(b.incomingToken()), h323::EndedByCallForwarded);
  EXPECT_EQ(c.incomingToken().substr(0, 13), "ip$127.0.0.1:");
  // Clears all calls because the test has no token for the one the stack placed to c.
  a.ClearAllCalls();
  EXPECT_TRUE(c.log.waitFor("OnConnectionCleared"));
}

TEST_F(CallTest, ForwardingReportedOnlyWhenTheEndpointSaysSo) {
  // followForward stays false, so a's hook returns true: the forward is reported, the call is
  // cleared and the new address is not dialled. It therefore does not matter that nothing is
  // expected to listen there.
  b.forwardTo = "99@127.0.0.1:1";
  const std::string token = place(a, bPort);
  ASSERT_TRUE(a.log.waitFor("OnConnectionCleared"));
  EXPECT_EQ(a.forwarded(), "99@ip$127.0.0.1:1");
  EXPECT_EQ(a.endReason(token), h323::EndedByCallForwarded);
  EXPECT_TRUE(waitUntil([&] { return a.GetConnectionCount() == 0; }));
}

// One way of negotiating channels, as features switched on. The endpoint's setters disable
// features, so the test passes each flag negated.
struct MediaCase {
  const char* name;
  bool fastStart;
  bool tunnelling;
  bool h245InSetup;
};

class MediaControlTest : public CallTest, public ::testing::WithParamInterface<MediaCase> {};

TEST_P(MediaControlTest, ChannelsOpenWithAndWithoutFastStartAndTunnelling) {
  const MediaCase& p = GetParam();
  // Both ends get the same settings, and before the call is placed, since these choices are made
  // while it is set up.
  for (TestEndPoint* e : {&a, &b}) {
    e->withMedia = true;
    e->DisableFastStart(!p.fastStart);
    e->DisableH245Tunneling(!p.tunnelling);
    e->DisableH245inSetup(!p.h245InSetup);
  }
  const std::string token = establish();
  auto caller = a.FindConnectionWithLock(token);
  auto callee = b.FindConnectionWithLock(b.incomingToken());
  ASSERT_TRUE(caller && callee);
  EXPECT_EQ(caller->IsFastStartActive(), p.fastStart);
  EXPECT_EQ(callee->IsFastStartActive(), p.fastStart);
  EXPECT_EQ(caller->IsH245Tunnelling(), p.tunnelling);
  // Plain pointers, valid while the endpoints keep the call, which is until it is cleared below.
  // They allow the counters to be polled after both locks are released; holding the locks would
  // stop the stack from opening the channels.
  auto* callerConnection = caller.as<TestConnection>();
  auto* calleeConnection = callee.as<TestConnection>();
  caller.Unlock();
  callee.Unlock();
  // Each side transmits one channel and receives one, by fast start or by H.245.
  EXPECT_TRUE(waitUntil([&] { return callerConnection->startedChannels == 2 && calleeConnection->startedChannels == 2; }));
  EXPECT_TRUE(waitUntil([&] {
    // Locks afresh on each poll and releases on return, so the H.245 exchange can advance between
    // polls. An empty handle makes the poll false rather than being dereferenced.
    auto c = a.FindConnectionWithLock(token);
    return c && c->IsH245Connected() && !c->GetRemoteCapabilities().empty();
  }));
  auto channel = a.FindConnectionWithLock(token);
  ASSERT_TRUE(channel);
  ASSERT_NE(channel->FindChannel(1, true), nullptr);
  EXPECT_EQ(channel->FindChannel(1, false)->GetCapability().name(), "G.711-ALaw-64k{sw}");
  channel.Unlock();
  a.ClearCallSynchronous(token);
  EXPECT_TRUE(b.log.waitFor("OnConnectionCleared"));
  EXPECT_EQ(b.endReason(b.incomingToken()), h323::EndedByRemoteUser);
}

// The modes differ in few flags each, so a failure points to one path: "h245Tunnelled" and
// "h245InSetup" differ in the last flag alone. The generator turns the case name into the test
// name, which must consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Modes, MediaControlTest,
                         ::testing::Values(MediaCase{"fastStartTunnelled", true, true, true},
                                           MediaCase{"fastStartSeparateH245", true, false, false},
                                           MediaCase{"h245Tunnelled", false, true, false},
                                           MediaCase{"h245InSetup", false, true, true},
                                           MediaCase{"h245Separate", false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CallTest, ACalleeThatDoesNotTunnelGetsSeparateH245) {
  // Only b refuses to tunnel; a keeps its defaults. The checks are made on a, which has to give up
  // tunnelling and still end with H.245 connected.
  b.DisableH245Tunneling(true);
  const std::string token = establish();
  auto caller = a.FindConnectionWithLock(token);
  ASSERT_TRUE(caller);
  EXPECT_FALSE(caller->IsH245Tunnelling());
  EXPECT_TRUE(caller->IsH245Connected());
  EXPECT_FALSE(caller->GetRemoteCapabilities().empty());
}

class UserInputTest : public CallTest, public ::testing::WithParamInterface<H323Connection::SendUserInputModes> {};

TEST_P(UserInputTest, UserInputArrivesAsSent) {
  const std::string token = establish();
  // Runs of equal characters show whether repeated keys get merged or lost on the way, which a
  // text of distinct characters would not reveal.
  const std::string text = "####11####1####";
  {
    // The scope gives the lock back before the wait below.
    auto caller = a.FindConnectionWithLock(token);
    ASSERT_TRUE(caller);
    caller->SetSendUserInputMode(GetParam());
    caller->SendUserInput(text);
    caller->SendUserInputTone('!', 200);
  }
  // Holds the connection by shared pointer and without its lock, so polling does not keep the
  // callee from receiving. The cast is valid because TestEndPoint creates nothing but
  // TestConnections.
  auto callee = b.FindConnectionWithoutLocks(b.incomingToken());
  ASSERT_TRUE(callee);
  auto* receiver = static_cast<TestConnection*>(callee.get());
  // Expects "####11####1####!" in all modes, since the receiver appends strings and single tones
  // to the same text. On failure the text received so far is printed.
  EXPECT_TRUE(waitUntil([&] { return receiver->userInput() == text + "!"; })) << receiver->userInput();
  a.ClearCallSynchronous(token);
}

INSTANTIATE_TEST_SUITE_P(Modes, UserInputTest,
                         ::testing::Values(H323Connection::SendUserInputAsQ931, H323Connection::SendUserInputAsString,
                                           H323Connection::SendUserInputAsTone,
                                           H323Connection::SendUserInputAsInlineRFC2833));

// What a hook of the application throws is traced and dropped: the call takes the next message, a clean-up
// that throws still clears the call, and the endpoint goes on taking calls.
TEST_F(CallTest, AHookThatThrowsEndsNeitherTheCallNorTheEndpoint) {
  // Each flag is used up by the first hook that meets it: "lost" throws and is not recorded,
  // "kept" then arrives, and the clean-up of the second call no longer throws.
  b.userInputThrows = true;
  b.cleanUpThrows = true;
  const std::string token = establish();
  {
    auto caller = a.FindConnectionWithLock(token);
    ASSERT_TRUE(caller);
    // Strings are needed here because the throwing switch is read in OnUserInputString and not in
    // the tone hook.
    caller->SetSendUserInputMode(H323Connection::SendUserInputAsString);
    caller->SendUserInput("lost");
    caller->SendUserInput("kept");
  }
  auto callee = b.FindConnectionWithoutLocks(b.incomingToken());
  ASSERT_TRUE(callee);
  auto* receiver = static_cast<TestConnection*>(callee.get());
  EXPECT_TRUE(waitUntil([&] { return receiver->userInput() == "kept"; })) << receiver->userInput();
  // Drops the test's own reference, so that it does not keep the connection alive while the call
  // is cleared.
  callee.reset();
  ASSERT_TRUE(a.ClearCallSynchronous(token));
  EXPECT_TRUE(waitUntil([&] { return b.GetConnectionCount() == 0; }));
  EXPECT_TRUE(b.log.contains("OnConnectionCleared"));

  // Cleared because the waits below are for the second call, and b's log already holds both events
  // from the first.
  b.log.clear();
  const std::string second = place(a, bPort);
  EXPECT_TRUE(b.log.waitFor("OnConnectionEstablished"));
  ASSERT_TRUE(a.ClearCallSynchronous(second));
  EXPECT_TRUE(b.log.waitFor("OnConnectionCleared"));
}

TEST_F(CallTest, DurationLimitEndsTheCall) {
  const std::string token = establish();
  // Taken before the limit is set, so the measured time cannot come out shorter than the two
  // seconds even if the thread is held up in between.
  const auto start = std::chrono::steady_clock::now();
  {
    auto caller = a.FindConnectionWithLock(token);
    ASSERT_TRUE(caller);
    caller->SetEnforcedDurationLimit(2);
  }
  ASSERT_TRUE(a.log.waitFor("OnConnectionCleared"));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_EQ(a.endReason(token), h323::EndedByDurationLimit);
  ASSERT_TRUE(b.log.waitFor("OnConnectionCleared"));
  EXPECT_EQ(b.endReason(b.incomingToken()), h323::EndedByRemoteUser);
}

TEST_F(CallTest, NoSignallingBeforeConnectEndsTheCallAtTheReadTimeOut) {
  // Nobody answers the pending call, so what ends it is a's timeout of 300 ms, set before the call
  // is placed. The callee's side is then cleared as well.
  b.answer = H323Connection::AnswerCallPending;
  a.SetSignallingChannelCallTimeout(300ms);
  const std::string token = place(a, bPort);
  ASSERT_TRUE(a.log.waitFor("OnConnectionCleared"));
  EXPECT_EQ(a.endReason(token), h323::EndedByNoAnswer);
  ASSERT_TRUE(b.log.waitFor("OnConnectionCleared"));
}

TEST_F(CallTest, CallToANonListeningPortFailsToConnect) {
  platform::TcpListener reserved;
  int error = 0;
  // Binds to port 0 to learn a port number from the system, then closes the listener, so the call
  // goes to a port that nothing of this test listens on.
  reserved = platform::TcpListener::listen(*platform::SocketAddress::parse("127.0.0.1:0"), error);
  const uint16_t port = reserved.localAddress()->port;
  reserved.close();
  const std::string token = place(a, port);
  ASSERT_TRUE(a.log.waitFor("OnConnectionCleared"));
  EXPECT_EQ(a.endReason(token), h323::EndedByConnectFail);
  std::string unused;
  // An address with nothing behind the at sign is turned down at once: the handle is empty and
  // there is no call to wait for.
  EXPECT_FALSE(a.MakeCallLocked("1234@", unused));
}

/// A far end made by hand: answers a Setup with Connect, then drops the connection without a word.
TEST_F(CallTest, AVanishedFarEndClearsTheCallWithinASecond) {
  int error = 0;
  auto listener = platform::TcpListener::listen(*platform::SocketAddress::parse("127.0.0.1:0"), error);
  ASSERT_TRUE(listener.isOpen());
  const uint16_t port = listener.localAddress()->port;
  const std::string token = place(a, port);

  platform::TcpSocket peer;
  // Accept is polled, and the accepted socket is stored from inside the condition so that it
  // survives the successful poll.
  ASSERT_TRUE(waitUntil([&] { return (peer = listener.accept()).isOpen(); }));
  h323::TpktReassembler stream;
  std::optional<h323::H323SignalPDU> setup;
  std::array<uint8_t, 4096> buffer;
  // TCP may deliver the Setup in pieces, so what is read is fed to the reassembler until it yields
  // a complete frame. A read of zero or less means that the caller has closed or failed, and ends
  // the test.
  while (!setup) {
    auto n = peer.readSome(buffer);
    ASSERT_GT(n, 0);
    stream.feed(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(n)));
    if (auto payload = stream.next()) {
      std::string why;
      // Creates the value for decode to fill and also ends the loop, so only the first message is
      // looked at.
      setup.emplace();
      ASSERT_TRUE(h323::H323SignalPDU::decode(*payload, *setup, &why)) << why;
    }
  }
  // The Connect repeats the call reference and the call identifier of the received Setup, which
  // tie it to the caller's call.
  auto connect = h323::H323SignalPDU::build(h323::Q931::MsgType::Connect, setup->q931().callReference(), true);
  connect.body().field("callIdentifier").field("guid") = *setup->body("setup")->find("callIdentifier")->find("guid");
  std::vector<uint8_t> message;
  ASSERT_TRUE(connect.encode(message));
  ASSERT_TRUE(peer.writeAll(h323::tpktFrame(message)));
  // Waits until the caller has taken the Connect, so the connection breaks in an answered call.
  // Closing earlier would test a failure during call setup instead.
  ASSERT_TRUE(a.log.waitFor("OnReceivedSignalConnect"));

  // Taken before the close, so the measured time covers the whole reaction and the one-second
  // bound is not flattered.
  const auto vanished = std::chrono::steady_clock::now();
  peer.close();
  ASSERT_TRUE(a.log.waitFor("OnConnectionCleared"));
  EXPECT_LT(std::chrono::steady_clock::now() - vanished, 1s);
  EXPECT_EQ(a.endReason(token), h323::EndedByTransportFail);
}

TEST_F(CallTest, GarbageOnTheListenerIsDroppedWithoutACall) {
  int error = 0;
  auto socket = platform::TcpSocket::connect(*platform::SocketAddress::parse("127.0.0.1:" + std::to_string(bPort)), 2s, error);
  ASSERT_TRUE(socket.isOpen());
  // The length of 9 counts the four header bytes and the five that follow, so the frame itself is
  // complete. It gets past the framing and is rejected when its content is decoded.
  const uint8_t junk[] = {3, 0, 0, 9, 0x08, 0x02, 0x00, 0x01, 0x05};  // a TPKT frame whose Q.931 is cut short
  ASSERT_TRUE(socket.writeAll(junk));
  std::array<uint8_t, 16> buffer;
  // Zero means end of stream. This also orders the test: once the endpoint has closed the
  // connection it is done with the junk, so the check that no connection was created does not come
  // too early.
  EXPECT_EQ(socket.readSome(buffer), 0);  // the endpoint closes the connection
  EXPECT_FALSE(b.log.contains("CreateConnection"));
}

// Listing /proc/self/fd opens a descriptor that appears in the listing. It is counted before and
// after alike, so it cancels out in the comparison.
size_t entriesIn(const char* directory) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(directory), {}));
}

TEST_F(CallTest, ThousandCallsLeaveNoConnectionThreadOrDescriptorBehind) {
  // Taken with b already listening and no call made yet, so the listener's thread and socket
  // belong to the baseline and what calls add does not.
  const size_t threads = entriesIn("/proc/self/task");
  const size_t descriptors = entriesIn("/proc/self/fd");
  constexpr size_t kCycles = 1000;
  for (size_t i = 0; i < kCycles; ++i) {
    const std::string token = place(a, bPort);
    // Counts established calls instead of waiting for the log event, which the first call would
    // satisfy for all later ones. In the round with i = 0 both lists must hold one token, in the
    // last round 1000.
    ASSERT_TRUE(waitUntil([&] { return a.established().size() == i + 1 && b.established().size() == i + 1; })) << i;
    ASSERT_TRUE(a.ClearCallSynchronous(token));
  }
  // Polled in this order because threads and descriptors can go slightly after the connections
  // that used them. The counts must return to exactly the baseline, so a single leak in a thousand
  // calls is enough to fail.
  EXPECT_TRUE(waitUntil([&] { return a.GetConnectionCount() == 0 && b.GetConnectionCount() == 0; }));
  EXPECT_TRUE(waitUntil([&] { return entriesIn("/proc/self/task") == threads; })) << entriesIn("/proc/self/task");
  EXPECT_TRUE(waitUntil([&] { return entriesIn("/proc/self/fd") == descriptors; })) << entriesIn("/proc/self/fd");
}

}  // namespace
}  // namespace h323test
