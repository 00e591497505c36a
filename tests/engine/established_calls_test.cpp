// Filing established calls, the alerting report, answering and refusing calls from the incoming queue,
// and attaching buttons to calls.
#include "call_road_support.h"
#include "engine/call_state_codes.h"

#include <gtest/gtest.h>

namespace engine::test {
namespace {

using namespace foundation;
using namespace std::chrono_literals;

class EstablishedCalls : public ::testing::Test {
protected:
  EstablishedCalls() { h.setHostAddress(kOwnHost); }

  void Offer(const std::string& token, const std::string& address) {
    h.postRecord(ENDPOINT_INCOMING_QUEUED, Offered(token, address));
    h.sync();
  }

  EngineHarness h;
};

// The last offered call being established stops the ring-in, silences the default play device and tells
// the window that nothing is offered any more; while a second call is offered the ring-in goes on.
TEST_F(EstablishedCalls, LastOfferedCallStopsTheRing) {
  Offer("ip$10.0.0.7:1720/1", "10.0.0.7");
  Offer("ip$10.0.0.8:1720/2", "10.0.0.8");
  h.clearRecords();
  h.usb().log().clear();

  h.postRecord(ENDPOINT_CONNECTION_ESTABLISHED, Established("ip$10.0.0.7:1720/1", "10.0.0.7"));
  h.sync();
  EXPECT_EQ(OfCode(h.windowRecords(), INCOMING_CALLS_EMPTY).size(), 0u);
  EXPECT_EQ(h.usb().log().count("PlayingListDelete"), 0u);

  h.postRecord(ENDPOINT_CONNECTION_ESTABLISHED, Established("ip$10.0.0.8:1720/2", "10.0.0.8"));
  h.sync();
  EXPECT_EQ(OfCode(h.windowRecords(), INCOMING_CALLS_EMPTY).size(), 1u);
  EXPECT_EQ(h.usb().log().lines(), (std::vector<std::string>{"PlayingListDelete headset #1"}));
  EXPECT_FALSE(h.engine().IsRingInSoundRunning());
}

// An established call is announced (window, then the terminal busy and the far host's state) and
// filed: its address is then a duplicate for a new press.
TEST_F(EstablishedCalls, OrdinaryCallIsAnnouncedAndFiled) {
  h.postRecord(ENDPOINT_CONNECTION_ESTABLISHED, Established("ip$10.0.0.7:1720/1", "10.0.0.7"));
  h.sync();
  EXPECT_EQ(h.windowCodes(), (std::vector<std::uint32_t>{INCOMING_CALLS_EMPTY, CONNECTION_ESTABLISHED}));
  ASSERT_EQ(h.notifyRecords().size(), 1u);
  EXPECT_EQ(h.notifyRecords()[0].code, TERMINAL_BUSY);
  EXPECT_EQ(h.notify().log().lines(), (std::vector<std::string>{"UpdateHostState 10.0.0.7"}));

  EXPECT_EQ(Press(h, Request("10.0.0.7")), 0);
  EXPECT_EQ(h.endpoint()->log().count("MakeCallLocked"), 0u);
  EXPECT_EQ(Sounded(h, Tone::Error), 1u);
}

// A call to a local channel presses that channel's key unless the call is simplex.
TEST_F(EstablishedCalls, LocalChannelIsPressedUnlessSimplex) {
  h.watchControlThread("jex control #1");
  for (const bool simplex : {false, true}) {
    SCOPED_TRACE(simplex ? "simplex" : "duplex");
    h.clearRecords();
    auto record = Established(simplex ? "ip$10.0.0.7:1720/2" : "ip$10.0.0.7:1720/1",
                              fmt::format("5*jex control #1@{}", kOwnHost));
    record.callData.bSimplexCall = simplex ? 1 : 0;
    h.postRecord(ENDPOINT_CONNECTION_ESTABLISHED, record);
    h.sync();
    const auto presses = h.controlRecords("jex control #1");
    ASSERT_EQ(presses.size(), simplex ? 0u : 1u);
    if (!simplex) {
      EXPECT_EQ(presses[0].as<INTERFACE_CHANNEL_MSG>().channel, 5u);
    }
  }
}

// A call through an external line reports the line busy and sends the digits after the prefix as one
// user-input string.
TEST_F(EstablishedCalls, LinePrefixAndDigits) {
  FakeConnection& call = h.endpoint()->addConnection("ip$10.0.0.9:1720/1");
  auto record = Established("ip$10.0.0.9:1720/1", "9123@10.0.0.9");
  record.callData.bExternalLine = 1;
  copyText(record.callData.szLinePrefix, "9");
  copyText(record.callData.szLineNumber, "123");
  h.postRecord(ENDPOINT_CONNECTION_ESTABLISHED, record);
  h.sync();
  const auto busy = OfCode(h.notifyRecords(), NOTIFY_EXT_LINE_BUSY);
  ASSERT_EQ(busy.size(), 1u);
  EXPECT_EQ(busy[0].text(), "9");
  EXPECT_EQ(call.log().lines(), (std::vector<std::string>{"SendUserInput 123"}));
  EXPECT_EQ(h.endpoint()->openLocks(), 0);
}

// A listening call this terminal answered does not make the terminal busy; one it placed asks for the
// far host's state. An established call to a party that has an outgoing listening call holds that first.
TEST_F(EstablishedCalls, ListeningCalls) {
  auto answered = Established("ip$10.0.0.7:1720/1", "10.0.0.7");
  answered.callData.bListeningCall = 1;
  answered.callData.bAnsweringSide = 1;
  h.postRecord(ENDPOINT_CONNECTION_ESTABLISHED, answered);
  h.sync();
  EXPECT_EQ(OfCode(h.notifyRecords(), TERMINAL_BUSY).size(), 0u);
  EXPECT_EQ(h.notify().log().size(), 0u);
  EXPECT_EQ(OfCode(h.windowRecords(), CONNECTION_ESTABLISHED).size(), 1u);

  auto placed = Established("ip$10.0.0.8:1720/2", "10.0.0.8");
  placed.callData.bListeningCall = 1;
  h.postRecord(ENDPOINT_CONNECTION_ESTABLISHED, placed);
  h.sync();
  EXPECT_EQ(OfCode(h.notifyRecords(), TERMINAL_BUSY).size(), 0u);
  EXPECT_EQ(h.notify().log().lines(), (std::vector<std::string>{"UpdateHostState 10.0.0.8"}));

  h.postRecord(ENDPOINT_CONNECTION_ESTABLISHED, Established("ip$10.0.0.8:1720/3", "10.0.0.8"));
  h.sync();
  EXPECT_EQ(Entered(h, "HoldCall"), 1u);
  EXPECT_EQ(OfCode(h.notifyRecords(), TERMINAL_BUSY).size(), 1u);
}

// A radio-station call is only shown: it is neither counted nor filed anew.
TEST_F(EstablishedCalls, RadioStationCallIsOnlyShown) {
  h.endpoint()->nextCallToken = "ip$10.0.0.9:1720/1";
  USER_REQUEST_MSG request = Request("11*radio control #1@10.0.0.9");
  request.property.isStation = 1;
  request.property.isStationControl = 1;
  copyText(request.property.stationId, "S1");
  Press(h, request);
  h.clearRecords();
  h.postRecord(ENDPOINT_CONNECTION_ESTABLISHED, Established("ip$10.0.0.9:1720/1", "11*radio control #1@10.0.0.9"));
  h.sync();
  EXPECT_EQ(h.windowCodes(), (std::vector<std::uint32_t>{CONNECTION_ESTABLISHED}));
  EXPECT_EQ(h.notifyRecords().size(), 0u);
}

// A conference member call makes the terminal busy only when it is not in one of this terminal's rooms.
TEST_F(EstablishedCalls, ConferenceCallOutsideOwnRooms) {
  h.endpoint()->rooms = {"room 1"};
  h.endpoint()->addConnection("ip$10.0.0.7:1720/1").conferenceRoom = "room 1";
  h.endpoint()->addConnection("ip$10.0.0.8:1720/2").conferenceRoom = "room 2";
  h.postRecord(ENDPOINT_ESTABLISHED_2, Established("ip$10.0.0.7:1720/1", "10.0.0.7"));
  h.sync();
  EXPECT_EQ(OfCode(h.notifyRecords(), TERMINAL_BUSY).size(), 0u);
  h.postRecord(ENDPOINT_ESTABLISHED_2, Established("ip$10.0.0.8:1720/2", "10.0.0.8"));
  h.sync();
  EXPECT_EQ(OfCode(h.notifyRecords(), TERMINAL_BUSY).size(), 1u);
  EXPECT_EQ(h.endpoint()->openLocks(), 0);
  // Both are filed.
  EXPECT_EQ(Press(h, Request("10.0.0.7")), 0);
  EXPECT_EQ(Press(h, Request("10.0.0.8")), 0);
  EXPECT_EQ(h.endpoint()->log().count("MakeCallLocked"), 0u);
}

// A group member call leaves the offered calls by its own token or by the call paired with it, and is
// announced as a conference.
TEST_F(EstablishedCalls, GroupMemberCall) {
  Offer("ip$10.0.0.7:1720/5", "10.0.0.7");
  h.clearRecords();
  h.postRecord(ENDPOINT_GROUP_FOLLOW_UP, Established("ip$10.0.0.8:1720/5", "10.0.0.8"));
  h.sync();
  EXPECT_EQ(h.windowCodes(), (std::vector<std::uint32_t>{INCOMING_CALLS_EMPTY, CONFERENCE_CREATED}));
  EXPECT_EQ(h.notify().log().lines(), (std::vector<std::string>{"UpdateHostState 10.0.0.8"}));
}

// Alerting files a call placed by the endpoint itself ("localhost" tokens) as outgoing and starts the
// ring-back when a ring-back file is set; other tokens change nothing.
TEST_F(EstablishedCalls, AlertingOfEndpointCalls) {
  LinkSoundSettings sounds = DefaultSoundSettings();
  sounds.RingOutSoundFile = "ringout.wav";
  sounds.RingOutSoundPeriod = 4000;
  h.engine().SetSoundSettings(sounds);
  ALERTING_PROPERTY_MSG alerting{};
  alerting.request = Request("555");
  alerting.bAlerting = 1;
  copyText(alerting.szToken, "ip$10.0.0.7:1720/1");
  h.postRecord(CONNECTION_ALERTING, alerting);
  h.sync();
  EXPECT_FALSE(h.engine().IsRingOutSoundRunning());

  copyText(alerting.szToken, "localhost/3");
  h.postRecord(CONNECTION_ALERTING, alerting);
  h.sync();
  EXPECT_TRUE(h.engine().IsRingOutSoundRunning());
  // Filed under the number as typed: a press of it is a duplicate.
  EXPECT_EQ(Press(h, Request("555")), 0);
  EXPECT_EQ(Sounded(h, Tone::Error), 1u);

  h.postRecord(ENDPOINT_CONNECTION_ESTABLISHED, Established("localhost/3", "555"));
  h.sync();
  EXPECT_FALSE(h.engine().IsRingOutSoundRunning());
}

TEST_F(EstablishedCalls, AlertingWithoutRingBackFile) {
  ALERTING_PROPERTY_MSG alerting{};
  alerting.request = Request("555");
  alerting.bAlerting = 1;
  copyText(alerting.szToken, "localhost/3");
  h.postRecord(CONNECTION_ALERTING, alerting);
  h.sync();
  EXPECT_FALSE(h.engine().IsRingOutSoundRunning());
  EXPECT_EQ(Sounded(h, Tone::RingOut), 0u);
}

// The answer key and the incoming-queue dialog answer an offered call with its own button request.
TEST(EstablishedCallsQueue, AnswerFromTheQueue) {
  for (const bool firstKey : {true, false}) {
    SCOPED_TRACE(firstKey ? "answer key" : "queue dialog");
    EngineHarness local;
    local.setHostAddress(kOwnHost);
    FakeConnection& call = local.endpoint()->addConnection("ip$10.0.0.7:1720/1");
    call.buttonReference = Request("10.0.0.7", "", 12);
    local.endpoint()->addConnection("ip$10.0.0.8:1720/2").buttonReference = Request("10.0.0.8", "", 13);
    local.postRecord(ENDPOINT_INCOMING_QUEUED, Offered("ip$10.0.0.7:1720/1", "10.0.0.7"));
    local.postRecord(ENDPOINT_INCOMING_QUEUED, Offered("ip$10.0.0.8:1720/2", "10.0.0.8"));
    if (firstKey)
      local.post(FUNCTION_KEY_3);
    else
      local.postText(INCOMING_QUEUE_ANSWER, "ip$10.0.0.8:1720/2");
    local.sync();
    EXPECT_EQ(local.endpoint()->log().lines(),
              (std::vector<std::string>{firstKey ? "AnswerCall ip$10.0.0.7:1720/1 true"
                                                 : "AnswerCall ip$10.0.0.8:1720/2 true"}));
    EXPECT_EQ(local.endpoint()->openLocks(), 0);
  }
}

TEST_F(EstablishedCalls, HangUpFromTheQueue) {
  h.endpoint()->addConnection("ip$10.0.0.7:1720/1");
  h.post(FUNCTION_KEY_3);
  h.postText(INCOMING_QUEUE_ANSWER, "ip$10.0.0.7:1720/1");
  h.postText(INCOMING_QUEUE_HANGUP, "ip$10.0.0.7:1720/1");
  h.sync();
  EXPECT_EQ(h.endpoint()->log().size(), 0u);

  Offer("ip$10.0.0.7:1720/1", "10.0.0.7");
  h.postText(INCOMING_QUEUE_HANGUP, "ip$10.0.0.7:1720/1");
  h.sync();
  EXPECT_EQ(h.endpoint()->log().lines(), (std::vector<std::string>{"ClearCall ip$10.0.0.7:1720/1 0"}));
}

// A button attached to an offered call becomes its request; one that cannot be attached is reported as
// a cleared call with the value 4, and stops the ring-in when nothing is offered.
TEST_F(EstablishedCalls, AttachButtonToCalls) {
  FakeConnection& offered = h.endpoint()->addConnection("ip$10.0.0.7:1720/1");
  Offer("ip$10.0.0.7:1720/1", "10.0.0.7");
  BUTTON_ATTACH_MSG attach{};
  copyText(attach.szToken, "ip$10.0.0.7:1720/1");
  copyText(attach.szAddress, "10.0.0.7");
  attach.request = Request("10.0.0.7", "", 21);
  h.clearRecords();
  h.usb().log().clear();
  h.postRecord(ATTACH_BUTTON_TO_CALL, attach);
  h.sync();
  EXPECT_EQ(offered.buttonReference.property.buttonId, 21u);
  EXPECT_EQ(h.windowRecords().size(), 0u);

  // Not established: refused, and the ring-in goes on for the offered call.
  h.postRecord(ATTACH_BUTTON_TO_CALL_2, attach);
  h.sync();
  auto cleared = OfCode(h.windowRecords(), CONNECTION_CLEARED);
  ASSERT_EQ(cleared.size(), 1u);
  ASSERT_EQ(cleared[0].data.size(), sizeof(CONNECTION_CLEARED_SHORT_MSG));
  const auto report = cleared[0].as<CONNECTION_CLEARED_SHORT_MSG>();
  EXPECT_EQ(fieldText(report.szToken), "ip$10.0.0.7:1720/1");
  EXPECT_EQ(fieldText(report.szAddress), "10.0.0.7");
  EXPECT_EQ(report.callEndReason, 4u);
  EXPECT_EQ(report.duration, 0u);

  // Offered no more: refused, and with nothing offered the default play device is silenced.
  h.clearRecords();
  copyText(attach.szToken, "ip$10.0.0.9:1720/4");
  h.postRecord(ATTACH_BUTTON_TO_CALL, attach);
  h.sync();
  EXPECT_EQ(OfCode(h.windowRecords(), CONNECTION_CLEARED).size(), 1u);
  EXPECT_EQ(h.usb().log().count("PlayingListDelete"), 0u);
  h.postRecord(ENDPOINT_CONNECTION_ESTABLISHED, Established("ip$10.0.0.7:1720/1", "10.0.0.7"));
  h.sync();
  h.usb().log().clear();
  h.postRecord(ATTACH_BUTTON_TO_CALL, attach);
  h.sync();
  EXPECT_EQ(h.usb().log().lines(), (std::vector<std::string>{"PlayingListDelete headset #1"}));

  // Established now: the endpoint attaches the button.
  h.clearRecords();
  copyText(attach.szToken, "ip$10.0.0.7:1720/1");
  h.postRecord(ATTACH_BUTTON_TO_CALL_2, attach);
  h.sync();
  EXPECT_EQ(h.endpoint()->log().count("AttachButtonReference ip$10.0.0.7:1720/1 21"), 1u);
  EXPECT_EQ(OfCode(h.windowRecords(), CONNECTION_CLEARED).size(), 0u);
}

}  // namespace
}  // namespace engine::test
