// A call's road on its button: pressed while calling, connected (and the page's tab with it) once
// established, idle again when released; the information window says each step; the call layer gets the
// request of the button (or of the address) for a call it answers.
#include "panel_window_fixture.h"

#include "engine/support/flag_guard.h"
#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "foundation/record_text.h"
#include "ui/panel/call_button.h"
#include "ui/panel/operator_page.h"
#include "ui/panel/tab_bar.h"
#include "ui/window/status_window.h"

#include <algorithm>

#include <arpa/inet.h>

namespace ui::testing {
namespace {

using namespace foundation;

// Passes call and host messages straight to the window's handlers and reads the result from the
// button, the page's tab, the lists of calls without a button and the information window.
// Established and Released build the smallest records the handlers need, and a test sets further
// flags where its case depends on them. An established call names its partner by address alone, so
// the window has to find the button from that. Texts are queued by the handlers and reach the
// information window when infos() processes the queue.
CONNECTION_ESTABLISHED_PROPERTY_MSG Established(const char* address) {
  // Zeroing the record clears every flag in callData, which makes it an ordinary call until a test
  // sets one.
  CONNECTION_ESTABLISHED_PROPERTY_MSG r{};
  copyText(r.szToken, "tok");
  copyText(r.szRemoteName, address);
  return r;
}

CONNECTION_CLEARED_PROPERTY_MSG Released(std::uint32_t buttonId, const char* address, std::uint32_t reason) {
  CONNECTION_CLEARED_PROPERTY_MSG c{};
  copyText(c.szToken, "tok");
  copyText(c.szAddress, address);
  c.request.property.buttonId = buttonId;
  c.callEndReason = reason;
  // In milliseconds: 65432 is 1 minute, 5 seconds and 432 ms, shown as 00:01:05.43 with the last
  // digit cut off.
  c.duration = 65'432;
  return c;
}

class CallStatesTest : public PanelWindowFixture {
protected:
  CallStatesTest() {
    add(buttonRecord("Пульт 2", "10.77.0.2"), 1, 1);
    add(buttonRecord("Ответ", "", 1, 3), 1, 2);
    // The function keys have a panel of their own.
    add(buttonRecord("Отбой", "", 1, 4), 1, 1, functionSheet());
  }
  // Reads the property from the live button, so the request carries the id the window knows that
  // button by.
  USER_REQUEST_MSG requestOf(const char* caption) {
    USER_REQUEST_MSG request{};
    button(caption).GetButtonProperty(request.property);
    return request;
  }
  /// The information window's lines after the queued texts were shown.
  QStringList infos() {
    // The lines are not cleared here: a later call returns the earlier lines as well. Tests
    // therefore look for a line, compare counts, or clear the window themselves.
    window->ProcessQueuedMessages();
    return window->InformationWindow().Lines();
  }
  int tabState() const { return page->m_nTabState; }
};

TEST_F(CallStatesTest, OutgoingEstablishedAndReleasedCallOnItsButton) {
  CallButton& b = button("Пульт 2");
  b.SetBlocked(true);
  window->Connection_Outgoing(requestOf("Пульт 2"));
  EXPECT_EQ(b.GetState(), 3u);
  EXPECT_FALSE(b.IsBlocked()) << "the simplex-answered mark of an earlier call goes";
  EXPECT_TRUE(b.IsOn()) << "the calling button shows pressed";
  EXPECT_TRUE(infos().contains("Исходящий вызов"));

  window->Connection_Established(Established("10.77.0.2"));
  EXPECT_EQ(b.GetState(), 2u);
  EXPECT_EQ(b.GetBlinkMode(), 1u);
  EXPECT_EQ(tabState(), 2);
  EXPECT_EQ(button("Отбой").GetState(), 2u) << "the release keys light while a call is connected";
  EXPECT_TRUE(infos().contains("Соединение установлено"));

  window->Connection_Released(Released(b.buttonId, "10.77.0.2", 3));
  EXPECT_EQ(b.GetState(), 3u);
  EXPECT_FALSE(b.IsOn());
  EXPECT_EQ(tabState(), 1);
  const QStringList lines = infos();
  EXPECT_TRUE(lines.contains("Причина: входящее разъединение"));
  EXPECT_TRUE(lines.contains("Продолжительность: 00:01:05.43"));
}

TEST_F(CallStatesTest, EstablishedCallShowsItsKind) {
  struct Case {
    const char* name;
    void (*set)(CALL_PROPERTY_DATA&);
    std::uint32_t state;
    std::uint32_t blink;
    bool on;
  };
  // Each row sets its flags on a zeroed record. A simplex call differs from an ordinary one only
  // on the answering side, which gets state 9 and blink mode 8; on the placing side it looks like
  // the ordinary call.
  const Case cases[] = {
      {"ordinary", [](CALL_PROPERTY_DATA&) {}, 2, 1, true},
      {"simplex answered", [](CALL_PROPERTY_DATA& d) { d.bSimplexCall = d.bAnsweringSide = 1; }, 9, 8, false},
      {"simplex placed", [](CALL_PROPERTY_DATA& d) { d.bSimplexCall = 1; }, 2, 1, true},
      {"listening", [](CALL_PROPERTY_DATA& d) { d.bListeningCall = 1; }, 8, 1, false},
      {"held on arrival", [](CALL_PROPERTY_DATA& d) { d.bOnHold = 1; }, 5, 1, false},
  };
  CallButton& b = button("Пульт 2");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All rows share one button, so it is reset each time. Without this the blink mode 8 of the
    // simplex row would still be there for the next row, which expects 1.
    b.SetState(1);
    b.SwitchOff();
    window->Button_SetBlinkMode(b.buttonId, 1);
    CONNECTION_ESTABLISHED_PROPERTY_MSG r = Established("10.77.0.2");
    c.set(r.callData);
    window->Connection_Established(r);
    EXPECT_EQ(b.GetState(), c.state);
    EXPECT_EQ(b.GetBlinkMode(), c.blink);
    EXPECT_EQ(b.IsOn(), c.on);
  }
  // The answering side of a listening call shows nothing.
  b.SetState(1);
  // The last row left state 5, so the button was put back to 1 above; finding 1 afterwards shows
  // that this message did not change it.
  CONNECTION_ESTABLISHED_PROPERTY_MSG r = Established("10.77.0.2");
  r.callData.bListeningCall = r.callData.bAnsweringSide = 1;
  window->Connection_Established(r);
  EXPECT_EQ(b.GetState(), 1u);
}

TEST_F(CallStatesTest, CallWithoutButtonMovesBetweenTheListsAndTheEngineOwnReleaseWritesNothing) {
  window->Connection_Incoming([] {
    INCOMING_CALL_PROPERTY_MSG r{};
    copyText(r.szToken, "tok");
    copyText(r.szAddress, "10.77.0.9");
    return r;
  }());
  // The waiting caller has no button of its own, so the answer key shows it. Once the call is
  // established, its address leaves the callers and appears among the connections.
  EXPECT_EQ(button("Ответ").GetState(), 4u);
  window->Connection_Established(Established("10.77.0.9"));
  EXPECT_TRUE(window->NoButtonCallers().empty());
  EXPECT_EQ(window->NoButtonConnections(), std::vector<std::string>{"10.77.0.9"});

  // Empties the window of the lines from the incoming and established steps, so that the final
  // check sees only what the release writes.
  window->ProcessQueuedMessages();
  window->InformationWindow().clear();
  // Button id 0 stands for a call without a button, so the entry has to be found by its address.
  // Reason 255 writes no line at all, while reason 3 in the test above writes both the reason and
  // the duration.
  window->Connection_Released(Released(0, "10.77.0.9", 255));
  EXPECT_TRUE(window->NoButtonConnections().empty());
  EXPECT_TRUE(infos().isEmpty());
}

TEST_F(CallStatesTest, AnsweredCallTakesTheRequestOfItsButtonOrOfItsAddress) {
  const USER_REQUEST_MSG withButton = window->ConnectionButtonRequest("10.77.0.2");
  EXPECT_EQ(fieldText(withButton.property.caption), "Пульт 2");
  EXPECT_EQ(withButton.property.buttonId, button("Пульт 2").buttonId);
  // The request takes over the button's data but is not marked as coming from a press of it.
  EXPECT_EQ(withButton.property.fromButton, 0u);

  // With no button to copy from, the request is built from the text: the part before the @ becomes
  // the address and the part after it the gateway.
  const USER_REQUEST_MSG without = window->ConnectionButtonRequest("500@10.0.0.7");
  EXPECT_EQ(without.property.buttonId, 0u);
  EXPECT_EQ(fieldText(without.property.address), "500");
  EXPECT_EQ(fieldText(without.property.gateway), "10.0.0.7");
  EXPECT_EQ(fieldText(without.property.speaker), fieldText(without.property.additionalSpeaker));
  EXPECT_EQ(fieldText(without.property.microphone), fieldText(without.property.additionalMicrophone));
  // Four flags adding up to 4 means that all are set, as long as each is 0 or 1.
  EXPECT_EQ(without.property.connectSpeaker + without.property.connectMicrophone +
                without.property.secondSpeakerEnabled + without.property.secondMicrophoneEnabled,
            4u);
  EXPECT_NE(without.stamp.timeStamp, 0);
}

TEST_F(CallStatesTest, ReportsOfOtherTerminalsMoveTheirButton) {
  using Handler = void (CCorvaneDlg::*)(const HOST_STATE_MSG&);
  struct Case {
    const char* name;
    Handler handler;
    std::uint32_t before;
    std::uint32_t after;
    std::uint32_t blink;
  };
  // Each row gives the state before the report, then the state and blink mode after it. Busy turns
  // 3 into 6 and free turns 6 back into 3, while the call states 2, 8 and 9, the ringing state 4
  // and the marked state 10 stay as they are in their rows. Host busy leaves the state alone and
  // changes the blinking, but not on a button in state 2.
  const Case cases[] = {
      {"lost", &CCorvaneDlg::OnHostLost, 3, 0, 1},
      {"heard again", &CCorvaneDlg::OnHostStateUpdate, 0, 1, 1},
      {"heard while idle", &CCorvaneDlg::OnHostStateUpdate, 3, 3, 1},
      {"busy while idle", &CCorvaneDlg::OnTerminalBusy, 3, 6, 1},
      {"busy while talking to it", &CCorvaneDlg::OnTerminalBusy, 2, 2, 1},
      {"busy while marked", &CCorvaneDlg::OnTerminalBusy, 10, 10, 1},
      {"busy while in a simplex call", &CCorvaneDlg::OnTerminalBusy, 9, 9, 1},
      {"free after busy", &CCorvaneDlg::OnTerminalFree, 6, 3, 1},
      {"free while ringing", &CCorvaneDlg::OnTerminalFree, 4, 4, 1},
      {"free while talking to it", &CCorvaneDlg::OnTerminalFree, 2, 2, 1},
      {"free while listening", &CCorvaneDlg::OnTerminalFree, 8, 8, 1},
      {"free while marked", &CCorvaneDlg::OnTerminalFree, 10, 10, 1},
      {"host busy blinks", &CCorvaneDlg::OnHostBusy, 3, 3, 2},
      {"host busy while talking", &CCorvaneDlg::OnHostBusy, 2, 2, 1},
  };
  HOST_STATE_MSG r{};
  // The address is held in network byte order, so htonl puts the 10 first in memory whatever the
  // machine's own order.
  r.address = htonl(0x0A4D0002);  // 10.77.0.2
  CallButton& b = button("Пульт 2");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    b.SetState(c.before);
    // Back to steady before each report, so a blink mode of 2 can only come from the handler under
    // test.
    window->Button_SetBlinkMode(b.buttonId, 1);
    (window.get()->*c.handler)(r);
    EXPECT_EQ(b.GetState(), c.after);
    EXPECT_EQ(b.GetBlinkMode(), c.blink);
  }
  // Kept out of the table because it has to start from blink mode 2, while the loop starts each
  // row from 1.
  window->Button_SetBlinkMode(b.buttonId, 2);
  window->OnHostFree(r);
  EXPECT_EQ(b.GetBlinkMode(), 1u);
  // A simplex call answered on the button keeps its own blinking when the host says it is free.
  b.SetState(9);
  window->Button_SetBlinkMode(b.buttonId, 8);
  window->OnHostFree(r);
  EXPECT_EQ(b.GetBlinkMode(), 8u);
}

