// Incoming calls on their button or on the general-answer buttons, the answers handed to the link
// thread, and the buttons and tabs put back when a call is cleared or released.
#include "panel_window_fixture.h"

#include "foundation/message_codes.h"
#include "foundation/record_text.h"
#include "ui/panel/call_button.h"
#include "ui/panel/operator_page.h"
#include "ui/panel/tab_bar.h"

#include <QCoreApplication>

#include <thread>

namespace ui::testing {
namespace {

using namespace foundation;

// The tests call the window's call entry points directly and then look at two results: the records
// left in the link queue and the state and blink mode of the buttons. The fixture's constructor
// sets up four buttons that decide how a call is treated, and Incoming and Cleared build the
// records passed to Connection_Incoming and Connection_Cleared. Reading the link queue empties it,
// so a test collects the records once, after the calls it judges. The last test instead presses a
// button from a second thread and watches the dispatch queue.
INCOMING_CALL_PROPERTY_MSG Incoming(const char* token, const char* address) {
  INCOMING_CALL_PROPERTY_MSG r{};
  copyText(r.szToken, token);
  copyText(r.szAddress, address);
  // A fixed stamp other than zero lets the byte comparison in the automatic-answer test notice an
  // answer that lost the call's stamp.
  r.stamp.timeStamp = 1'700'000'000'000'000;
  return r;
}

CONNECTION_CLEARED_PROPERTY_MSG Cleared(const char* token, const char* address) {
  CONNECTION_CLEARED_PROPERTY_MSG c{};
  copyText(c.szToken, token);
  copyText(c.szAddress, address);
  return c;
}

class IncomingCallsTest : public PanelWindowFixture {
protected:
  IncomingCallsTest() {
    // This is the one button set here to answer by itself: a call from 100 yields
    // DIALOG_CALL_REQUEST, while one from 200 makes its button ring and yields
    // ATTACH_BUTTON_TO_CALL.
    auto autoAnswer = buttonRecord("Авто", "100");
    autoAnswer.autoAnswer = 1;
    add(autoAnswer, 1, 1);
    add(buttonRecord("Звонок", "200"), 2, 1);
    add(buttonRecord("Ответ", "", 1, 3), 1, 2);
    add(buttonRecord("Ответ 2", "", 1, 3), 2, 2);
  }
  std::vector<LINK_MSG> linkRecords() {
    std::vector<LINK_MSG> records;
    LINK_MSG msg;
    while (window->LinkQueue().Get(msg)) records.push_back(std::move(msg));
    return records;
  }
};

TEST_F(IncomingCallsTest, AutoAnswerButtonAnswersWithTheExactRecord) {
  const INCOMING_CALL_PROPERTY_MSG r = Incoming("tok-1", "ip$100");
  window->Connection_Incoming(r);
  const auto records = linkRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].code, DIALOG_CALL_REQUEST);
  const BUTTON_ATTACH_MSG* answer = records[0].as<BUTTON_ATTACH_MSG>();
  ASSERT_NE(answer, nullptr);
  // Zero-filled first, because memcmp covers the whole record: whatever is not filled in below has
  // to be zero in the answer too.
  BUTTON_ATTACH_MSG expected{};
  copyText(expected.szToken, "tok-1");
  copyText(expected.szAddress, "ip$100");
  expected.stamp = r.stamp;
  button("Авто").GetButtonProperty(expected.request.property);
  expected.request.property.fromButton = 0;
  EXPECT_EQ(std::memcmp(answer, &expected, sizeof expected), 0) << "token, address, zero call data, stamp, request";
  EXPECT_EQ(button("Авто").GetBlinkMode(), 1u) << "the button does not blink";
  EXPECT_NE(button("Авто").GetState(), 4u);
}

TEST_F(IncomingCallsTest, ButtonRingsAndTheCallIsHandedBackWithItsRequest) {
  window->Connection_Incoming(Incoming("tok-2", "200"));
  const auto records = linkRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].code, ATTACH_BUTTON_TO_CALL);
  EXPECT_EQ(fieldText(records[0].as<BUTTON_ATTACH_MSG>()->request.property.caption), "Звонок");
  EXPECT_EQ(button("Звонок").GetState(), 4u);
  EXPECT_EQ(button("Звонок").GetBlinkMode(), 4u);

  window->Connection_Cleared(Cleared("tok-2", "200"));
  EXPECT_EQ(button("Звонок").GetState(), 10u) << "a cleared ringing call leaves the missed-call state";
  EXPECT_EQ(button("Звонок").GetBlinkMode(), 1u);
}

