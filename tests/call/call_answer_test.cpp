// The endpoint's answer to incoming calls and its established and cleared reports, between terminals on
// 127.0.0.1.
#include "call/my_connection.h"
#include "engine/support/fake_neighbours.h"
#include "foundation/host_address.h"
#include "foundation/message_codes.h"
#include "terminal_fixture.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace calltest {
namespace {

using testsupport::waitUntil;
using Call = call::CMyConnection;
using Place = std::function<engine::ConnectionPort*(call::CMyEndPoint&, const foundation::USER_REQUEST_MSG&, std::string&)>;

// The lock lasts until the function returns, so when waitUntil polls this, the call is free to
// progress between two polls. An unknown token gives an empty lock and therefore false, which also
// covers a call that has already gone. The cast relies on the endpoint creating CMyConnection
// objects.
bool Established(TestTerminal& t, const std::string& token) {
  engine::ConnectionLock c(t.endpoint.FindConnectionWithLock(token));
  return c && static_cast<Call*>(c.get())->IsEstablished();
}

TEST(CallAnswer, AnswerPolicyTable) {
  // Each Place starts one kind of call on the caller's endpoint and writes the new call's token
  // through its last parameter. The table can then vary the kind of call while the loop below
  // stays the same for every row.
  const Place plain = [](auto& e, const auto& r, auto& t) { return e.MakeCallLocked(r, t); };
  const Place simplex = [](auto& e, const auto& r, auto& t) { return e.MakeSimplexCall(r, t); };
  struct Case {
    const char* name;
    Place place;
    std::vector<std::pair<std::string, std::string>> keys;  // of the callee
    bool busy;
    std::uint32_t code;
    bool answered;
  };
  const Case cases[] = {
      {"ordinary call waits", plain, {}, false, foundation::ENDPOINT_INCOMING_CALL, false},
      {"listening call accepted", [](auto& e, const auto& r, auto& t) { return e.MakeListeningCall(r, t); }, {}, false,
       foundation::ENDPOINT_INCOMING_CALL_2, true},
      {"listening call inhibited", [](auto& e, const auto& r, auto& t) { return e.MakeListeningCall(r, t); },
       {{"InhibitListeningEnable", "true"}}, false, foundation::ENDPOINT_INCOMING_CALL, false},
      {"mix-listening call", [](auto& e, const auto& r, auto& t) { return e.MakeMixListeningCall(r, t); }, {}, false,
       foundation::ENDPOINT_INCOMING_QUEUED, true},
      {"auto answer", plain, {{"Auto Answer", "true"}}, false, foundation::ENDPOINT_INCOMING_CALL_BEGIN, true},
      {"simplex while busy, indicate only", simplex, {{"TerminalAutoAnswerOnBysyMode", "1"}}, true,
       foundation::ENDPOINT_INCOMING_CALL, false},
      {"simplex while idle, indicate-only mode", simplex, {{"TerminalAutoAnswerOnBysyMode", "1"}}, false,
       foundation::ENDPOINT_INCOMING_CALL_BEGIN, true},
      {"simplex while busy, mode 0", simplex, {}, true, foundation::ENDPOINT_INCOMING_CALL_BEGIN, true},
      {"simplex while busy, mode 2", simplex, {{"TerminalAutoAnswerOnBysyMode", "2"}}, true,
       foundation::ENDPOINT_INCOMING_CALL_BEGIN, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::test::FakeNotify notify;
    notify.busy = c.busy;
    // Only b receives the notifier, so a row's busy flag describes the callee and not the caller.
    // The notifier is declared before the terminals because b keeps using its address, and locals
    // are destroyed in reverse order.
    TestTerminal a, b(platform::steadyClock(), &notify);
    for (const auto& [key, value] : c.keys) b.config.setString("EndPointParameters", key, value);
    call::NullPageFieldSink page;
    // The row's keys must be in the store before this load, and the load must come before the call
    // is placed, or the callee would decide with other settings than the row names.
    b.endpoint.LoadConfiguration(platform::Config(b.config, "EndPointParameters"), page);
    std::string token;
    // The lock is a temporary that is released at the end of this statement. Keeping it in a
    // variable would hold the caller's connection locked during the waits below.
    ASSERT_TRUE(engine::ConnectionLock(c.place(a.endpoint, Request(b.address()), token)));
    const auto record = b.waitFor(c.code);
    ASSERT_TRUE(record);
    const auto incoming = record->as<foundation::INCOMING_CALL_PROPERTY_MSG>();
    EXPECT_EQ(foundation::fieldText(incoming.szAddress), "127.0.0.1");
    const std::string bToken(foundation::fieldText(incoming.szToken));
    if (c.answered) {
      EXPECT_TRUE(waitUntil([&] { return Established(b, bToken); }));
    } else {
      // Checked once and not polled, since waitUntil can only wait for something to become true.
      // The incoming report is already here, so a call that waits for its operator must still be
      // unanswered at this point.
      EXPECT_FALSE(Established(b, bToken));
      EXPECT_TRUE(b.endpoint.AnswerCall(bToken, nullptr)) << "the operator answers";
      EXPECT_TRUE(waitUntil([&] { return Established(b, bToken); }));
    }
    EXPECT_TRUE(b.waitFor(foundation::ENDPOINT_CONNECTION_ESTABLISHED));
    // Waiting for a record does not take it out of the list, so after both waits the front is
    // still the first record that the call caused.
    const auto& codes = b.drain();
    EXPECT_EQ(codes.front().code, foundation::TIMING_MARK_2) << "a call from outside this terminal's channels";
  }
}

/// Buttons that bind every incoming call to button 21, with or without its automatic answer.
class AutoAnswerButtons final : public call::ButtonReferenceSource {
public:
  explicit AutoAnswerButtons(bool autoAnswer) : m_autoAnswer(autoAnswer) {}
  // The callee's endpoint gets its button from here when a call comes in. The automatic answer
  // flag must be in the request before it is handed to the connection, as the connection decides
  // from that request.
  void SetConnectionButtonReference(call::CMyConnection& connection, const std::string& address) override {
    foundation::USER_REQUEST_MSG request = Request(address, 21);
    request.property.autoAnswer = m_autoAnswer ? 1 : 0;
    connection.SetButtonReference(request);
  }

private:
  bool m_autoAnswer;
};

// With the terminal's own automatic answer off, the button a call binds to decides.
TEST(CallAnswer, TheButtonsAutomaticAnswerDecidesForAnOrdinaryCall) {
  for (const bool autoAnswer : {true, false}) {
    SCOPED_TRACE(autoAnswer ? "button answers" : "button waits");
    // Declared before the terminals because b is given its address and must not outlive it.
    AutoAnswerButtons buttons(autoAnswer);
    TestTerminal a, b(platform::steadyClock(), nullptr, nullptr, &buttons);
    std::string token;
    ASSERT_TRUE(engine::ConnectionLock(a.endpoint.MakeCallLocked(Request(b.address()), token)));
    // The flag selects the expected code as well as the outcome: with true the call is announced
    // by ENDPOINT_INCOMING_CALL_BEGIN and becomes established by itself, with false it is
    // announced by ENDPOINT_INCOMING_CALL and stays unanswered.
    const auto record =
        b.waitFor(autoAnswer ? foundation::ENDPOINT_INCOMING_CALL_BEGIN : foundation::ENDPOINT_INCOMING_CALL);
    ASSERT_TRUE(record);
    const std::string bToken(foundation::fieldText(record->as<foundation::INCOMING_CALL_PROPERTY_MSG>().szToken));
    if (autoAnswer)
      EXPECT_TRUE(waitUntil([&] { return Established(b, bToken); }));
    else
      EXPECT_FALSE(Established(b, bToken)) << "left to the operator";
  }
}

TEST(CallAnswer, AJoinToAMissingRoomIsRefusedAndShown) {
  TestTerminal a;
  platform::setSettingsStore(&a.config);  // the number plan of the room rule
  {
    // The room rule calls "room@host" on the standard port: b listens there on a loopback address of its own.
    const std::string host = "127.2." + std::to_string(getpid() % 250) + "." + std::to_string(1 + getpid() % 200);
    // The port is fixed, so the address has to differ between test processes running side by side.
    // Process 1234 gives 1234 % 250 = 234 and 1 + 1234 % 200 = 35, hence 127.2.234.35. The last
    // part stays within 1 to 200.
    TestTerminal b;
    ASSERT_TRUE(b.endpoint.StartListener("ip$" + host + ":1720"));
    std::string token;
    ASSERT_TRUE(engine::ConnectionLock(a.endpoint.MakeConferenceJoinCall(Request(host), "", token)));
    const auto cleared = b.waitFor(foundation::ENDPOINT_CONNECTION_CLEARED_2);
    ASSERT_TRUE(cleared);
    EXPECT_EQ(cleared->as<foundation::CONNECTION_CLEARED_PROPERTY_MSG>().callEndReason,
              static_cast<std::uint32_t>(h323::EndedByAnswerDenied));
    // The whole list is compared, so a second message to the operator fails the test just as a
    // missing one does.
    EXPECT_EQ(Codes(b.dialogQueue), std::vector<std::uint32_t>{foundation::INFO_MESSAGE}) << "journal text 177";
    EXPECT_TRUE(waitUntil([&] { return !a.endpoint.HasConnection(token); }));
  }
  // The settings store is a process-wide pointer into a's configuration, so it is withdrawn before
  // a is destroyed at the end of the test.
  platform::setSettingsStore(nullptr);
}

TEST(CallAnswer, EstablishedAndClearedReports) {
  TestTerminal a, b;
  // Registered, established, cleared by its button: both reports carry the button's request.
  std::string token;
  // Button 11 is what links this call to the later UserClearCall, which names the call by address
  // and button instead of by token. The later calls of this test use 12 and 13 to stay distinct.
  ASSERT_TRUE(engine::ConnectionLock(a.endpoint.MakeSimplexCall(Request(b.address(), 11), token)));
  const auto established = a.waitFor(foundation::ENDPOINT_CONNECTION_ESTABLISHED);
  ASSERT_TRUE(established);
  const auto up = established->as<foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG>();
  EXPECT_EQ(foundation::fieldText(up.szToken), token);
  EXPECT_EQ(up.request.property.buttonId, 11u);
  EXPECT_EQ(up.callData.bSimplexCall, 1u);
  // This wait may come after the one for the established report although the progress came earlier
  // in the call: posted records are kept until the list is cleared.
  const auto progress = a.waitFor(foundation::CONNECTION_PROGRESS);  // the callee's Call Proceeding
  ASSERT_TRUE(progress);
  EXPECT_EQ(foundation::fieldText(progress->as<foundation::CALL_PROGRESS_PROPERTY_MSG>().szToken), token);
  ASSERT_TRUE(a.endpoint.UserClearCall(Request(b.address(), 11)));
  const auto cleared = a.waitFor(foundation::ENDPOINT_CONNECTION_CLEARED);
  ASSERT_TRUE(cleared);
  const auto down = cleared->as<foundation::CONNECTION_CLEARED_PROPERTY_MSG>();
  EXPECT_EQ(down.request.property.buttonId, 11u);
  EXPECT_EQ(down.callEndReason, static_cast<std::uint32_t>(h323::EndedByLocalUser));
  // Not polled, so the call must have left the registry by the time its cleared report can be
  // seen.
  EXPECT_TRUE(a.endpoint.IsCallRegistryEmpty());

  // A ringing call that is never answered: the callee reports it unregistered, with duration 0.
  a.posted.clear();
  // Both lists still hold the records of the first call. Without clearing them, the waits below
  // could return an old record in place of the new call's.
  b.posted.clear();
  ASSERT_TRUE(engine::ConnectionLock(a.endpoint.MakeCallLocked(Request(b.address(), 12), token)));
  ASSERT_TRUE(b.waitFor(foundation::ENDPOINT_INCOMING_CALL));
  ASSERT_TRUE(a.endpoint.UserClearCall(Request(b.address(), 12)));
  const auto ringing = b.waitFor(foundation::ENDPOINT_CONNECTION_CLEARED_2);
  ASSERT_TRUE(ringing);
  EXPECT_EQ(ringing->as<foundation::CONNECTION_CLEARED_PROPERTY_MSG>().duration, 0u);

  // A call set up on the second devices with a switch address (as a transfer sets it up) is reported
  // switched and gets the enforced duration limit.
  a.posted.clear();
  {
    // The call is already under way when MakeSimplexCall returns. Holding its lock across both
    // settings keeps it from being reported before they are made, and the closing brace releases
    // it so that the call can go on while the test waits.
    engine::ConnectionLock placed(a.endpoint.MakeSimplexCall(Request(b.address(), 13), token));
    ASSERT_TRUE(placed);
    placed->SetSwitchAddress("77@10.9.9.9");
    static_cast<Call*>(placed.get())->SetUseSecondDevices(true);
  }
  const auto switched = a.waitFor(foundation::CONNECTION_SWITCHED);
  ASSERT_TRUE(switched);
  EXPECT_EQ(switched->as<foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG>().callData.bSwitchAddress, 1u);
}

/// The address a cleared report of `t` names, from the first cleared record of either code.
std::string ClearedAddress(TestTerminal& t) {
  // The dash remains when no cleared record arrives in time. The comparison in the test then fails
  // visibly, and a missing report cannot be confused with a report whose address is empty.
  std::string address = "-";
  waitUntil([&] {
    for (const Posted& p : t.drain())
      if (p.code == foundation::ENDPOINT_CONNECTION_CLEARED || p.code == foundation::ENDPOINT_CONNECTION_CLEARED_2) {
        address = foundation::fieldText(p.as<foundation::CONNECTION_CLEARED_PROPERTY_MSG>().szAddress);
        return true;
      }
    return false;
  });
  return address;
}

TEST(CallAnswer, TheClearedReportNamesAPartyWithoutAnAliasByItsNumberOrItsDialableName) {
  struct Case {
    const char* name;
    std::vector<std::string> callerAliases, calleeAliases;
    std::string callerReport, calleeReport;
  };
  // A terminal's first alias is its display name and the alias in its peer's view of its address, which keeps
  // only a dialable one. An address without an alias is named by the party's number (a dialled-digits alias),
  // or failing that by its display name when that is dialable.
  const Case cases[] = {
      {"the caller's number after a name alias", {"operator", "321"}, {"dispatch"}, "127.0.0.1", "321@127.0.0.1"},
      {"the callee's dialable display name", {"operator"}, {"+7123"}, "+7123@127.0.0.1", "127.0.0.1"},
      {"a dialable alias is already in the address", {"+7123"}, {"dispatch"}, "127.0.0.1", "+7123@127.0.0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestTerminal a, b;
    for (auto* side : {&a, &b}) {
      const auto& aliases = side == &a ? c.callerAliases : c.calleeAliases;
      // The first alias goes in as the user name and the loop adds the others from index 1. Each
      // list in the table therefore needs at least one entry, as front() on an empty vector is
      // undefined.
      side->endpoint.SetLocalUserName(aliases.front());
      for (std::size_t i = 1; i < aliases.size(); ++i) side->endpoint.AddAliasName(aliases[i]);
    }
    std::string token;
    ASSERT_TRUE(engine::ConnectionLock(a.endpoint.MakeCallLocked(Request(b.address(), 21), token)));
    const auto incoming = b.waitFor(foundation::ENDPOINT_INCOMING_CALL);
    ASSERT_TRUE(incoming);
    ASSERT_TRUE(b.endpoint.AnswerCall(
        std::string(foundation::fieldText(incoming->as<foundation::INCOMING_CALL_PROPERTY_MSG>().szToken)), nullptr));
    // Waiting for the caller's report makes sure that an established call is cleared below, and
    // not one that is still ringing.
    ASSERT_TRUE(a.waitFor(foundation::ENDPOINT_CONNECTION_ESTABLISHED));
    b.posted.clear();
    a.posted.clear();
    ASSERT_TRUE(a.endpoint.UserClearCall(Request(b.address(), 21)));
    EXPECT_EQ(ClearedAddress(a), c.callerReport);
    EXPECT_EQ(ClearedAddress(b), c.calleeReport);
  }
}

/// Calls that count how often they are taken off hold.
class RetrieveCountingEndPoint : public call::CMyEndPoint {
public:
  using CMyEndPoint::CMyEndPoint;
  // Shutting down here, and not first in the base destructor, ends the calls while the counter and
  // the CreateConnection override still exist. Connections hold a reference to this object and may
  // count a retrieve until they are gone.
  ~RetrieveCountingEndPoint() override { ShutDown(); }
  std::shared_ptr<h323::H323Connection> CreateConnection(unsigned callReference) override;
  // Atomic because a connection may be retrieved on a thread of the call while the test reads the
  // count on its own.
  std::atomic<int> retrieves{0};
};

class RetrieveCountingConnection : public call::CMyConnection {
public:
  RetrieveCountingConnection(RetrieveCountingEndPoint& endpoint, unsigned callReference)
      : CMyConnection(endpoint, callReference, endpoint.linkQueue()), m_terminal(endpoint) {}
  // Counts first and then runs the real retrieve, so the call behaves as it would without the
  // counter.
  int RetrieveCall() override {
    ++m_terminal.retrieves;
    return CMyConnection::RetrieveCall();
  }

private:
  RetrieveCountingEndPoint& m_terminal;
};

// Defined after the connection class because make_shared needs the complete type. Through this
// override every call of the endpoint, placed or incoming, becomes a counting one.
std::shared_ptr<h323::H323Connection> RetrieveCountingEndPoint::CreateConnection(unsigned callReference) {
  return std::make_shared<RetrieveCountingConnection>(*this, callReference);
}

/// The first record of `t` with one of `codes`, waited for.
template <class Terminal>
std::optional<Posted> WaitForAny(Terminal& t, std::initializer_list<std::uint32_t> codes) {
  // Stays empty when the wait times out, which the callers check with ASSERT_TRUE. The record is
  // copied out, so it remains valid when the terminal's list changes later.
  std::optional<Posted> found;
  waitUntil([&] {
    for (const Posted& p : t.drain())
      if (std::find(codes.begin(), codes.end(), p.code) != codes.end()) return found = p, true;
    return false;
  });
  return found;
}

// An established call that this terminal placed with one of its own channels as switch address is taken
// off hold at once; the answering side of the same call, a channel of another terminal and an ordinary
// call are not.
TEST(CallAnswer, AnEstablishedCallSwitchedToALocalChannelIsRetrieved) {
  struct Case {
    const char* name;
    const char* switchAddress;  // empty: an ordinary call
    int callerRetrieves;
  };
  const Case cases[] = {
      {"a channel of this terminal", "1*ggs control #1@10.0.0.5", 1},
      {"a channel of another terminal", "1*ggs control #1@10.0.0.6", 0},
      {"an ordinary call", "", 0},
  };
  // This terminal's address, which makes its channel addresses local.
  foundation::setHostAddressProvider([] { return std::optional<std::uint32_t>(htonl(0x0A000005)); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BasicTerminal<RetrieveCountingEndPoint> a, b;
    std::string token;
    {
      engine::ConnectionLock placed(a.endpoint.MakeSimplexCall(Request(b.address()), token));
      ASSERT_TRUE(placed);
      if (*c.switchAddress) {
        placed->SetSwitchAddress(c.switchAddress);
        static_cast<Call*>(placed.get())->SetUseSecondDevices(true);
      }
    }
    const std::initializer_list<std::uint32_t> established = {foundation::ENDPOINT_CONNECTION_ESTABLISHED,
                                                              foundation::CONNECTION_SWITCHED};
    // Either code is accepted because a call with a switch address is reported as
    // CONNECTION_SWITCHED, and an ordinary one as ENDPOINT_CONNECTION_ESTABLISHED.
    ASSERT_TRUE(WaitForAny(a, established));
    const auto answered = WaitForAny(b, established);
    ASSERT_TRUE(answered);
    EXPECT_EQ(a.endpoint.retrieves, c.callerRetrieves);
    // The answering side carries the caller's switch address, and is never retrieved for it.
    const auto callData = answered->as<foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG>().callData;
    EXPECT_EQ(foundation::fieldText(callData.szSwitchAddress), c.switchAddress);
    // The address provider is shared by the whole process, so the channel in the first row is
    // local for b too. A count of zero here shows that having placed the call matters, not the
    // address alone.
    EXPECT_EQ(b.endpoint.retrieves, 0);
  }
  foundation::setHostAddressProvider({});
}

TEST(CallAnswer, AnOperatorAnsweredCallReportsEachRecordAtItsCatalogueSize) {
  TestTerminal a, b;
  std::string token;
  ASSERT_TRUE(engine::ConnectionLock(a.endpoint.MakeCallLocked(Request(b.address(), 14), token)));
  const auto incoming = b.waitFor(foundation::ENDPOINT_INCOMING_CALL);
  ASSERT_TRUE(incoming);
  // Sizes are written as plain numbers and not as sizeof, so a change to a record's layout fails
  // here even though sender and reader still agree with each other.
  EXPECT_EQ(incoming->data.size(), 1344u);
  const std::string bToken(foundation::fieldText(incoming->as<foundation::INCOMING_CALL_PROPERTY_MSG>().szToken));
  EXPECT_TRUE(b.endpoint.AnswerCall(bToken, nullptr));
  const auto established = b.waitFor(foundation::ENDPOINT_CONNECTION_ESTABLISHED);
  ASSERT_TRUE(established);
  EXPECT_EQ(established->data.size(), 2408u);
  EXPECT_EQ(foundation::fieldText(established->as<foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG>().szToken), bToken);
  ASSERT_TRUE(a.endpoint.UserClearCall(Request(b.address(), 14)));
  const auto cleared = b.waitFor(foundation::ENDPOINT_CONNECTION_CLEARED);
  ASSERT_TRUE(cleared) << "answered through AnswerCall: registered";
  EXPECT_EQ(cleared->data.size(), 2560u);
}

TEST(CallAnswer, ARingingUnregisteredCallIsReportedWithItsButtonReference) {
  TestTerminal a, b;
  std::string token;
  ASSERT_TRUE(engine::ConnectionLock(a.endpoint.MakeCallLocked(Request(b.address(), 15), token)));
  const auto incoming = b.waitFor(foundation::ENDPOINT_INCOMING_CALL);
  ASSERT_TRUE(incoming);
  const std::string bToken(foundation::fieldText(incoming->as<foundation::INCOMING_CALL_PROPERTY_MSG>().szToken));
  {
    // The window binds the ringing call to one of its buttons without registering it.
    engine::ConnectionLock ringing(b.endpoint.FindConnectionWithLock(bToken));
    ASSERT_TRUE(ringing);
    // The caller's button is 15 and the callee's becomes 42, so the record checked below shows
    // whose reference it carries. Binding does not register the call, which is why the
    // unregistered cleared code is still expected.
    ringing->SetButtonReference(Request("127.0.0.1", 42));
  }
  ASSERT_TRUE(a.endpoint.UserClearCall(Request(b.address(), 15)));
  const auto cleared = b.waitFor(foundation::ENDPOINT_CONNECTION_CLEARED_2);
  ASSERT_TRUE(cleared);
  const auto record = cleared->as<foundation::CONNECTION_CLEARED_PROPERTY_MSG>();
  EXPECT_EQ(record.request.property.buttonId, 42u);
  EXPECT_EQ(record.duration, 0u);
}

TEST(CallAnswer, AForwardingNumberForwardsWithoutAskingTheAnswerHook) {
  TestTerminal a, b, target;
  b.endpoint.EnableForwarding(target.address());
  std::string token;
  ASSERT_TRUE(engine::ConnectionLock(a.endpoint.MakeCallLocked(Request(b.address()), token)));
  ASSERT_TRUE(a.waitFor(foundation::ENDPOINT_CALL_FORWARDED));
  ASSERT_TRUE(b.waitFor(foundation::CONNECTION_FORWARD_CALL));
  // Polled because the call may outlast its forwarding report. Once it is gone it can announce
  // nothing more, which gives the checks for absent records below their meaning.
  EXPECT_TRUE(waitUntil([&] { return b.endpoint.GetAllConnections().empty(); }));
  for (const Posted& p : b.drain()) {
    EXPECT_NE(p.code, foundation::ENDPOINT_INCOMING_CALL);
    EXPECT_NE(p.code, foundation::ENDPOINT_INCOMING_CALL_BEGIN);
    EXPECT_NE(p.code, foundation::ENDPOINT_INCOMING_CALL_2);
    EXPECT_NE(p.code, foundation::ENDPOINT_INCOMING_QUEUED);
  }
}

// Forwarding on no answer: an unanswered call goes to the target when its time runs out; a time of 0
// never forwards; a call the operator answered stays, even when its time runs out before it is connected.
TEST(CallAnswer, ForwardingOnNoAnswer) {
  struct Case {
    const char* name;
    unsigned seconds;
    bool answer;
    bool forwarded;
  };
  const Case cases[] = {
      {"unanswered for 15 s", 15, false, true},
      {"a time of 0", 0, false, false},
      {"answered just before the time ran out", 15, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ManualClock clock;
    // Only b runs on the manual clock, since the no-answer time is counted on the called side. The
    // clock is declared first so that it outlives b.
    TestTerminal a, b(clock), target;
    b.endpoint.UpdateSettings([&](call::EndPointSettings& s) {
      s.forwardOnNoAnswerTime = c.seconds;
      s.forwardOnNoAnswerNumber = target.address();
    });
    std::string token;
    ASSERT_TRUE(engine::ConnectionLock(a.endpoint.MakeCallLocked(Request(b.address()), token)));
    const auto incoming = b.waitFor(foundation::ENDPOINT_INCOMING_CALL);
    ASSERT_TRUE(incoming);
    const std::string bToken(foundation::fieldText(incoming->as<foundation::INCOMING_CALL_PROPERTY_MSG>().szToken));
    // The answer is not followed by a wait for the connection. The clock then moves at once, so
    // the time can run out between the operator's answer and the established state.
    if (c.answer) {
      ASSERT_TRUE(b.endpoint.AnswerCall(bToken, nullptr));
    }
    // One second more than the limit: 16 s for a time of 15, and 1 s for a time of 0. Settling
    // afterwards lets the timers that are now due finish before anything is checked.
    clock.advance(std::chrono::seconds(c.seconds + 1));
    b.timers.settle();
    if (c.forwarded) {
      EXPECT_TRUE(b.waitFor(foundation::CONNECTION_FORWARD_CALL));
      continue;
    }
    if (c.answer) {
      EXPECT_TRUE(waitUntil([&] { return Established(b, bToken); }));
    }
    // Another hour catches a forward that is merely late. The call with a time of 0 has then been
    // ringing for 3601 s on b's clock and must still exist.
    clock.advance(std::chrono::hours(1));
    b.timers.settle();
    EXPECT_TRUE(b.endpoint.HasConnection(bToken));
    for (const Posted& p : b.drain()) EXPECT_NE(p.code, foundation::CONNECTION_FORWARD_CALL);
  }
}

}  // namespace
}  // namespace calltest
