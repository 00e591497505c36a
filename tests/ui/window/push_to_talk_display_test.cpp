// Push-to-talk, the foot pedal, function indicators, radio groups and the selected station on the panel:
// stations keyed silently, loudspeaker lines through the function-10 buttons, unavailable stations never
// pressed and the error signal sounded once, labels and selection marks of a radio group's stations.
#include "radio_panel_fixture.h"

#include "foundation/message_codes.h"
#include "foundation/number_plan.h"
#include "ui/window/status_window.h"

namespace ui::testing {
namespace {

using namespace foundation;

// Posts push-to-talk, pedal, function and radio-group messages to the window's dialog queue and
// checks what the panel makes of them. There are three kinds of result: the state and marks of the
// buttons, the requests left on the dispatch queue, and the error signals left on the link queue.
// The dispatched() and errorSignals() helpers empty their queue as they read it, so an expectation
// covers just what came since the previous call. Time stands still unless later() is called, which
// a test does before pressing or releasing the same button again.
class PushToTalkDisplayTest : public RadioPanelFixture {
protected:
  PushToTalkDisplayTest() {
    add(buttonRecord("Пульт 2", "10.77.0.2"), 3, 1);
    add(buttonRecord("Пульт 3", "10.77.0.3"), 3, 2);
    add(buttonRecord("ГГС 1", "", 1, 10), 1, 1, functionSheet());
    add(buttonRecord("ГГС 2", "", 1, 10), 2, 1, functionSheet());
    add(buttonRecord("Запись", "", 2, 15), 3, 1, functionSheet());
    add(buttonRecord("Микшер", "", 2, 16), 4, 1, functionSheet());
    add(buttonRecord("Микшер 2", "", 2, 16), 5, 1, functionSheet());
    // The buttons just added start at state 1 like the others. The two calls after this discard
    // what the setup left on the queues, so that a test counts from nothing.
    resetButtons();
    dispatched();
    errorSignals();
  }
  // The size counts the terminating null, so the handler receives a complete C string. Processing
  // runs on the test's own thread, and the button states can be checked as soon as this returns.
  void post(std::uint32_t code, const std::string& text) {
    window->DialogQueue().Post(code, static_cast<std::uint32_t>(text.size() + 1), text.c_str());
    window->ProcessQueuedMessages();
  }
};

TEST_F(PushToTalkDisplayTest, TheKeyPressesStationsAndLoudspeakerLinesSilentlyAndSignalsAnUnavailableStationOnce) {
  // Р2 is the control button of station 102, which the list names before 101. State 0 makes it
  // unavailable: no 2403 request is made for it, one error signal is sounded, and the rest of the
  // list is still handled.
  button("Р2").SetState(0);
  post(PTT_PRESSED, "GGS;102;101;10.77.0.2;");
  EXPECT_EQ(dispatched(), (std::vector<std::string>{"2403 ГГС 1", "2403 ГГС 2", "2403 Р1"}))
      << "the unavailable station is not pressed";
  EXPECT_EQ(errorSignals(), 1);
  EXPECT_TRUE(button("ГГС 1").IsOn());
  // A subscriber's button named by its address is lit directly: it goes to state 2 and on, yet no
  // request for it appears among those dispatched.
  EXPECT_EQ(button("Пульт 2").GetState(), 2u);
  EXPECT_TRUE(button("Пульт 2").IsOn());

  later();
  // This list leaves out 102, so the unavailable station is not touched and no error is signalled.
  post(PTT_UP, "GGS;101;10.77.0.2;");
  EXPECT_EQ(dispatched(), (std::vector<std::string>{"2405 ГГС 1", "2405 ГГС 2", "2405 Р1"}));
  EXPECT_EQ(errorSignals(), 0);
  EXPECT_FALSE(button("ГГС 2").IsOn());
  EXPECT_EQ(button("Пульт 2").GetState(), 3u);
  EXPECT_FALSE(button("Пульт 2").IsOn());

  // A button named by the list that is unavailable is not lit; unknown elements are skipped.
  button("Пульт 3").SetState(0);
  post(PTT_DOWN, "10.77.0.3;999;10.99.0.1;");
  EXPECT_EQ(button("Пульт 3").GetState(), 0u);
  EXPECT_EQ(errorSignals(), 1);
}

TEST_F(PushToTalkDisplayTest, ThePedalPressesEveryButtonOfItsAddress) {
  struct Case {
    const char* address;
    std::vector<std::string> down, up;
  };
  const Case cases[] = {
      {"10.77.0.2+10.77.0.3+", {"2402 Пульт 2", "2402 Пульт 3"}, {"2405 Пульт 2", "2405 Пульт 3"}},
      {"10.77.0.2*10.77.0.3", {"2402 Пульт 2", "2402 Пульт 3"}, {"2405 Пульт 2", "2405 Пульт 3"}},
      {"10.77.0.2+10.77.0.3", {"2402 Пульт 2", "2402 Пульт 3"}, {"2405 Пульт 2", "2405 Пульт 3"}},
      // With a "+" the stars belong to the addresses (a channel's "3*device"): "10.77.0.3*7" is no button.
      {"10.77.0.2+10.77.0.3*7+", {"2402 Пульт 2"}, {"2405 Пульт 2"}},
      {"10.77.0.3*7+10.77.0.2", {"2402 Пульт 2"}, {"2405 Пульт 2"}},
      {"10.77.0.3", {"2402 Пульт 3"}, {"2405 Пульт 3"}},
      {"10.99.0.1+", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    // Moves past the debounce of the previous case, which released the same buttons; the second
    // call does the same between press and release.
    later();
    USER_REQUEST_MSG pedal{};
    copyText(pedal.property.address, c.address);
    window->DialogQueue().Post(PTT_PEDAL_DOWN, sizeof pedal, &pedal);
    window->ProcessQueuedMessages();
    EXPECT_EQ(dispatched(), c.down) << "pressed with the click";
    later();
    window->DialogQueue().Post(PTT_PEDAL_UP, sizeof pedal, &pedal);
    window->ProcessQueuedMessages();
    EXPECT_EQ(dispatched(), c.up) << "released silently";
  }
}

TEST_F(PushToTalkDisplayTest, ThePedalsStationsArePressedAndReleasedWithTheClick) {
  // The list gives one press: the empty element between the commas and the unknown station 999 are
  // passed over. The release code is 2404 here, against 2405 for the silent release in the other
  // pedal test.
  store.setString("PTT Pedal", "PttPedalConfig", "101,,999");
  window->DialogQueue().Post(PTT_PEDAL_CONFIG_ON);
  window->ProcessQueuedMessages();
  EXPECT_EQ(dispatched(), std::vector<std::string>{"2402 Р1"});
  later();
  window->DialogQueue().Post(PTT_PEDAL_CONFIG_OFF);
  window->ProcessQueuedMessages();
  EXPECT_EQ(dispatched(), std::vector<std::string>{"2404 Р1"});
}

TEST_F(PushToTalkDisplayTest, FunctionIndicatorsAndTheListeningMixerLightAndClearTheirButtons) {
  // Set to 2 first, since resetButtons() left the mode at 1 and the change back to 1 could not be
  // seen otherwise.
  window->Button_SetBlinkMode(button("Запись").buttonId, 2);
  window->DialogQueue().Post(RECORDING_ON);
  window->ProcessQueuedMessages();
  EXPECT_EQ(button("Запись").GetState(), 2u);
  EXPECT_TRUE(button("Запись").IsOn());
  EXPECT_EQ(button("Запись").GetBlinkMode() & 0xF, 1u);
  EXPECT_EQ(button("Микшер").GetState(), 1u) << "another function";
  window->DialogQueue().Post(RECORDING_OFF);
  window->ProcessQueuedMessages();
  EXPECT_EQ(button("Запись").GetState(), 3u);
  EXPECT_FALSE(button("Запись").IsOn());

  // Both mixer buttons have function 16. The key message takes Микшер from state 1 to 2; the
  // message with an id then puts Микшер 2 alone into state 3.
  window->DialogQueue().Post(GUI_FUNCTION_KEY_16_DOWN);
  window->ProcessQueuedMessages();
  const std::uint32_t id = button("Микшер 2").buttonId;
  window->DialogQueue().Post(LISTENING_MIXER_STATE, sizeof id, &id);
  window->ProcessQueuedMessages();
  EXPECT_EQ(button("Микшер 2").GetState(), 3u);
  EXPECT_FALSE(button("Микшер 2").IsOn());
  EXPECT_EQ(button("Микшер").GetState(), 2u) << "only the button with that id";
}

/// Radio group "g1" (number "501") of the stations 101 and 102, and its group button.
class RadioGroupDisplayTest : public PushToTalkDisplayTest {
protected:
  // The number plan leads from the dialled number 501 to the group g1, whose record lists the
  // stations. This works because the base fixture has made `store` the application's settings. The
  // group button is found by its address, 501.
  RadioGroupDisplayTest() {
    store.setString("NumberPlan", "501", "radio;g1");
    store.setString("RadioGroup", "g1", "1;Группа;10.0.0.9;101;102");
    add(buttonRecord("Группа", "501"), 4, 1);
    resetButtons();
    dispatched();
  }
};

TEST_F(RadioGroupDisplayTest, ReceptionOnLabelsAndPressesTheReceiversAndOffClearsTheSelection) {
  ASSERT_EQ(engine::CLinkThread::GetRadioGroupIdf("501"), "g1") << "the group's settings";
  button("Р2 прием").SetState(0);
  // The list starts with the group's number and goes on with its stations, while the labels show
  // the group's id. The unavailable receiver of 102 gets its label too, although it is not
  // pressed.
  post(RETRANSLATION_GROUP1_ON, "501;101;102;");
  EXPECT_EQ(button("Группа").GetState(), 2u);
  EXPECT_TRUE(button("Группа").IsOn());
  EXPECT_EQ(dispatched(), std::vector<std::string>{"2403 Р1 прием"});
  EXPECT_EQ(errorSignals(), 1) << "the unavailable receiver";
  EXPECT_EQ(button("Р1 прием").GetVnsText(), "g1");
  EXPECT_EQ(button("Р2 прием").GetVnsText(), "g1");

  window->Button_SelectRadiostation("g1", "101");
  EXPECT_TRUE(button("Р1 прием").IsSelected());
  EXPECT_FALSE(button("Р2 прием").IsSelected());
  EXPECT_TRUE(window->Button_IsRadiostationSelected("101"));
  EXPECT_EQ(window->Button_GetSelectedRadiostation("g1"), "101");

  // Transmission off leaves the marks; reception off clears them.
  later();
  post(RETRANSLATION_GROUP2_OFF, "501;101;102;");
  EXPECT_TRUE(button("Р1 прием").IsSelected());
  later();
  post(RETRANSLATION_GROUP1_OFF, "501;101;102;");
  EXPECT_FALSE(button("Р1 прием").IsSelected());
  EXPECT_EQ(button("Р1 прием").GetVnsText(), "");
  EXPECT_EQ(button("Группа").GetState(), 3u);
  EXPECT_FALSE(window->Button_IsRadiostationSelected("101"));
  EXPECT_EQ(window->Button_GetSelectedRadiostation("g1"), "");
}

TEST_F(RadioGroupDisplayTest, TransmissionLabelsBothChannelsAndSkipsAnUnavailableTransmitter) {
  // Each station has its receiver and its transmitter pressed, which would make four requests.
  // With the transmitter of 102 unavailable three remain, and that button gets no label.
  button("Р2 передача").SetState(0);
  post(RETRANSLATION_GROUP2_ON, "501;101;102;");
  EXPECT_EQ(dispatched(), (std::vector<std::string>{"2403 Р1 прием", "2403 Р1 передача", "2403 Р2 прием"}));
  EXPECT_EQ(errorSignals(), 0) << "an unavailable transmitter is left out, not an error";
  EXPECT_EQ(button("Р1 передача").GetRtrText(), "g1");
  EXPECT_EQ(button("Р2 прием").GetRtrText(), "g1");
  EXPECT_EQ(button("Р2 передача").GetRtrText(), "");

  later();
  // Unlike the retranslation message above, this one tries both transmitters: Р1 is released and
  // Р2 gives the error signal.
  post(RADIO_GROUP2_BSS_OFF, "501;101;102;");
  EXPECT_EQ(dispatched(), std::vector<std::string>{"2405 Р1 передача"});
  EXPECT_EQ(errorSignals(), 1) << "the press handler signals the unavailable transmitter";
  later();
  post(RADIO_GROUP1_BSS_ON, "501;101;102;");
  EXPECT_EQ(dispatched(), (std::vector<std::string>{"2403 Р1 прием", "2403 Р2 прием"}));
  EXPECT_EQ(button("Р1 прием").GetVnsText(), "") << "the press handlers set no labels";
}

TEST_F(RadioGroupDisplayTest, AOneElementListOrAnUnknownGroupChangesNothing) {
  // The first two lists name the group but no station, the third has a number missing from the
  // number plan, and the last is empty.
  for (const char* list : {"501;", "501", "777;101;102;", ""}) {
    SCOPED_TRACE(list);
    for (std::uint32_t code : {RETRANSLATION_GROUP1_ON, RETRANSLATION_GROUP2_ON, RADIO_GROUP1_BSS_ON, RADIO_GROUP2_BSS_ON})
      post(code, list);
    EXPECT_TRUE(dispatched().empty());
    EXPECT_EQ(button("Группа").GetState(), 1u);
    EXPECT_EQ(button("Р1 прием").GetVnsText(), "");
  }
}

TEST_F(RadioGroupDisplayTest, ASelectedStationOutsideTheGroupClearsEveryMark) {
  button("Р1 прием").SetSelected(true);
  button("Р2 прием").SetSelected(true);
  RADIO_GROUP_SELECTION_MSG selection{};
  copyText(selection.szGroupId, "g1");
  // Station 105 is not in g1 and has no button, so no mark can move to it; the old ones must still
  // go.
  copyText(selection.szStationId, "105");
  window->DialogQueue().Post(RADIO_GROUP_STATION_SELECTED, sizeof selection, &selection);
  window->ProcessQueuedMessages();
  EXPECT_FALSE(button("Р1 прием").IsSelected());
  EXPECT_FALSE(button("Р2 прием").IsSelected());
}

TEST_F(PushToTalkDisplayTest, AutoRedialMarksTheSubscribersButtonAndSaysSo) {
  // Emptied so that the lines found below come from this test's messages.
  window->InformationWindow().clear();
  post(AUTO_DIAL_ON, "10.77.0.2");
  EXPECT_TRUE(button("Пульт 2").IsAutoMark());
  // A further pass over the queue, so that a notice queued while the first message was handled is
  // shown before the lines are read.
  window->ProcessQueuedMessages();
  EXPECT_TRUE(window->InformationWindow().Lines().contains("Режим автодозвона ВКЛЮЧЕН"));
  post(AUTO_DIAL_OFF, "10.77.0.2");
  EXPECT_FALSE(button("Пульт 2").IsAutoMark());
  window->ProcessQueuedMessages();
  EXPECT_TRUE(window->InformationWindow().Lines().contains("Режим автодозвона ВЫКЛЮЧЕН"));
}

TEST_F(PushToTalkDisplayTest, TheStationQueriesAnswerFromTheButtons) {
  EXPECT_FALSE(window->Button_IsRadiostationActive("101"));
  button("Р1 прием").SetState(2);
  EXPECT_TRUE(window->Button_IsRadiostationActive("101"));
  EXPECT_FALSE(window->Button_IsRadiostationActive("102"));
  // The control button is now at 2 and the receive button at 3, so an answer taken from the
  // control button would be wrong.
  button("Р1").SetState(2);
  button("Р1 прием").SetState(3);
  EXPECT_FALSE(window->Button_IsRadiostationActive("101")) << "the receive button decides";
}

}  // namespace
}  // namespace ui::testing