TEST_F(IncomingCallsTest, CallerWithoutButtonLightsTheGeneralAnswerButtonsUntilCleared) {
  for (const char* token : {"tok-a", "tok-b"}) window->Connection_Incoming(Incoming(token, "x$300"));
  EXPECT_EQ(window->NoButtonCallers(), std::vector<std::string>{"300"}) << "listed once, after the \"$\"";
  for (const char* caption : {"Ответ", "Ответ 2"}) {
    EXPECT_EQ(button(caption).GetState(), 4u);
    EXPECT_EQ(button(caption).GetBlinkMode(), 2u);
  }
  const auto records = linkRecords();
  ASSERT_EQ(records.size(), 2u);
  const USER_REQUEST_MSG& request = records[0].as<BUTTON_ATTACH_MSG>()->request;
  EXPECT_EQ(records[0].code, ATTACH_BUTTON_TO_CALL);
  EXPECT_EQ(request.property.connectSpeaker, 1u);
  EXPECT_EQ(request.property.secondMicrophoneEnabled, 1u);
  EXPECT_EQ(request.property.buttonId, 0u);

  // Clearing tok-a alone empties the list although tok-b was never cleared: the entry stands for
  // the address 300, not for one token.
  window->Connection_Cleared(Cleared("tok-a", "x$300"));
  EXPECT_TRUE(window->NoButtonCallers().empty());
  for (const char* caption : {"Ответ", "Ответ 2"}) {
    EXPECT_EQ(button(caption).GetState(), 3u);
    EXPECT_EQ(button(caption).GetBlinkMode(), 1u);
  }
}

TEST_F(IncomingCallsTest, CallerLabelNamesTheGatewayOrUsesTheNumberPlan) {
  store.setString("EndPointParameters", "DefaultCityGateway", "10.0.0.1");
  store.setString("EndPointParameters", "DefaultCityGatewayName", "Город");
  store.setString("EndPointParameters", "DefaultAtcGateway", "10.0.0.2");
  store.setString("EndPointParameters", "DefaultAtcGatewayName", "АТС");
  EXPECT_EQ(window->CallerLabel("5551234@10.0.0.1"), "5551234 [Город]");
  EXPECT_EQ(window->CallerLabel("x$77@10.0.0.2"), "77 [АТС]");
  EXPECT_EQ(window->CallerLabel("77@10.0.0.9"), "77 [10.0.0.9]");
  EXPECT_EQ(window->CallerLabel("ip$300"), "300");
}

TEST_F(IncomingCallsTest, ReleaseSetsTheButtonStateByWhatItWas) {
  struct Case {
    std::uint32_t before;
    bool simplexAsNoAnswer;
    std::uint32_t after;
  };
  // State 9 depends on the setting: it becomes 10 with SimplexCallAsNoAnswer on and 3 with it off.
  // States 6, 10 and 0 stay as they are, and 2 goes to 3.
  const Case cases[] = {{9, true, 10}, {9, false, 3}, {6, false, 6}, {10, false, 10}, {2, false, 3}, {0, false, 0}};
  CallButton& b = button("Звонок");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    store.setBoolean("EndPointParameters", "SimplexCallAsNoAnswer", c.simplexAsNoAnswer);
    b.SetState(c.before);
    // The blocked mark and blink mode 4 are set afresh for each row, so that the checks after the
    // release see its effect and not a leftover.
    b.SetBlocked(true);
    window->Button_SetBlinkMode(b.buttonId, 4);
    window->Button_Release(b.buttonId, "200");
    EXPECT_EQ(b.GetState(), c.after);
    EXPECT_EQ(b.GetBlinkMode(), 1u);
    EXPECT_EQ(b.IsBlocked(), c.before == 0) << "a state-0 button keeps its mark";
  }
  // Found by address when the id is unknown; an unknown call leaves the established list.
  b.SetState(2);
  window->Button_Release(0x1234, "200");
  EXPECT_EQ(b.GetState(), 3u);
  window->NoButtonConnections() = {"400"};
  window->Button_Release(0x1234, "400");
  EXPECT_TRUE(window->NoButtonConnections().empty());
}

TEST_F(IncomingCallsTest, SimulatedPressFromAnotherThreadRunsOnTheUserInterfaceThread) {
  const std::uint32_t id = button("Звонок").buttonId;
  LINK_MSG msg;
  while (window->DispatchQueue().Get(msg)) {}
  std::thread linkThread([&] { static_cast<engine::MainWindowPort&>(*window).Button_SimulatePress(id, 1); });
  // Joining first means the simulated press has returned, so an empty queue shows that the press
  // was deferred and not that the thread was slow to start. processEvents then runs it on this
  // thread, which fills the queue.
  linkThread.join();
  EXPECT_TRUE(window->DispatchQueue().IsEmpty()) << "nothing is pressed on the calling thread";
  QCoreApplication::processEvents();
  ASSERT_TRUE(window->DispatchQueue().Get(msg));
  const USER_REQUEST_MSG* request = msg.as<USER_REQUEST_MSG>();
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->property.buttonId, id);
}

}  // namespace
}  // namespace ui::testing
