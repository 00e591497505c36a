// The release of a call button, the loudspeaker-line buttons and the refresh that binds the engine's
// calls to their buttons again.
#include "call_road_support.h"
#include "foundation/globals.h"

#include <gtest/gtest.h>

namespace engine::test {
namespace {

using namespace foundation;

class CallRelease : public ::testing::Test {
protected:
  CallRelease() { h.setHostAddress(kOwnHost); }

  void Release(const USER_REQUEST_MSG& request) {
    h.postRecord(USER_CALL_END, request);
    h.sync();
  }

  EngineHarness h;
};

// Releasing the button of a call that still rings out clears it as ended by the local user; the report
// that it was released comes later, with the endpoint's cleared event.
TEST_F(CallRelease, RingingOutgoingCallIsCleared) {
  h.endpoint()->addConnection("ip$10.0.0.7:1720/1");
  h.calls(CallSet::Outgoing).Add("10.0.0.7", "ip$10.0.0.7:1720/1");
  Release(Request("10.0.0.7"));
  EXPECT_EQ(h.endpoint()->log().lines(), (std::vector<std::string>{"ClearCall ip$10.0.0.7:1720/1 0"}));
  EXPECT_TRUE(OfCode(h.windowRecords(), CONNECTION_RELEASED).empty());
  // Nothing is offered: the ring-in is silenced as well.
  EXPECT_EQ(h.usb().log().count("PlayingListDelete headset #1"), 1u);
}

// An established call of the address is cleared the same way; a release whose address is in no set asks
// the endpoint to clear the call it filed for the button.
TEST_F(CallRelease, EstablishedCallOrTheButtonsCall) {
  h.endpoint()->addConnection("ip$10.0.0.7:1720/1");
  h.calls(CallSet::Established).Add("10.0.0.7:1720", "ip$10.0.0.7:1720/1");
  Release(Request("10.0.0.7:1720"));
  Release(Request("10.0.0.8", {}, 9));
  EXPECT_EQ(h.endpoint()->log().lines(),
            (std::vector<std::string>{"ClearCall ip$10.0.0.7:1720/1 0", "UserClearCall 9"}));
}

// Releasing a remote radio-station button whose station has no radio-control call gives the error tone
// and reports the button released as unreachable.
TEST_F(CallRelease, RadiostationWithoutItsCallIsReportedUnreachable) {
  auto request = Request("11*radio control 1", "10.0.0.9");
  request.property.isStation = 1;
  request.property.isStationControl = 1;
  copyText(request.property.stationId, "R1");
  Release(request);
  EXPECT_EQ(Sounded(h, Tone::Error), 1u);
  const auto released = OfCode(h.windowRecords(), CONNECTION_RELEASED);
  ASSERT_EQ(released.size(), 1u);
  EXPECT_EQ(released[0].as<CONNECTION_CLEARED_PROPERTY_MSG>().callEndReason, 19u);
  EXPECT_EQ(fieldText(released[0].as<CONNECTION_CLEARED_PROPERTY_MSG>().szAddress), "11*radio control 1@10.0.0.9");
}

// With only the control state on, releasing the control button ends the whole radio-control call; with a
// second state on only the control state goes off and the call stays.
TEST_F(CallRelease, RadiostationControlButtonByStatesOn) {
  auto request = Request("11*radio control 1", "10.0.0.9");
  request.property.isStation = 1;
  request.property.isStationControl = 1;
  copyText(request.property.stationId, "R1");
  FakeConnection& call = h.endpoint()->addConnection("ip$10.0.0.9:1720/3");
  call.localGroup3 = true;
  call.radiostationIdf = "R1";
  call.remoteAddress = "11*radio control 1@10.0.0.9";
  h.calls(CallSet::Radio).Add("11*radio control 1@10.0.0.9", "ip$10.0.0.9:1720/3");

  call.group3On = true;
  Release(request);
  EXPECT_EQ(h.endpoint()->log().lines(), (std::vector<std::string>{"ClearCall ip$10.0.0.9:1720/3 0"}));
  auto released = OfCode(h.windowRecords(), CONNECTION_RELEASED);
  ASSERT_EQ(released.size(), 1u);
  EXPECT_EQ(released[0].as<CONNECTION_CLEARED_PROPERTY_MSG>().callEndReason, 255u);
  ASSERT_EQ(OfCode(h.notifyRecords(), RADIOSTATION_UP).size(), 1u);
  EXPECT_EQ(OfCode(h.notifyRecords(), RADIOSTATION_UP)[0].text(), "R1");

  h.clearRecords();
  h.endpoint()->log().clear();
  call.group2On = true;
  Release(request);
  EXPECT_EQ(h.endpoint()->log().size(), 0u);
  EXPECT_EQ(call.log().count("SendRadioControlState11 false"), 1u);
  EXPECT_EQ(h.usb().log().count("ForceHeadset1Ptt"), 1u);
  released = OfCode(h.windowRecords(), CONNECTION_RELEASED);
  ASSERT_EQ(released.size(), 1u);
  EXPECT_EQ(released[0].as<CONNECTION_CLEARED_PROPERTY_MSG>().callEndReason, 0u);
  EXPECT_EQ(h.endpoint()->openLocks(), 0);
}

// The refresh binds every call to its button: a call whose button exists gets the button's current request
// and is shown again; a call without a button is cleared.
TEST_F(CallRelease, RefreshRebindsCallsToTheirButtons) {
  FakeButton button;
  button.property.buttonId = 7;
  copyText(button.property.address, "10.0.0.7");
  h.window().addButton(button);
  FakeConnection& withButton = h.endpoint()->addConnection("ip$10.0.0.7:1720/1");
  withButton.buttonReference = Request("10.0.0.7");
  FakeConnection& orphan = h.endpoint()->addConnection("ip$10.0.0.8:1720/2");
  orphan.buttonReference = Request("10.0.0.8");
  h.calls(CallSet::Established).Add("10.0.0.7", "ip$10.0.0.7:1720/1");
  h.calls(CallSet::Incoming).Add("10.0.0.8", "ip$10.0.0.8:1720/2");

  h.post(REFRESH_CALL_STATE);
  h.sync();
  EXPECT_EQ(h.windowCodes(), (std::vector<std::uint32_t>{CONNECTION_ESTABLISHED}));
  EXPECT_EQ(fieldText(h.windowRecords()[0].as<CONNECTION_ESTABLISHED_PROPERTY_MSG>().szRemoteName), "10.0.0.7");
  EXPECT_EQ(h.notifyRecords()[0].text(), "10.0.0.7");
  EXPECT_EQ(withButton.log().count("SetButtonReference"), 1u);
  EXPECT_EQ(h.endpoint()->log().lines(),
            (std::vector<std::string>{"UpdateButtonReference ip$10.0.0.7:1720/1 7", "ClearCall ip$10.0.0.8:1720/2 0"}));
  EXPECT_EQ(h.endpoint()->openLocks(), 0);
}

// A loudspeaker-line press that is not a radio station's gets the busy tone; a station with priority 0 is
// blocked without a call.
TEST_F(CallRelease, GgsButtonPress) {
  h.postRecord(USER_GGS_CALL, Request("5*ggs control 1"));
  auto station = Request("11*radio control 1", "10.0.0.9");
  station.property.isStation = 1;
  copyText(station.property.stationId, "R1");
  h.postRecord(USER_GGS_CALL, station);
  h.sync();
  EXPECT_EQ(Sounded(h, Tone::Busy), 1u);
  EXPECT_EQ(Sounded(h, Tone::Blocked), 1u);
  EXPECT_EQ(h.endpoint()->log().size(), 0u);
}

// The timing marks report the handling times only in test mode.
TEST_F(CallRelease, TimingMarksOnlyInTestMode) {
  h.postRecord(CONNECTION_PROGRESS, CALL_PROGRESS_PROPERTY_MSG{});
  h.sync();
  EXPECT_TRUE(OfCode(h.windowRecords(), INFO_MESSAGE).empty());

  g_bTerminalTestMode.store(1);
  h.postRecord(CONNECTION_PROGRESS, CALL_PROGRESS_PROPERTY_MSG{});
  h.sync();
  g_bTerminalTestMode.store(0);
  const auto info = OfCode(h.windowRecords(), INFO_MESSAGE);
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0].text().rfind("Время реакции:", 0), 0u);
}

}  // namespace
}  // namespace engine::test
