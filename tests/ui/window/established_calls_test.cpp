// Established calls on the panel: how each kind of call shows on its button and its page's tab, the
// release keys, the party's name in the information window, and the conference texts.
#include "call_display_fixture.h"

#include "ui/panel/operator_page.h"

namespace ui::testing {
namespace {

using namespace foundation;

// The tests call the window's methods directly instead of posting to its queue, so the state of a
// button or tab can be read right after the call. Each test changes only the flags it is about in
// a record made by Established().
class EstablishedCallsTest : public CallDisplayFixture {};

TEST_F(EstablishedCallsTest, EachKindOfCallShowsOnItsButtonAndTab) {
  struct Case {
    const char* name;
    const char* caption;
    void (*set)(CALL_PROPERTY_DATA&);  // null: shown without a call record
    std::uint32_t state;
    std::uint32_t blink;
    bool on;
    std::uint32_t tabBlink;
    int tabState;
    // Compared with IsBlocked(). It goes together with state 9 and blink mode 8 in the table
    // below.
    bool answeredMark;
  };
  // An empty edit is not the same case as a null one: the record still goes through
  // Connection_Established, with its fields as Established() left them.
  const auto none = [](CALL_PROPERTY_DATA&) {};
  // The same flags mean different things on different buttons. A simplex call placed from "Пульт
  // 2" gives state 2 with the button on, but on "ГГС" it gives the answered look, state 9 with
  // blink mode 8. There only bFromGgsLine brings back state 2, and the button stays off.
  const Case cases[] = {
      {"no record", "Пульт 2", nullptr, 2, 1, true, 1, 2, false},
      {"no record, carrier", "Пульт 3", nullptr, 2, 4, true, 4, 2, false},
      {"ordinary", "Пульт 2", none, 2, 1, true, 1, 2, false},
      {"ordinary, carrier", "Пульт 3", none, 2, 4, true, 4, 2, false},
      {"simplex answered", "Пульт 2", [](CALL_PROPERTY_DATA& d) { d.bSimplexCall = d.bAnsweringSide = 1; }, 9, 8, false, 1, 1, true},
      {"simplex placed", "Пульт 2", [](CALL_PROPERTY_DATA& d) { d.bSimplexCall = 1; }, 2, 1, true, 1, 2, false},
      {"control line with its flag", "ГГС", [](CALL_PROPERTY_DATA& d) { d.bSimplexCall = d.bAnsweringSide = d.bFromGgsLine = 1; }, 2, 1, false, 1, 2, false},
      {"control line without its flag", "ГГС", [](CALL_PROPERTY_DATA& d) { d.bSimplexCall = d.bAnsweringSide = 1; }, 9, 8, false, 1, 1, true},
      {"control line, caller", "ГГС", [](CALL_PROPERTY_DATA& d) { d.bSimplexCall = 1; }, 9, 8, false, 1, 1, true},
      {"listening", "Пульт 2", [](CALL_PROPERTY_DATA& d) { d.bListeningCall = 1; }, 8, 1, false, 1, 1, false},
      {"held on arrival, answered", "Пульт 2", [](CALL_PROPERTY_DATA& d) { d.bOnHold = d.bAnsweringSide = 1; }, 5, 1, true, 1, 2, false},
      {"held on arrival, called", "Пульт 2", [](CALL_PROPERTY_DATA& d) { d.bOnHold = 1; }, 5, 1, false, 1, 2, false},
  };
  // Reported once before the loop, and it has to outlast resetButtons(): both carrier cases on
  // "Пульт 3" expect blink mode 4 where the same call on "Пульт 2" gives 1.
  window->CarrierDetect_Touch("10.77.0.3");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Most cases reuse "Пульт 2", so a state left by the case before could pass for the result of
    // this one.
    resetButtons();
    CallButton& b = button(c.caption);
    const std::string address = b.GetFullAddress();
    if (c.set == nullptr) {
      // Connection_Established takes a reference and cannot be called without a record, so this
      // case enters one step lower, at the button.
      window->Button_ConnectionEstablished(address, nullptr);
    } else {
      CONNECTION_ESTABLISHED_PROPERTY_MSG r = Established(address.c_str());
      c.set(r.callData);
      window->Connection_Established(r);
    }
    EXPECT_EQ(b.GetState(), c.state);
    // Only the low four bits are compared; whatever the higher bits hold does not matter here.
    EXPECT_EQ(b.GetBlinkMode() & 0xF, c.blink);
    EXPECT_EQ(b.IsOn(), c.on);
    EXPECT_EQ(tabBlink(), c.tabBlink);
    EXPECT_EQ(tabState(), c.tabState);
    EXPECT_EQ(b.IsBlocked(), c.answeredMark);
  }
}

TEST_F(EstablishedCallsTest, AnOfferedCallKeepsTheTabBlinkingAndTheAnsweringListenerShowsNothing) {
  // State 4 on another button of the page outranks the new call on the tab. The call alone would
  // give tab state 2 and blink mode 1, as in the table above; here both stay at 4.
  button("Пульт 3").SetState(4);
  window->Connection_Established(Established("10.77.0.2"));
  EXPECT_EQ(tabState(), 4);
  EXPECT_EQ(tabBlink(), 4u);

  resetButtons();
  // Called for its effect, with the result dropped: the first call left lines in the information
  // window, and the last check needs an empty list.
  infos();
  CONNECTION_ESTABLISHED_PROPERTY_MSG r = Established("10.77.0.2");
  // Listening alone puts the button in state 8. With the answering flag added, the button must
  // stay in state 1 and no line may be printed.
  r.callData.bListeningCall = r.callData.bAnsweringSide = 1;
  window->Connection_Established(r);
  EXPECT_EQ(button("Пульт 2").GetState(), 1u);
  EXPECT_TRUE(infos().isEmpty());
}

TEST_F(EstablishedCallsTest, ReleaseKeysLightOnlyForACallToAnotherParty) {
  struct Case {
    const char* address;
    bool listening;
    std::uint32_t releaseState;
  };
  // Only the first case lights the key. The second has the same address and differs by the
  // listening flag alone, which shows that the flag, not the address, keeps the key at 1.
  const Case cases[] = {
      {"10.77.0.2", false, 2},
      {"10.77.0.2", true, 1},
      {"10.77.0.1", false, 1},                       // this terminal itself
      {"3*radio control 1@10.77.0.9", false, 1},     // another terminal's station channel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    // Puts the key back to 1, because the first case leaves it at 2 and the later ones expect it
    // unlit.
    button("Отбой").SetState(1);
    CONNECTION_ESTABLISHED_PROPERTY_MSG r = Established(c.address);
    r.callData.bListeningCall = c.listening;
    window->Button_ConnectionEstablished(c.address, &r);
    EXPECT_EQ(button("Отбой").GetState(), c.releaseState);
  }
}

TEST_F(EstablishedCallsTest, ACallOnAnExternalLineMakesTheLinesOtherButtonsBusy) {
  // The numbers 81 to 84 start with this prefix, and that makes their four buttons belong to one
  // external line.
  store.setString("LinePrefixPlan", "8", "");
  CallButton* other = add(buttonRecord("Линия 81", "81@10.77.0.50"), 1, 3);
  CallButton* talking = add(buttonRecord("Линия 82", "82@10.77.0.50"), 2, 3);
  CallButton* marked = add(buttonRecord("Линия 83", "83@10.77.0.50"), 3, 3);
  CallButton* line = add(buttonRecord("Линия 84", "84@10.77.0.50"), 4, 3);
  ASSERT_TRUE(other && talking && marked && line);
  // Checked before the call, so that a button whose state stays the same below is known to be on
  // the line and left alone because of its state.
  EXPECT_EQ(window->Button_GetListByExternalLine("8").size(), 4u);
  // The three other buttons start in different states, because only a free one may turn busy: 3
  // becomes 6, while 2 and 10 must come through unchanged.
  other->SetState(3);
  talking->SetState(2);
  marked->SetState(10);
  CONNECTION_ESTABLISHED_PROPERTY_MSG r = Established("84@10.77.0.50");
  // The record needs both the flag and the prefix, which is the same "8" that the list above was
  // looked up by.
  r.callData.bExternalLine = 1;
  copyText(r.callData.szLinePrefix, "8");
  window->Connection_Established(r);
  EXPECT_EQ(line->GetState(), 2u);
  EXPECT_EQ(other->GetState(), 6u);
  EXPECT_EQ(talking->GetState(), 2u);
  EXPECT_EQ(marked->GetState(), 10u);
}

TEST_F(EstablishedCallsTest, TheInformationWindowNamesTheParty) {
  // The switch is static and outlives this window, so the test turns it off again at its end. The
  // checks in between are EXPECTs, which carry on after a failure and let that last line run.
  NumberPlan::SetEngineAvailable(true);
  store.setString("NumberPlan", "200", "10.77.0.5");
  store.setString("EndPointParameters", "DefaultCityGateway", "10.1.1.1");
  store.setString("EndPointParameters", "DefaultCityGatewayName", "Город");
  store.setString("EndPointParameters", "DefaultAtcGateway", "10.2.2.2");
  store.setString("EndPointParameters", "DefaultAtcGatewayName", "АТС");
  struct Case {
    const char* remote;
    const char* shown;
  };
  const Case cases[] = {
      {"10.77.0.5", "Абонент: 200"},
      {"700@10.1.1.1", "Абонент: 700 [Город]"},
      {"701@10.2.2.2", "Абонент: 701 [АТС]"},
      {"702@10.3.3.3", "Абонент: 702 [10.3.3.3]"},
      {"%s%n@10.3.3.3", "Абонент: %s%n [10.3.3.3]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remote);
    window->Connection_Established(Established(c.remote));
    const QStringList lines = infos();
    EXPECT_TRUE(lines.contains("Соединение установлено")) << lines.join('|').toStdString();
    EXPECT_TRUE(lines.contains(QString::fromUtf8(c.shown))) << lines.join('|').toStdString();
  }
  CONNECTION_ESTABLISHED_PROPERTY_MSG listening = Established("702@10.3.3.3");
  listening.callData.bListeningCall = 1;
  window->Connection_Established(listening);
  EXPECT_TRUE(infos().contains("Включен режим прослушивания"));
  NumberPlan::SetEngineAvailable(false);
}

TEST_F(EstablishedCallsTest, ConferenceEventsSayWhoJoinedWhichRoom) {
  using Handler = void (CCorvaneDlg::*)(const CONNECTION_ESTABLISHED_PROPERTY_MSG&);
  struct Case {
    const char* name;
    Handler handler;
    bool answering;
    const char* text;
  };
  // The answering flag works in opposite directions for the two handlers. With it set,
  // Conference_MemberJoined speaks of a party joining and Conference_Joined of this side joining;
  // with it clear, the two texts change places.
  const Case cases[] = {
      {"member joined, answered", &CCorvaneDlg::Conference_MemberJoined, true, "Подключение абонента к конференции"},
      {"member joined, called", &CCorvaneDlg::Conference_MemberJoined, false, "Подключение к конференции"},
      {"joined, answered", &CCorvaneDlg::Conference_Joined, true, "Подключение к конференции"},
      {"joined, called", &CCorvaneDlg::Conference_Joined, false, "Подключение абонента к конференции"},
      {"member added, called", &CCorvaneDlg::Conference_MemberAdded, false, "Подключение абонента к конференции"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetButtons();
    CONNECTION_ESTABLISHED_PROPERTY_MSG r = Established("10.77.0.2");
    r.callData.bAnsweringSide = c.answering;
    (window.get()->*c.handler)(r);
    const QStringList lines = infos();
    EXPECT_TRUE(lines.contains(c.text)) << lines.join('|').toStdString();
    EXPECT_TRUE(lines.contains("Соединение установлено"));
    EXPECT_EQ(button("Пульт 2").GetState(), 2u);
  }
  // Relies on the order of the table: nothing resets the button after the loop, so it still shows
  // the last case, the added member.
  EXPECT_EQ(button("Пульт 2").GetBlinkMode() & 0xF, 4u) << "an added member's button blinks";

  // The room's name in the text is the part of the address before the '@'.
  window->Connection_ConferenceCreated(Established("77@10.77.0.1"));
  EXPECT_TRUE(infos().contains("Конференция '77' создана"));
}

}  // namespace
}  // namespace ui::testing
