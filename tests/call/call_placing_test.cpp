// Placing calls for a button between terminals on 127.0.0.1: refusals, the remote-party rules, the
// switch address from a Connect, and forwarding (on request, by the far end, after the no-answer time).
#include "call/call_property_data.h"
#include "call/my_connection.h"
#include "foundation/host_address.h"
#include "foundation/message_codes.h"
#include "terminal_fixture.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <unistd.h>

namespace calltest {
namespace {

using h323::H323Connection;
using ::testing::HasSubstr;
using testsupport::waitUntil;
using Call = call::CMyConnection;

/// The number plan reads the process's settings store: point it at a test store for the test's life.
class SettingsStoreGuard {
public:
  // The store is held by address and must outlive the guard. The tests declare the guard after the
  // terminal whose `config` it takes, so the guard is destroyed first.
  explicit SettingsStoreGuard(platform::ConfigStore& store) { platform::setSettingsStore(&store); }
  ~SettingsStoreGuard() { platform::setSettingsStore(nullptr); }
};

/// Waits for the call `terminal` received and returns it locked.
engine::ConnectionLock Received(TestTerminal& terminal) {
  // Unlike a wait for an established call, this returns a call that is still waiting for its
  // answer, as the forwarding tests need. It is empty when no call comes in time.
  engine::ConnectionLock found;
  waitUntil([&] {
    for (const std::string& token : terminal.endpoint.GetAllConnections()) {
      engine::ConnectionLock c(terminal.endpoint.FindConnectionWithLock(token));
      if (c && c->IsAnsweringSide()) {
        found = std::move(c);
        return true;
      }
    }
    return false;
  });
  return found;
}

using Operation = std::function<engine::ConnectionPort*(call::CMyEndPoint&, const foundation::USER_REQUEST_MSG&, std::string&)>;

// The name serves only the trace, which tells which operation failed.
struct Named {
  const char* name;
  Operation place;
};

const std::vector<Named>& Operations() {
  // The lambdas bring the operations to one signature; MakeConferenceJoinCall takes one argument
  // more, which its lambda fills in. The list is built once, at the first call.
  static const std::vector<Named> ops = {
      {"MakeSimplexCall", [](auto& e, const auto& r, auto& t) { return e.MakeSimplexCall(r, t); }},
      {"MakeDuplexPttCall", [](auto& e, const auto& r, auto& t) { return e.MakeDuplexPttCall(r, t); }},
      {"MakeMixListeningCall", [](auto& e, const auto& r, auto& t) { return e.MakeMixListeningCall(r, t); }},
      {"MakeListeningCall", [](auto& e, const auto& r, auto& t) { return e.MakeListeningCall(r, t); }},
      {"MakeConferenceInviteCall", [](auto& e, const auto& r, auto& t) { return e.MakeConferenceInviteCall(r, t); }},
      {"MakeConferenceJoinCall", [](auto& e, const auto& r, auto& t) { return e.MakeConferenceJoinCall(r, "", t); }},
      {"MakeCircularCall", [](auto& e, const auto& r, auto& t) { return e.MakeCircularCall(r, t); }},
      {"MakeRadiostationCall", [](auto& e, const auto& r, auto& t) { return e.MakeRadiostationCall(r, t); }},
      {"MakeCallLocked", [](auto& e, const auto& r, auto& t) { return e.MakeCallLocked(r, t); }},
  };
  return ops;
}

TEST(CallPlacing, RefusalsPerOperation) {
  TestTerminal a, b;
  const std::string address = b.address();
  std::string live;
  // The temporary lock goes at the end of the statement, while the call itself lives on in the
  // endpoint and occupies button 1 for the loop below.
  ASSERT_TRUE(engine::ConnectionLock(a.endpoint.MakeSimplexCall(Request(address, 1), live)));
  for (const Named& op : Operations()) {
    SCOPED_TRACE(op.name);
    // Set anew for each operation, because the token is passed by reference and an operation may
    // change it.
    std::string token = live;  // MakeCallLocked tests the call the caller names
    EXPECT_FALSE(engine::ConnectionLock(op.place(a.endpoint, Request(address, 1), token))) << "button 1 has a call";
    token.clear();
    EXPECT_FALSE(engine::ConnectionLock(op.place(a.endpoint, Request("", 2), token))) << "empty address";
  }
  // Still the one live call: no refused operation left a connection behind.
  EXPECT_EQ(a.endpoint.GetAllConnections().size(), 1u);
  EXPECT_FALSE(a.endpoint.AnswerCall(live, nullptr)) << "a registered call is not answered again";
  EXPECT_FALSE(a.endpoint.UserClearCall(Request(address, 5))) << "button 5 has no call";
  EXPECT_FALSE(a.endpoint.AttachButtonReference("ip$localhost/999", Request(address, 5)));

  // MakeCallLocked goes on over no live call or over a listening call of that button.
  std::string token;
  // The same button and address as in the refused attempts. Here the token is empty and names no
  // live call, so MakeCallLocked goes on and writes a new token into it.
  engine::ConnectionLock second(a.endpoint.MakeCallLocked(Request(address, 1), token));
  ASSERT_TRUE(second);
  EXPECT_NE(token, live);
  // Lets this call's lock go before the next call is placed.
  second.reset();
  std::string listening;
  ASSERT_TRUE(engine::ConnectionLock(a.endpoint.MakeListeningCall(Request(address, 3), listening)));
  EXPECT_FALSE(a.endpoint.GetCallRequest(listening, nullptr)) << "listening calls are not registered";
  // The test registers the listening call itself, so that the button has a call for MakeCallLocked
  // to go over.
  a.endpoint.RegisterCallRequest(listening, Request(address, 3));
  ASSERT_TRUE(waitUntil([&] {  // a listening call is one once its Setup has gone
    engine::ConnectionLock c(a.endpoint.FindConnectionWithLock(listening));
    return c && c->IsListeningCall();
  }));
  // A copy, because the operation writes the new call's token over its argument.
  std::string over = listening;
  EXPECT_TRUE(engine::ConnectionLock(a.endpoint.MakeCallLocked(Request(address, 3), over)));
}

TEST(CallPlacing, RemotePartyRules) {
  TestTerminal a, b;
  SettingsStoreGuard settings(a.config);
  const uint16_t port = b.listen();
  // A loopback address of this test's own, so that the number plan's host (port 1720) is ours alone.
  const std::string planHost = "127.1." + std::to_string(getpid() % 250) + "." + std::to_string(1 + getpid() % 200);
  TestTerminal c;
  ASSERT_TRUE(c.endpoint.StartListener("ip$" + planHost + ":1720"));
  a.config.setString("NumberPlan", "300", planHost);

  struct Case {
    const char* name;
    foundation::USER_REQUEST_MSG request;
    TestTerminal* callee;
    const char* room;  // the number the callee sees dialled
  };
  // The first two rows dial the same number. With b's address as the gateway text, 300 reaches b,
  // which sees it as the dialled room; without that text the plan entry leads to c, which sees no
  // room.
  const Case cases[] = {
      {"a gateway text bypasses the number plan", Request("300", 1, "127.0.0.1:" + std::to_string(port)), &b, "300"},
      {"the number plan converts the number", Request("300", 2), &c, ""},
      {"an unconvertible number is called as typed", Request("127.0.0.1:" + std::to_string(port), 3), &b, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::string token;
    ASSERT_TRUE(engine::ConnectionLock(a.endpoint.MakeSimplexCall(k.request, token)));
    engine::ConnectionLock received = Received(*k.callee);
    ASSERT_TRUE(received);
    EXPECT_TRUE(received->IsSimplexCall());
    EXPECT_EQ(received->GetConferenceRoom(), k.room);
    // Lets the callee's lock go before the call is cleared, since the wait below needs the call to
    // leave the callee's list.
    received.reset();
    EXPECT_TRUE(a.endpoint.UserClearCall(k.request));
    // The first and third rows share b. A call left over from one would be the first answering
    // call Received finds in the other.
    EXPECT_TRUE(waitUntil([&] { return k.callee->endpoint.GetAllConnections().empty(); }));
  }
}

/// A terminal whose answers carry a switch address in the Connect, as a switching peer's do.
class SwitchingEndPoint : public call::CMyEndPoint {
public:
  using CMyEndPoint::CMyEndPoint;
  ~SwitchingEndPoint() override { ShutDown(); }  // the calls end while this class's hooks exist
  // Defined below, once the connection class it creates is complete.
  std::shared_ptr<h323::H323Connection> CreateConnection(unsigned callReference) override;
};

class SwitchingConnection : public Call {
public:
  using Call::Call;
  AnswerCallResponse OnAnswerCall(const std::string& caller, const h323::H323SignalPDU& setup,
                                  h323::H323SignalPDU& connect) override {
    // The address is written into the Connect before the base class decides on the answer, so
    // whatever answer it gives goes out with the edited record.
    call::EditWireRecord(connect, [](foundation::CALL_PROPERTY_DATA& r) {
      r.bSwitchAddress = 1;
      call::SetWireText(r.szSwitchAddress, "99@10.0.0.9");
    });
    return Call::OnAnswerCall(caller, setup, connect);
  }
};

// Every call of this terminal is made as a SwitchingConnection, which is how the edited answer
// gets in.
std::shared_ptr<h323::H323Connection> SwitchingEndPoint::CreateConnection(unsigned callReference) {
  return std::make_shared<SwitchingConnection>(*this, callReference, linkQueue());
}

TEST(CallPlacing, TheSwitchAddressOfAConnectUnlessSecondDevicesAreInUse) {
  // Each pass has its own pair of terminals, so nothing of the first call reaches the second.
  for (bool secondDevices : {false, true}) {
    SCOPED_TRACE(secondDevices ? "second devices" : "own devices");
    TestTerminal a;
    BasicTerminal<SwitchingEndPoint> b;
    b.endpoint.UpdateSettings([](call::EndPointSettings& s) { s.autoAnswer = true; });
    std::string token;
    {
      engine::ConnectionLock placed(a.endpoint.MakeCallLocked(Request(b.address()), token));
      ASSERT_TRUE(placed);
      // The choice has to stand when the Connect arrives, so it is made under the lock that the
      // placing returned.
      static_cast<Call*>(placed.get())->SetUseSecondDevices(secondDevices);
    }
    // The caller is established only through the Connect, so after this wait its switch address
    // has been taken or passed over. Checking sooner could find none for the wrong reason.
    ASSERT_TRUE(waitUntil([&] {
      engine::ConnectionLock c(a.endpoint.FindConnectionWithLock(token));
      return c && static_cast<Call*>(c.get())->IsEstablished();
    }));
    engine::ConnectionLock placed(a.endpoint.FindConnectionWithLock(token));
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->HasSwitchAddress(), !secondDevices);
    if (!secondDevices) {
      EXPECT_EQ(static_cast<Call*>(placed.get())->GetSwitchAddress(), "99@10.0.0.9");
    }
  }
}

/// A terminal that leaves every incoming call waiting for the operator.
class PendingEndPoint : public call::CMyEndPoint {
public:
  using CMyEndPoint::CMyEndPoint;
  ~PendingEndPoint() override { ShutDown(); }  // the calls end while this class's hooks exist
  H323Connection::AnswerCallResponse OnAnswerCall(H323Connection&, const std::string&, const h323::H323SignalPDU&,
                                                  h323::H323SignalPDU&) override {
    // The call stays unanswered until AnswerCall, a forward or the caller ends the wait, which
    // gives the no-answer timer time to run.
    return H323Connection::AnswerCallPending;
  }
};

template <class EndPoint>
bool Forwarded(BasicTerminal<EndPoint>& terminal) {
  // Both codes count: the first reports a forward that was made, the second one that was refused,
  // as in the test with an empty party below.
  for (const Posted& p : terminal.drain())
    if (p.code == foundation::CONNECTION_FORWARD_CALL || p.code == foundation::CONNECTION_FORWARD_CALL_2) return true;
  return false;
}

TEST(CallPlacing, ForwardOnNoAnswerRunsOnTheTestClock) {
  // What happens to the call between the fourteenth second and the fifteenth, when the forward is
  // due.
  enum class After14s { Nothing, Answered, CallerGaveUp };
  for (After14s after : {After14s::Nothing, After14s::Answered, After14s::CallerGaveUp}) {
    SCOPED_TRACE(static_cast<int>(after));
    // Declared before b, which runs on it, so the clock outlives the terminal. The caller and the
    // target are not given it.
    platform::ManualClock clock;
    TestTerminal a, target;
    BasicTerminal<PendingEndPoint> b(clock);
    const std::string forwardTo = target.address();
    b.endpoint.UpdateSettings([&](call::EndPointSettings& s) {
      s.forwardOnNoAnswerTime = 15;
      s.forwardOnNoAnswerNumber = forwardTo;
    });
    std::string token;
    const foundation::USER_REQUEST_MSG request = Request(b.address());
    ASSERT_TRUE(engine::ConnectionLock(a.endpoint.MakeCallLocked(request, token)));
    std::string incoming;
    // The clock may move only once the timer runs. A timer started after the 14 s step would be
    // due at 29 s, and the forward expected at 15 s would not come.
    ASSERT_TRUE(waitUntil([&] {
      for (const std::string& t : b.endpoint.GetAllConnections()) {
        engine::ConnectionLock c(b.endpoint.FindConnectionWithLock(t));
        if (c && static_cast<Call*>(c.get())->IsForwardNoAnswerTimerRunning()) incoming = t;
      }
      return !incoming.empty();
    }));
    // One second short of the 15 s set above. The timers are settled before the check, so that
    // anything the step made due has had its turn.
    clock.advance(std::chrono::seconds(14));
    b.timers.settle();
    EXPECT_FALSE(Forwarded(b)) << "nothing forwarded before 15 s";
    if (after == After14s::Answered) {
      ASSERT_TRUE(b.endpoint.AnswerCall(incoming, nullptr));
      // The answer must have taken effect before the last second passes; otherwise the timer could
      // still find an unanswered call at 15 s.
      ASSERT_TRUE(waitUntil([&] {
        engine::ConnectionLock c(b.endpoint.FindConnectionWithLock(incoming));
        return c && static_cast<Call*>(c.get())->IsEstablished();
      }));
    } else if (after == After14s::CallerGaveUp) {
      ASSERT_TRUE(a.endpoint.UserClearCall(request));
      // Waits for b to drop the call, so the last second passes with the caller already gone.
      ASSERT_TRUE(waitUntil([&] { return !b.endpoint.HasConnection(incoming); }));
    }
    // 14 + 1 reaches the 15 s exactly, which is enough for the timer to run out.
    clock.advance(std::chrono::seconds(1));
    b.timers.settle();
    if (after != After14s::Nothing) {
      EXPECT_FALSE(Forwarded(b)) << "an established or cleared call is never forwarded";
      continue;
    }
    const auto forwarded = b.waitFor(foundation::CONNECTION_FORWARD_CALL);
    ASSERT_TRUE(forwarded);
    const auto record = forwarded->as<foundation::FORWARD_CALL_PROPERTY_MSG>();
    EXPECT_EQ(foundation::fieldText(record.szForwardParty), forwardTo);
    EXPECT_EQ(foundation::fieldText(record.szRemoteAddress), "127.0.0.1");
    // The caller hears of it from the Facility and its call ends as forwarded.
    const auto report = a.waitFor(foundation::ENDPOINT_CALL_FORWARDED);
    ASSERT_TRUE(report);
    // The report names the call by the caller's own token, not by the one b knows it by.
    EXPECT_EQ(foundation::fieldText(report->as<foundation::FORWARD_CALL_PROPERTY_MSG>().szToken), token);
    EXPECT_TRUE(waitUntil([&] { return !a.endpoint.HasConnection(token); }));
  }
}

TEST(CallPlacing, ForwardingOnRequestAndARefusedForward) {
  TestTerminal a, b, target;
  const std::string forwardTo = target.address();
  b.endpoint.DisableForwarding();
  EXPECT_TRUE(Codes(b.dialogQueue).empty()) << "switching off forwarding that is off shows nothing";
  b.endpoint.EnableForwarding(forwardTo);
  // The comparison is with the whole list, so exactly one message is expected here, and again
  // exactly one when forwarding is switched off below.
  EXPECT_EQ(Codes(b.dialogQueue), std::vector<std::uint32_t>{foundation::INFO_MESSAGE});

  std::string token;
  ASSERT_TRUE(engine::ConnectionLock(a.endpoint.MakeCallLocked(Request(b.address()), token)));
  const auto forwarded = a.waitFor(foundation::ENDPOINT_CALL_FORWARDED);
  ASSERT_TRUE(forwarded);
  EXPECT_EQ(foundation::fieldText(forwarded->as<foundation::FORWARD_CALL_PROPERTY_MSG>().szForwardParty), "127.0.0.1")
      << "port and transport prefix cut";
  EXPECT_TRUE(b.waitFor(foundation::CONNECTION_FORWARD_CALL));
  b.endpoint.DisableForwarding();
  EXPECT_EQ(Codes(b.dialogQueue), std::vector<std::uint32_t>{foundation::INFO_MESSAGE});

  // A forward the stack refuses (no party) is reported with an all-zero record.
  std::string second;
  // Forwarding is off by now, so b keeps this call and the test can forward it by hand under its
  // lock.
  ASSERT_TRUE(engine::ConnectionLock(a.endpoint.MakeCallLocked(Request(b.address(), 8), second)));
  engine::ConnectionLock received = Received(b);
  ASSERT_TRUE(received);
  EXPECT_FALSE(static_cast<Call*>(received.get())->ForwardCall(""));
  const auto refused = b.waitFor(foundation::CONNECTION_FORWARD_CALL_2);
  ASSERT_TRUE(refused);
  // The vector is built of zero octets in the record's size, so the comparison checks the length
  // and every octet.
  EXPECT_EQ(refused->data, std::vector<std::byte>(sizeof(foundation::FORWARD_CALL_PROPERTY_MSG)));
}

TEST(CallPlacing, ACallToTheOwnHostWithADialStringJoinsARoomOfThisTerminal) {
  // The value is in network byte order as a little-endian machine holds it: its octets in memory
  // are 7F 00 00 01. The provider serves the whole process, so it is put back at the end.
  foundation::setHostAddressProvider([] { return std::optional<std::uint32_t>(0x0100007Fu); });  // 127.0.0.1
  {
    TestTerminal a;
    const std::string own = a.address();
    std::string token;
    ASSERT_TRUE(engine::ConnectionLock(a.endpoint.MakeCallLocked(Request("1234@" + own), token)));
    // The endpoint calls itself, so it holds both ends: the placed call and the answered one.
    ASSERT_TRUE(waitUntil([&] { return a.endpoint.GetAllConnections().size() == 2; }));
    // Joining the room follows the placing with some delay, so the list of added rooms is read
    // only once the call is a member.
    ASSERT_TRUE(waitUntil([&] {
      engine::ConnectionLock placed(a.endpoint.FindConnectionWithLock(token));
      return placed && placed->IsMcuMember();
    }));
    // Two calls of this terminal belong to the room, yet it is added once.
    EXPECT_EQ(a.rooms.Added(), std::vector<std::string>{"1234"});
    // The placed call is in the same list, but it is not the answering side, so this is the other
    // end.
    engine::ConnectionLock twin = Received(a);
    ASSERT_TRUE(twin);
    auto* answered = static_cast<Call*>(twin.get());
    EXPECT_TRUE(answered->IsConferenceCreate()) << "goal create with equal signalling hosts";
    EXPECT_TRUE(answered->IsSelfCall());
    // The pair's destination keeps the number and the host, without a port.
    EXPECT_EQ(answered->GetPairDestination(), "1234@127.0.0.1");
    // The partner comes back locked while the answered call is still held, so both ends of the
    // pair are locked up to the two assignments below.
    engine::ConnectionLock partner(answered->FindSelfCallPartner());
    ASSERT_TRUE(partner);
    EXPECT_EQ(partner->GetCallToken(), token);
    // Assigning an empty lock lets the call go. Both ends are released before the call is cleared,
    // as the clearing has to get at them.
    partner = {};
    twin = {};
    // The member's call that ends leaves its room.
    ASSERT_TRUE(a.endpoint.ClearCall(token, h323::EndedByLocalUser));
    EXPECT_TRUE(waitUntil([&] { return !a.endpoint.HasConnection(token); }));
    const auto removed = a.rooms.Removed();
    // An entry is the room, a space and the call's token. The list is searched, not compared
    // whole, so a removal for the other end does not fail the test.
    EXPECT_NE(std::ranges::find(removed, "1234 " + token), removed.end());
  }
  // Done after the block, when the terminal that used the provider has been destroyed.
  foundation::setHostAddressProvider({});
}

// A conference call with another terminal leaves its room when it ends: an invite the room of the terminal
// that placed it, a join the room of the terminal that answered it.
TEST(CallPlacing, AnInviteOrAJoinThatEndsLeavesItsRoom) {
  // The own host is none of the loopback addresses: no call here is a call to a room of the own host.
  foundation::setHostAddressProvider([] { return std::optional<std::uint32_t>(htonl(0x0A000005)); });
  {
    TestTerminal a;
    SettingsStoreGuard settings(a.config);
    // A loopback address of this test's own: a join is placed to the standard port of its host.
    const std::string host = "127.3." + std::to_string(getpid() % 250) + "." + std::to_string(1 + getpid() % 200);
    TestTerminal b;
    ASSERT_TRUE(b.endpoint.StartListener("ip$" + host + ":1720"));
    // Both terminals have a room 1234, so the number alone does not tell whose room a call joined;
    // the added and removed lists of each terminal do.
    a.rooms.rooms.insert("1234");
    b.rooms.rooms.insert("1234");

    std::string invite;
    ASSERT_TRUE(engine::ConnectionLock(a.endpoint.MakeConferenceInviteCall(Request("1234@" + host, 7), invite)));
    // The call must be in the room before it is cleared, or there would be nothing for it to
    // leave.
    ASSERT_TRUE(waitUntil([&] { return a.rooms.Added() == std::vector<std::string>{"1234"}; }));
    ASSERT_TRUE(a.endpoint.ClearCall(invite, h323::EndedByLocalUser));
    // Both terminals must be empty before the join, because b's first connection is then taken to
    // be the joining call.
    ASSERT_TRUE(waitUntil([&] { return a.endpoint.GetAllConnections().empty() && b.endpoint.GetAllConnections().empty(); }));
    EXPECT_EQ(a.rooms.Removed(), std::vector<std::string>{"1234 " + invite});

    std::string join;
    // The room is passed apart from the address here, while the invite carries it in front of the
    // host.
    ASSERT_TRUE(engine::ConnectionLock(a.endpoint.MakeConferenceJoinCall(Request(host, 8), "1234", join)));
    ASSERT_TRUE(waitUntil([&] { return b.rooms.Added() == std::vector<std::string>{"1234"}; }));
    // b's room lists the call by b's own token, which is not the token a placed the join with. It
    // is read before the clearing, while b still has the call.
    const std::string joined = b.endpoint.GetAllConnections().front();
    ASSERT_TRUE(a.endpoint.ClearCall(join, h323::EndedByLocalUser));
    ASSERT_TRUE(waitUntil([&] { return b.endpoint.GetAllConnections().empty(); }));
    const auto removed = b.rooms.Removed();
    EXPECT_NE(std::ranges::find(removed, "1234 " + joined), removed.end());
  }
  foundation::setHostAddressProvider({});
}

TEST(CallPlacing, ACallFromAnotherTerminalIsNoSelfCallWhateverTheReferenceNumbers) {
  TestTerminal x, y;
  const std::string yAddress = y.address();
  std::string token;
  // Each placed call takes the next reference and a cleared one does not give its number back, so
  // after nine rounds the next call is number 10.
  for (int i = 1; i < 10; ++i) {  // x's references 1 to 9 come and go
    ASSERT_TRUE(engine::ConnectionLock(x.endpoint.MakeCallLocked(Request(yAddress, 1), token)));
    ASSERT_TRUE(x.endpoint.UserClearCall(Request(yAddress, 1)));
  }
  // This call is left in place: x needs its own call 10 while call 1 from y arrives.
  ASSERT_TRUE(engine::ConnectionLock(x.endpoint.MakeCallLocked(Request(yAddress, 1), token)));
  EXPECT_EQ(token, "ip$localhost/10");
  std::string fromY;
  ASSERT_TRUE(engine::ConnectionLock(y.endpoint.MakeCallLocked(Request(x.address(), 2), fromY)));
  EXPECT_EQ(fromY, "ip$localhost/1");
  engine::ConnectionLock received;
  // The search goes by the end of the token: "/1" fits the call from y and does not fit "/10".
  ASSERT_TRUE(waitUntil([&] {
    for (const std::string& t : x.endpoint.GetAllConnections())
      if (t.ends_with("/1")) received = engine::ConnectionLock(x.endpoint.FindConnectionWithLock(t));
    return static_cast<bool>(received);
  }));
  // x holds both calls at this point. A partner search that compared only the beginning of the
  // number would take 1 and 10 for the two ends of one call.
  EXPECT_FALSE(static_cast<Call*>(received.get())->IsSelfCall()) << "\"/1\" is not the reference of \"/10\"";
  EXPECT_EQ(static_cast<Call*>(received.get())->GetPairDestination(), "");
}

TEST(CallPlacing, TheListenersOfTerminalListenersAndThoseNotOpenedToldInTheWindow) {
  TestTerminal t;
  t.config.setInteger("Terminal Listeners", "Interface Array Size", 3);
  // Port 0 lets the system choose a free port, so this listener opens whatever else is running.
  t.config.setString("Terminal Listeners", "Interface 1", "ip$127.0.0.1:0");
  t.config.setString("Terminal Listeners", "Interface 2", "not an address");
  // A well-formed address from a range reserved for documentation, so it fails when it is opened
  // and not when it is read, unlike the second entry.
  t.config.setString("Terminal Listeners", "Interface 3", "ip$192.0.2.11:1720");
  // One open listener is enough for success; the two that fail are only told of in the window.
  EXPECT_EQ(t.endpoint.InitEndPoint(), 1);
  EXPECT_EQ(t.endpoint.GetListenerAddresses().size(), 1u);
  std::vector<std::string> texts;
  foundation::LINK_MSG msg;
  // The text is sent with its terminating zero, which `size - 1` leaves out. The test for a size
  // above 0 keeps that subtraction from wrapping.
  while (t.dialogQueue.Get(msg))
    if (msg.code == foundation::INFO_MESSAGE && msg.size > 0)
      texts.emplace_back(reinterpret_cast<const char*>(msg.data.get()), msg.size - 1);
  ASSERT_EQ(texts.size(), 2u);
  // The messages come in the order of the entries, each with the address as it was configured.
  EXPECT_THAT(texts[0], HasSubstr("Не открыт адрес приёма вызовов:\nnot an address\n"));
  EXPECT_THAT(texts[1], HasSubstr("Не открыт адрес приёма вызовов:\nip$192.0.2.11:1720\n"));
  t.config.setString("Terminal Listeners", "Interface 1", "also not an address");
  // Drops the listener opened before, so that the next result rests on the changed settings alone,
  // in which no entry can be opened.
  t.endpoint.RemoveListeners();
  EXPECT_EQ(t.endpoint.InitEndPoint(), 0) << "no listener started";
}

TEST(CallPlacing, TheFilledRecordSplitsAnExternalLinePrefix) {
  TestTerminal a, b;
  SettingsStoreGuard settings(a.config);
  // Makes 9 a known line prefix, so the dialled 9123 below is split into the prefix 9 and the line
  // number 123.
  a.config.setString("LinePrefixPlan", "9", "city");
  std::string token;
  const foundation::USER_REQUEST_MSG request = Request("9123@" + b.address());
  ASSERT_TRUE(engine::ConnectionLock(a.endpoint.MakeCallLocked(request, token)));
  // Waits until the call has reached b; the temporary lock goes at once, and the record is then
  // filled from the placing side.
  ASSERT_TRUE(Received(b));
  engine::ConnectionLock placed(a.endpoint.FindConnectionWithLock(token));
  ASSERT_TRUE(placed);
  foundation::CALL_PROPERTY_DATA data{};
  placed->FillCallPropertyData(data);
  EXPECT_EQ(data.bExternalLine, 1u);
  EXPECT_EQ(foundation::fieldText(data.szLinePrefix), "9");
  EXPECT_EQ(foundation::fieldText(data.szLineNumber), "123");
  // The record describes the end it was filled from, here the one that placed the call.
  EXPECT_EQ(data.bAnsweringSide, 0u);
}

}  // namespace
}  // namespace calltest
