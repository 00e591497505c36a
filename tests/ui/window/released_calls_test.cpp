// Released calls and unanswered transfers: the reason and the duration in the information window, the
// listening, station and push-to-talk branches, and a transferred call answered through its party's button
// or, without one, on the intercom's devices.
#include "call_display_fixture.h"

#include "foundation/message_codes.h"

namespace ui::testing {
namespace {

using namespace foundation;

// Calls the window's handlers for ended and unanswered calls directly, then checks three outputs:
// the lines in the information window, the state of the call button, and the records posted to the
// link thread. Both infos() and linkRecords() hand out what has gathered since they were last
// called, so a call whose result is dropped clears the leftovers of an earlier step. Without such
// a call the exact comparisons of lines and record counts would also see the output of the set-up.
class ReleasedCallsTest : public CallDisplayFixture {
protected:
  ReleasedCallsTest() { store.setString("Radiostations", "101", "Р-1,0,1,10.77.0.1"); }
  /// The records the window posted to the link thread.
  std::vector<LINK_MSG> linkRecords() {
    // Takes records until the queue has none left, so a second call returns only what was posted
    // in between.
    std::vector<LINK_MSG> records;
    // One object is refilled in each round. Moving it into the vector hands its payload over, so
    // the data pointers that the tests read stay valid as long as the returned vector lives.
    LINK_MSG msg;
    while (window->LinkQueue().Get(msg)) records.push_back(std::move(msg));
    return records;
  }
};

TEST_F(ReleasedCallsTest, TheReleaseNamesReasonAndDurationAndTheSilentReasonOnlyReleasesTheButton) {
  CallButton& b = button("Пульт 2");
  const std::pair<std::uint32_t, const char*> reasons[] = {{3, "входящее разъединение"}, {16, "исходящее разъединение"}};
  for (const auto& [reason, text] : reasons) {
    SCOPED_TRACE(reason);
    // The call is connected anew in each round, so that the checks for state 3 cannot pass merely
    // because the previous round left the button there.
    window->Button_ConnectionEstablished("10.77.0.2", nullptr);
    // Drops the lines that connecting wrote, so that the list read below starts with the release.
    infos();
    window->Connection_Released(Released(b.buttonId, "10.77.0.2", reason));
    EXPECT_EQ(b.GetState(), 3u);
    EXPECT_FALSE(b.IsOn());
    const QStringList lines = infos();
    // The first line is skipped and the rest must match exactly, down to the empty line that
    // closes the entry.
    EXPECT_EQ(lines.mid(1), (QStringList{"Разъединение соединения", "Абонент: 10.77.0.2",
                                         QString::fromUtf8("Причина: ") + QString::fromUtf8(text),
                                         "Продолжительность: 00:01:05.43", ""}));
  }
  window->Button_ConnectionEstablished("10.77.0.2", nullptr);
  infos();
  // Reason 255 still puts the button into state 3 but writes nothing, unlike 3 and 16 above.
  window->Connection_Released(Released(b.buttonId, "10.77.0.2", 255));
  EXPECT_EQ(b.GetState(), 3u);
  EXPECT_TRUE(infos().isEmpty());
}

TEST_F(ReleasedCallsTest, ListeningStationAndPushToTalkEndsHaveTheirOwnTexts) {
  struct Case {
    const char* name;
    const char* address;
    void (*set)(CONNECTION_CLEARED_PROPERTY_MSG&);
    const char* line;  // null: nothing is written
  };
  // Each entry changes only the fields that select its branch. The lambdas capture nothing, which
  // lets them convert to the plain function pointer in Case.
  const Case cases[] = {
      {"listening, calling side", "10.77.0.2", [](CONNECTION_CLEARED_PROPERTY_MSG& c) { c.callData.bListeningCall = 1; },
       "Выключен режим прослушивания"},
      {"listening, answering side", "10.77.0.2",
       [](CONNECTION_CLEARED_PROPERTY_MSG& c) { c.callData.bListeningCall = c.callData.bAnsweringSide = 1; }, nullptr},
      {"receiver", kStationReceiver,
       [](CONNECTION_CLEARED_PROPERTY_MSG& c) {
         c.request.property.isStation = c.request.property.isStationGroup1 = 1;
         copyText(c.request.property.stationId, "101");
         // Replaces the reason 3 that every case starts with; the receiver's line is expected all
         // the same.
         c.callEndReason = 5;
       },
       "Приемник выключен"},
      {"transmitter", "8*radio control 1",
       [](CONNECTION_CLEARED_PROPERTY_MSG& c) {
         c.request.property.isStation = c.request.property.isStationGroup2 = 1;
         copyText(c.request.property.stationId, "101");
       },
       "Передатчик выключен"},
      {"push-to-talk", "11*radio control 1",
       [](CONNECTION_CLEARED_PROPERTY_MSG& c) {
         c.request.property.isStation = c.request.property.isStationControl = 1;
         copyText(c.request.property.stationId, "101");
       },
       nullptr},
      {"station without id or description", kStationReceiver,
       [](CONNECTION_CLEARED_PROPERTY_MSG& c) { c.request.property.isStation = c.request.property.isStationGroup1 = 1; },
       nullptr},
      {"answered line call", "10.77.0.2",
       [](CONNECTION_CLEARED_PROPERTY_MSG& c) { c.callData.bLineCall = c.callData.bAnsweringSide = 1; }, nullptr},
      {"paired audio", "10.77.0.2", [](CONNECTION_CLEARED_PROPERTY_MSG& c) { c.bAudioPaired = 1; }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Button id 0 keeps call buttons out of these cases. The record starts as an ordinary release
    // with reason 3, and the case's changes must be applied before the window gets it.
    CONNECTION_CLEARED_PROPERTY_MSG cleared = Released(0, c.address, 3);
    c.set(cleared);
    window->Connection_Released(cleared);
    const QStringList lines = infos();
    if (c.line == nullptr) {
      EXPECT_TRUE(lines.isEmpty()) << lines.join('|').toStdString();
      continue;
    }
    EXPECT_TRUE(lines.contains(c.line)) << lines.join('|').toStdString();
    // The special text stands in place of the general release heading, not in addition to it.
    EXPECT_FALSE(lines.contains("Разъединение соединения"));
  }
}

TEST_F(ReleasedCallsTest, AnUnansweredTransferCallsThePartyBackThroughItsButton) {
  linkRecords();
  INCOMING_CALL_PROPERTY_MSG r{};
  copyText(r.szAddress, "300@10.9.9.9$10.77.0.2");
  window->Connection_TransferTimeout(r);
  QStringList lines = infos();
  EXPECT_TRUE(lines.contains("Входящий вызов"));
  EXPECT_TRUE(lines.contains("Абонент: 300"));
  const std::vector<LINK_MSG> records = linkRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].code, USER_CALL_BEGIN);
  // The size must be confirmed before the payload is reinterpreted as a request below.
  ASSERT_EQ(records[0].size, sizeof(USER_REQUEST_MSG));
  const auto& request = *reinterpret_cast<const USER_REQUEST_MSG*>(records[0].data.get());
  EXPECT_EQ(request.property.buttonId, button("Пульт 2").buttonId);
  EXPECT_EQ(fieldText(request.property.address), "10.77.0.2");
  // The request carries the button's id but is not marked as coming from a press of it.
  EXPECT_EQ(request.property.fromButton, 0u);
  // The incoming record was zeroed, so a stamp other than zero must have been set while the
  // request was built.
  EXPECT_NE(request.stamp.timeStamp, 0);
}

TEST_F(ReleasedCallsTest, AnUnansweredTransferWithoutAButtonIsAnsweredOnTheIntercomsDevices) {
  // The intercom talks on the second headset and the desk microphone.
  store.setString("InternalCommunicationControl", "Headset2", "headset #2");
  store.setString("InternalCommunicationControl", "MicDesk", "desk mic");
  // With receive mode 1 and transmit mode 2 the answer has to name the second headset as speaker
  // and the desk microphone as microphone.
  store.setInteger("InternalCommunicationControl", "ReciveMode", 1);
  store.setInteger("InternalCommunicationControl", "TransmitMode", 2);
  struct Case {
    const char* remote;
    const char* caller;
    const char* filed;  // as the link thread files the offered call: after the "$"
  };
  for (const Case& c : {Case{"10.9.9.9", "10.9.9.9", "10.9.9.9"}, Case{"301@ip$10.9.9.9", "301", "10.9.9.9"}}) {
    SCOPED_TRACE(c.remote);
    // Clears the records of the round before, so that exactly one is counted below.
    linkRecords();
    INCOMING_CALL_PROPERTY_MSG r{};
    copyText(r.szToken, "transferred");
    copyText(r.szAddress, c.remote);
    // A recognisable value, because the answer must return the call's own stamp and not a new one.
    r.stamp.timeStamp = 1'700'000'000'000'000;
    window->Connection_TransferTimeout(r);
    const QStringList lines = infos();
    EXPECT_TRUE(lines.contains("Входящий вызов"));
    EXPECT_TRUE(lines.contains(QString("Абонент: ") + c.caller));
    const std::vector<LINK_MSG> records = linkRecords();
    ASSERT_EQ(records.size(), 1u) << "the call is answered, not left ringing unseen";
    EXPECT_EQ(records[0].code, DIALOG_CALL_REQUEST);
    const BUTTON_ATTACH_MSG* answer = records[0].as<BUTTON_ATTACH_MSG>();
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(fieldText(answer->szToken), "transferred");
    EXPECT_EQ(fieldText(answer->szAddress), c.filed);
    EXPECT_EQ(answer->stamp.timeStamp, r.stamp.timeStamp);
    const BUTTON_PROPERTY_MSG& property = answer->request.property;
    EXPECT_EQ(property.buttonId, 0u);
    EXPECT_EQ(fieldText(property.speaker), "headset #2");
    EXPECT_EQ(fieldText(property.additionalSpeaker), "headset #2");
    EXPECT_EQ(fieldText(property.microphone), "desk mic");
    EXPECT_EQ(fieldText(property.additionalMicrophone), "desk mic");
    // Four flags of 1 add up to 4, while a single cleared one would give 3.
    EXPECT_EQ(property.connectSpeaker + property.connectMicrophone + property.secondSpeakerEnabled +
                  property.secondMicrophoneEnabled,
              4u);
  }
  // Once connected, the call shows on the release key, which clears it.
  window->Connection_Established(Established("10.9.9.9"));
  EXPECT_TRUE(infos().contains("Соединение установлено"));
  // The connected address has no call button of its own, so state 2 appears on this key instead.
  EXPECT_EQ(button("Отбой").GetState(), 2u);
}

}  // namespace
}  // namespace ui::testing
