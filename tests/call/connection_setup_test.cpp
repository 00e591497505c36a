// Set-up and answer at the connection, driven with hand-made Setup PDUs: dialled number and call address,
// the conference goal, and the call kinds read back.
#include "call/call_property_data.h"
#include "call/my_connection.h"
#include "foundation/message_codes.h"
#include "h323stack/h225_fields.h"
#include "terminal_fixture.h"


namespace calltest {
namespace {


// The endpoint is declared last because its context takes the queue, store, timers and rooms above
// it. Members are destroyed in reverse order, so the endpoint goes first, while everything it was
// given still exists.
struct Endpoint {
  platform::ConfigStore config;
  foundation::Queue linkQueue;
  platform::TimerService timers;
  FakeRooms rooms;
  call::CMyEndPoint endpoint{call::EndPointContext{linkQueue, config, timers, &rooms}};
  // Makes a connection directly, without placing a call through the endpoint, so a test can drive
  // its handlers one at a time. Each one gets call reference 1, the same number the tests put in
  // their PDUs.
  std::shared_ptr<call::CMyConnection> connection() {
    return std::make_shared<call::CMyConnection>(endpoint, 1, linkQueue);
  }
};

// An empty number leaves the called-party element out altogether, which is what makes the
// connection turn to the aliases. They are appended in the order given, and the expectations
// depend on that order.
h323::SignalPdu SetupTo(std::string_view calledNumber, const std::vector<std::string>& aliases) {
  h323::SignalPdu setup = h323::SignalPdu::build(h323::Q931::MsgType::Setup, 1, false);
  if (!calledNumber.empty()) setup.q931().setCalledPartyNumber({std::string(calledNumber)});
  for (const std::string& alias : aliases) h323::setAlias(setup.body().field("destinationAddress").append(), alias);
  return setup;
}

TEST(ConnectionSetup, DialledNumberAndCallAddressOfASetup) {
  // The room and the call address are expected separately because they can differ. With only
  // "alice" the answering side finds no room but still has "alice" as the call address; the
  // sending side takes "11*radio control#st1" as room while the address is "77#1".
  struct Case {
    const char* name;
    bool answering;
    std::string called;
    std::vector<std::string> aliases;
    std::string room, callAddress;
  };
  const Case cases[] = {
      {"called number beats aliases", true, "1234", {"alice", "5678"}, "1234", "1234"},
      {"answering side skips a channel-address alias", true, "", {"11*radio control#st1", "77#1"}, "77#1", "77#1"},
      {"answering side without any dial-string alias", true, "", {"alice"}, "", "alice"},
      {"sending side takes the first alias", false, "", {"11*radio control#st1", "77#1"}, "11*radio control#st1",
       "77#1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new endpoint for each case, so no room or address carries over from the case before.
    Endpoint e;
    auto connection = e.connection();
    h323::SignalPdu setup = SetupTo(c.called, c.aliases);
    h323::SignalPdu connect = h323::SignalPdu::build(h323::Q931::MsgType::Connect, 1, true);
    if (c.answering) {
      connection->OnAnswerCall("caller", setup, connect);
      EXPECT_EQ(connection->GetConferenceRoom(), c.room);
    } else {
      connection->SetConferenceJoin();  // keeps the room key, which only a conference call holds
      EXPECT_TRUE(connection->OnSendSignalSetup(setup));
      EXPECT_EQ(connection->GetConferenceRoom(), c.room);
    }
    EXPECT_EQ(connection->GetCallAddress(), c.callAddress);
  }
}

// A false `sent` means OnSendSignalSetup refuses the Setup, and then no goal is checked. `added`
// is what the fake rooms recorded, and it is compared in refused cases too: a failed invite must
// add nothing.
TEST(ConnectionSetup, ConferenceGoalOfAnOutgoingSetup) {
  struct Case {
    const char* name;
    std::function<void(Endpoint&, call::CMyConnection&)> arrange;
    bool sent;
    const char* goal;
    std::vector<std::string> added;
  };
  const Case cases[] = {
      {"plain call", [](Endpoint&, call::CMyConnection&) {}, true, "create", {}},
      {"join", [](Endpoint&, call::CMyConnection& c) { c.SetConferenceJoin(); }, true, "join", {}},
      {"invite into an existing room",
       [](Endpoint& e, call::CMyConnection& c) {
         // The room has to exist before the Setup goes out: "500" is also the number SetupTo
         // dials, so the invite finds it and adds it.
         e.rooms.rooms.insert("500");
         c.SetConferenceInvite();
       },
       true, "invite", {"500"}},
      {"invite refused by a full room",
       [](Endpoint& e, call::CMyConnection& c) {
         e.rooms.rooms.insert("500");
         e.rooms.refused.insert("500");
         c.SetConferenceInvite();
       },
       false, "", {}},
      {"invite to an unknown room of a party without \"@\"",
       [](Endpoint&, call::CMyConnection& c) { c.SetConferenceInvite(); }, false, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Endpoint e;
    auto connection = e.connection();
    c.arrange(e, *connection);
    h323::SignalPdu setup = SetupTo("500", {"500"});
    // The arrangement must come first, since this call both chooses the goal and decides whether
    // the Setup may be sent.
    ASSERT_EQ(connection->OnSendSignalSetup(setup), c.sent);
    if (c.sent) {
      EXPECT_EQ(setup.body().field("conferenceGoal").choiceName(), c.goal);
    }
    EXPECT_EQ(e.rooms.Added(), c.added);
  }
}

TEST(ConnectionSetup, TheAnsweringSideReadsKindsAndGoalFromTheSetup) {
  Endpoint e;
  auto connection = e.connection();
  h323::SignalPdu setup = SetupTo("12", {});
  setup.body().field("conferenceGoal").select("create");
  // Edits the record carried in the Setup itself, so it must happen before OnAnswerCall reads it.
  call::EditWireRecord(setup, [](foundation::CALL_PROPERTY_DATA& r) {
    r.bMixListeningCall = r.bDuplexPttCall = r.bLineCall = 1;
    call::SetWireText(r.szLineAddress, "5*line unit@10.0.0.2");
    call::SetWireText(r.szSwitchAddress, "room 7");  // no switch-address flag: the line call's room
  });
  h323::SignalPdu connect = h323::SignalPdu::build(h323::Q931::MsgType::Connect, 1, true);
  connection->OnAnswerCall("caller", setup, connect);
  EXPECT_TRUE(connection->IsAnsweringSide());
  EXPECT_TRUE(connection->IsMixListeningCall());
  EXPECT_TRUE(connection->IsDuplexPttCall());
  EXPECT_TRUE(connection->IsLineCall());
  EXPECT_FALSE(connection->IsSimplexCall());
  EXPECT_FALSE(connection->HasSwitchAddress());
  EXPECT_EQ(connection->GetRequestedRoom(), "room 7");
  EXPECT_FALSE(connection->IsConferenceCreate()) << "goal create from a call not signalled to this host";

  // With the switch-address flag the same field is the switch address only, not a room.
  h323::SignalPdu switched = SetupTo("12", {});
  // The line-call flag stays set as in the first Setup, so the switch-address flag accounts for
  // the different reading of the field.
  call::EditWireRecord(switched, [](foundation::CALL_PROPERTY_DATA& r) {
    r.bLineCall = r.bSwitchAddress = 1;
    call::SetWireText(r.szSwitchAddress, "55@10.0.0.3");
  });
  auto third = e.connection();
  third->OnAnswerCall("caller", switched, connect);
  EXPECT_TRUE(third->HasSwitchAddress());
  EXPECT_EQ(third->GetSwitchAddress(), "55@10.0.0.3");
  EXPECT_EQ(third->GetRequestedRoom(), "");

  // No record is edited here: the invite kind comes from the conference goal alone.
  h323::SignalPdu invite = SetupTo("12", {});
  invite.body().field("conferenceGoal").select("invite");
  auto second = e.connection();
  second->OnAnswerCall("caller", invite, connect);
  EXPECT_TRUE(second->IsConferenceInviteCall());
}

// The button reference is stored before the PDU arrives, because the report copies it: 9 goes in
// with the request and 9 must come out in the message. The first message on the queue has to be
// the progress report.
TEST(ConnectionSetup, ACallProceedingIsReportedWithTheButtonReference) {
  Endpoint e;
  auto connection = e.connection();
  connection->SetButtonReference(Request("300", 9));
  connection->OnReceivedCallProceeding(h323::SignalPdu::build(h323::Q931::MsgType::CallProceeding, 1, true));
  foundation::LINK_MSG msg;
  ASSERT_TRUE(e.linkQueue.Get(msg));
  EXPECT_EQ(msg.code, foundation::CONNECTION_PROGRESS);
  const auto* progress = msg.as<foundation::CALL_PROGRESS_PROPERTY_MSG>();
  ASSERT_NE(progress, nullptr);
  EXPECT_EQ(progress->request.property.buttonId, 9u);
  // The time of the report varies from run to run, so only its presence is checked.
  EXPECT_NE(progress->stamp.seconds, 0u);
}

}  // namespace
}  // namespace calltest