// Only a terminal in test mode writes that another terminal was lost or is heard again.
TEST_F(CallStatesTest, HostLostAndHeardAreWrittenInTestModeOnly) {
  HOST_STATE_MSG r{};
  r.address = htonl(0x0A4D0002);  // 10.77.0.2
  // Counts the exact matches among all lines so far, since infos() keeps the earlier ones.
  const auto written = [&](const char* text) {
    const QStringList lines = infos();
    return std::count_if(lines.begin(), lines.end(), [&](const QString& line) { return line == text; });
  };
  for (const int testMode : {0, 1}) {
    SCOPED_TRACE(testMode);
    engine::test::FlagGuard guard{g_bTerminalTestMode, testMode};
    // The counts before the reports are the baseline. Each report may then add exactly testMode
    // lines: none in the first pass, one in the second.
    const auto lost = written("Терминал 10.77.0.2 недоступен");
    const auto heard = written("Терминал 10.77.0.2 доступен");
    window->OnHostLost(r);
    EXPECT_EQ(written("Терминал 10.77.0.2 недоступен"), lost + testMode);
    window->OnHostStateUpdate(r);
    EXPECT_EQ(written("Терминал 10.77.0.2 доступен"), heard + testMode);
    // The loss and the return move the button in both modes, ending at state 1; the test mode
    // decides only whether the text is written.
    EXPECT_EQ(button("Пульт 2").GetState(), 1u);
  }
}

}  // namespace
}  // namespace ui::testing
