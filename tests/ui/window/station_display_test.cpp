// Radio stations and external lines on the panel: a station's state with its pair's health, the channels
// of a station that comes back, stations taken on other terminals, frequency results, external lines
// busy and free elsewhere, line faults, and button looks stored across a restart of the window.
#include "radio_panel_fixture.h"

#include "foundation/message_codes.h"
#include "foundation/state_records.h"
#include "foundation/trace_capture.h"
#include "support/wait_until.h"
#include "ui/panel/operator_sheet.h"

#include <QCoreApplication>

namespace ui::testing {
namespace {

using namespace foundation;

// Reports reach the window here in two ways: by a direct call of its handler, or as a record that
// postState and postText put on the dialog queue and process at once, so the effect can be checked
// on the next line. The tests then read the button states and dispatched(), which lists the
// presses ("2402 caption") and releases ("2404 caption") since it was last read. Reading it before
// an action therefore clears what the set-up left behind.
class StationDisplayTest : public RadioPanelFixture {
protected:
  void postState(std::uint32_t code, const char* name, std::uint8_t state = 0, std::uint32_t value = 0) {
    NAME_STATE_MSG r{};
    copyText(r.szName, name);
    r.state = state;
    r.value = value;
    window->DialogQueue().Post(code, sizeof r, &r);
    window->ProcessQueuedMessages();
  }
  void postText(std::uint32_t code, const std::string& text) {
    // The terminating null is counted in the size, so "101" is posted as four bytes.
    window->DialogQueue().Post(code, static_cast<std::uint32_t>(text.size() + 1), text.c_str());
    window->ProcessQueuedMessages();
  }
  // Stores the channel as switched on under the button's full address. A station that comes back
  // presses only the channels marked this way.
  void switchedOn(const char* caption) { store.setBoolean("RadioChannelEnable", button(caption).GetFullAddress(), true); }
};

TEST_F(StationDisplayTest, AStationsStateAndItsPairsHealthShowOnBothStations) {
  struct Case {
    const char* name;
    // Either number being other than zero counts as a failure: 1 with 0 and 0 with 7 give the same
    // states.
    int state, second;
    bool pairFaulty;
    std::uint32_t control, channels, pairControl;  // the states after the report
  };
  const Case cases[] = {
      {"working, pair healthy", 0, 0, false, 1, 1, 1},
      {"working, pair faulty", 0, 0, true, 1, 1, 0},
      {"failed, pair healthy: the pair can take over", 1, 0, false, 1, 0, 3},
      {"failed in the state exchange, pair healthy", 0, 7, false, 1, 0, 3},
      {"failed, pair faulty", 1, 0, true, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetButtons();
    // State 3 differs from the 0 or 1 expected for the first station, so those results must come
    // from the report. The pair's receive channel is left out on purpose and keeps the 1 that the
    // reset gave it.
    for (const char* caption : {"Р1", "Р1 прием", "Р1 передача", "Р2"}) button(caption).SetState(3);
    // Entry 2 holds the health of the pair. For the failed station with a healthy pair it is 1,
    // and the states become 1 for the control button, 0 for both channels and 3 for the pair; with
    // 0 here all of them end at 0.
    devices.lines[2] = c.pairFaulty ? 0 : 1;
    window->Button_RadiostationStateChanged("101", c.state, c.second);
    EXPECT_EQ(button("Р1").GetState(), c.control);
    EXPECT_EQ(button("Р1 прием").GetState(), c.channels);
    EXPECT_EQ(button("Р1 передача").GetState(), c.channels);
    EXPECT_EQ(button("Р2").GetState(), c.pairControl);
    EXPECT_EQ(button("Р2 прием").GetState(), 1u) << "the pair's channels are not touched";
  }
}

TEST_F(StationDisplayTest, AWorkingStationPressesItsSwitchedOnChannelsAgainAndAFailedOneReleasesThem) {
  switchedOn("Р1 прием");
  dispatched();
  window->Button_RadiostationStateChanged("101", 0, 0);
  // The transmit channel was not stored as switched on, so it must be missing from the list.
  EXPECT_EQ(dispatched(), std::vector<std::string>{"2402 Р1 прием"}) << "pressed with the key click";

  // Without the station's sound devices its channels stay as they are.
  later();
  // Only a headset is left, so the devices of the station's channels cannot be found.
  devices.sound = {"headset #1"};
  // A report of a working station would otherwise raise this 0 to 1, which makes an unchanged 0
  // meaningful.
  button("Р1 прием").SetState(0);
  window->Button_RadiostationStateChanged("101", 0, 0);
  EXPECT_EQ(button("Р1 прием").GetState(), 0u);
  EXPECT_TRUE(dispatched().empty());

  // A failure releases a channel shown pressed, with the click, and greys it.
  later();
  CallButton& transmit = button("Р1 передача");
  // State 2 together with SwitchOn makes the channel look in use, so that the failure has
  // something to release.
  transmit.SetState(2);
  transmit.SwitchOn();
  window->Button_RadiostationStateChanged("101", 1, 0);
  EXPECT_EQ(dispatched(), std::vector<std::string>{"2404 Р1 передача"});
  EXPECT_EQ(transmit.GetState(), 0u);
  EXPECT_EQ(page->m_nTabState, 1) << "no call is left on the page";
}

TEST_F(StationDisplayTest, AStationFirstHeardPressesItsReceiveChannelsAndItsTransmitChannelsAfterAPause) {
  switchedOn("Р1 прием");
  switchedOn("Р1 передача");
  dispatched();
  postText(HOST_ADDED, "101");
  EXPECT_EQ(dispatched(), std::vector<std::string>{"2402 Р1 прием"}) << "the transmit channel waits";
  // Hides the fixture's later() for the rest of this test.
  std::vector<std::string> later;
  EXPECT_TRUE(testsupport::waitUntil([&] {
    // The delayed press needs a running event loop, so events are processed in each poll. Since
    // dispatched() empties its list, the pieces are gathered in one vector.
    QCoreApplication::processEvents();
    const auto more = dispatched();
    later.insert(later.end(), more.begin(), more.end());
    return !later.empty();
  }));
  EXPECT_EQ(later, std::vector<std::string>{"2402 Р1 передача"});
}

TEST_F(StationDisplayTest, AStationTakenOrFreedOnAnotherTerminalShowsOnItsControlButtons) {
  struct Case {
    std::uint32_t before, down, up;
  };
  // Only states 1 and 3 follow the other terminal. Both go to 6 and come back as 3, so a button
  // that began at 1 does not return to 1. States 2, 0 and 10 are left alone by both reports.
  for (const Case c : {Case{1, 6, 3}, Case{3, 6, 3}, Case{2, 2, 2}, Case{0, 0, 0}, Case{10, 10, 10}}) {
    SCOPED_TRACE(c.before);
    button("Р1").SetState(c.before);
    postState(RADIOSTATION_DOWN_ON_HOST, "101");
    EXPECT_EQ(button("Р1").GetState(), c.down);
    postState(RADIOSTATION_UP, "101");
    EXPECT_EQ(button("Р1").GetState(), c.up);
  }
  // The reports concern the control button; the receive channel keeps its state from the start.
  EXPECT_EQ(button("Р1 прием").GetState(), 1u);
}

TEST_F(StationDisplayTest, OnlyASuccessfulFrequencyQueryOrChangeShowsTheFrequency) {
  struct Case {
    const char* station;
    std::int32_t result;
    std::uint8_t kind;
    const char* text;
    const char* shown;
  };
  // The rows depend on their order, because the buttons keep their text between them. The second
  // row sets 146.000, and the last three must leave it: one has a negative result, one is of kind
  // 3 and one names no station. Result 5 still counts as success.
  const Case cases[] = {{"101", 0, 1, "145.500", "145.500"},
                        {"101", 5, 2, "146.000", "146.000"},
                        {"101", -1, 1, "147.000", "146.000"},
                        {"101", 3, 3, "148.000", "146.000"},
                        {"", 0, 2, "149.000", "146.000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RADIOSTATION_REQUEST_MSG r{};
    copyText(r.szStationId, c.station);
    copyText(r.szText, c.text);
    r.result = c.result;
    r.kind = c.kind;
    window->DialogQueue().Post(RADIOSTATION_FREQ_RESULT, sizeof r, &r);
    window->ProcessQueuedMessages();
    for (const char* caption : {"Р1", "Р1 прием", "Р1 передача"}) EXPECT_EQ(button(caption).GetFrequencyText(), c.shown);
    EXPECT_EQ(button("Р2").GetFrequencyText(), "");
  }
}

class ExternalLineDisplayTest : public StationDisplayTest {
protected:
  ExternalLineDisplayTest() {
    store.setString("LinePrefixPlan", "9", "");
    add(buttonRecord("Город 1", "9001@10.0.0.50"), 3, 1);
    add(buttonRecord("Город 2", "9002@10.0.0.50"), 3, 2);
    add(buttonRecord("Линия", "90"), 3, 3);
    // Runs after the buttons are added, so that the three new ones also begin in the reset state.
    resetButtons();
  }
};

TEST_F(ExternalLineDisplayTest, ALineBusyOrFreeElsewhereShowsOnItsButtons) {
  struct Case {
    const char* name;
    std::uint32_t before, after;
  };
  // Sets both buttons of the line to the starting state, delivers the report in the form its code
  // expects, text or state record, and checks that both buttons changed alike.
  const auto run = [&](std::uint32_t code, bool text, const char* line, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << " " << std::hex << code << " " << std::dec << c.before);
      button("Город 1").SetState(c.before);
      button("Город 2").SetState(c.before);
      if (text)
        postText(code, line);
      else
        postState(code, line);
      EXPECT_EQ(button("Город 1").GetState(), c.after);
      EXPECT_EQ(button("Город 2").GetState(), c.after);
    }
  };
  // Only a button in state 1 or 3 turns to 6; the other three states must survive the report.
  const std::vector<Case> busy = {{"ready", 1, 6}, {"idle", 3, 6}, {"connected", 2, 2}, {"answered", 9, 9}, {"marked", 10, 10}};
  run(EXTERNAL_LINE_BUSY_ON_HOST, false, "9", busy);
  run(EXTERNAL_LINE_BUSY_LOCAL, false, "9", busy);
  run(EXTERNAL_LINE_BUSY_ON_HOST_2, true, "9", busy);
  // The two forms of the free report differ in one row: this one takes a marked button from 10 to
  // 3, while the second form leaves it at 10.
  run(EXTERNAL_LINE_FREE_ON_HOST, false, "9",
      {{"busy", 6, 3}, {"marked", 10, 3}, {"connected", 2, 2}, {"offered", 4, 4}, {"held", 5, 5}, {"listening", 8, 8}});
  run(EXTERNAL_LINE_FREE_ON_HOST_2, true, "9",
      {{"busy", 6, 3}, {"marked", 10, 10}, {"connected", 2, 2}, {"offered", 4, 4}, {"held", 5, 5}, {"listening", 8, 8}});

  // The second forms also reach the button whose address is the line itself.
  button("Линия").SetState(1);
  postText(EXTERNAL_LINE_BUSY_ON_HOST_2, "90");
  EXPECT_EQ(button("Линия").GetState(), 6u);
  // The first form must not reach this button, so it stays at 6 until the second form frees it.
  postState(EXTERNAL_LINE_FREE_ON_HOST, "90");
  EXPECT_EQ(button("Линия").GetState(), 6u);
  postText(EXTERNAL_LINE_FREE_ON_HOST_2, "90");
  EXPECT_EQ(button("Линия").GetState(), 3u);
}

TEST_F(ExternalLineDisplayTest, ALineFaultReleasesAConnectedButtonAndTheLineComesBackReady) {
  CallButton& line = button("Город 1");
  line.SetState(2);
  line.SwitchOn();
  // The tab starts with a state and a blink mode other than 1, so that the values checked after
  // the fault prove they were reset.
  window->Page_SetTabState(page->GetPageId(), 2);
  window->Page_SetTabBlink(page->GetPageId(), 4);
  dispatched();
  foundation::testing::TraceCapture capture;
  // The mode travels in the second byte of the value: 2 shifted by 8 bits is 512, which the trace
  // shows as Mode=2.
  postState(LINE_STATE_CHANGED, "9", 3, 2u << 8);
  EXPECT_EQ(capture.count("Button_LineStateChanged [Idf=9, State=3, Mode=2]"), 1u);
  // Only the connected button gets a release. The line's other button also goes to state 0, but
  // without one.
  EXPECT_EQ(dispatched(), std::vector<std::string>{"2404 Город 1"}) << "released with the click";
  EXPECT_EQ(line.GetState(), 0u);
  EXPECT_EQ(button("Город 2").GetState(), 0u);
  EXPECT_EQ(page->m_nTabState, 1);
  // Only the low four bits of the blink mode are compared.
  EXPECT_EQ(page->m_nBlinkMode & 0xF, 1u);

  postState(LINE_STATE_CHANGED, "9", 0);
  EXPECT_EQ(line.GetState(), 1u) << "ready, not connected";
  EXPECT_TRUE(dispatched().empty());
}

TEST_F(StationDisplayTest, AResizedOrRecolouredButtonIsStoredAndReadBackAfterARestart) {
  CallButton& receive = button("Р1 прием");
  const std::uint32_t id = receive.buttonId;
  receive.resize(91, 47);
  // The record carries just the button's id, so the new size has to be taken from the button
  // itself.
  window->DialogQueue().Post(GUI_BUTTON_SIZE_CHANGED, sizeof id, &id);
  receive.SetBkColor(0x2040A0);
  window->DialogQueue().Post(GUI_BUTTON_COLOUR, sizeof id, &id);
  button("Р2").SetBkColor(0x60A020);  // changed but never reported: not stored
  window->ProcessQueuedMessages();

  // A size change of a button deleted meanwhile beeps once and stores nothing.
  foundation::testing::TraceCapture capture;
  const std::uint32_t gone = 0x7777;
  window->DialogQueue().Post(GUI_BUTTON_SIZE_CHANGED, sizeof gone, &gone);
  // Adds no beep of its own, which is why the count below is exactly one.
  window->DialogQueue().Post(GUI_BUTTON_FONT, sizeof gone, &gone);
  window->ProcessQueuedMessages();
  EXPECT_EQ(capture.count("Beep 1000 Hz, 250 ms"), 1u);

  window->StopWorkers();
  // Destroys the panel with its buttons, so the references taken above must not be used from here
  // on; the restored button is looked up again.
  window.reset();
  startWindow();
  std::vector<std::string> devices;
  window->LoadPagePanels(devices);
  CallButton& restored = button("Р1 прием");
  EXPECT_EQ(restored.width(), 91);
  EXPECT_EQ(restored.height(), 47);
  EXPECT_EQ(restored.GetBkColor(), 0x2040A0u);
  EXPECT_NE(button("Р2").GetBkColor(), 0x60A020u);
}

}  // namespace
}  // namespace ui::testing
