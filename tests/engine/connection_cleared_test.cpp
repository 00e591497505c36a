// The endpoint's reports of cleared calls: every set lets the call go, the operator hears why it ended,
// lines and channels are let go, and the main window and the notify thread learn what is left.
#include "call_road_support.h"
#include "engine/call_state_codes.h"
#include "engine/support/flag_guard.h"
#include "foundation/globals.h"

#include <gtest/gtest.h>

#include <optional>

namespace engine::test {
namespace {

using namespace foundation;
using namespace std::chrono_literals;

constexpr const char* kLineDevice = "ggs control 1";
constexpr const char* kLine = "3*ggs control 1@10.0.0.1";

/// The endpoint's report of a cleared call.
CONNECTION_CLEARED_PROPERTY_MSG Cleared(std::string_view token, std::string_view address, std::uint32_t reason = 3) {
  CONNECTION_CLEARED_PROPERTY_MSG record{};
  copyText(record.szToken, token);
  copyText(record.szAddress, address);
  record.callEndReason = reason;
  return record;
}

std::size_t Count(const std::vector<PostedRecord>& records, std::uint32_t code) { return OfCode(records, code).size(); }

class ConnectionCleared : public ::testing::Test {
protected:
  ConnectionCleared() { h.setHostAddress(kOwnHost); }

  /// Watches the control thread of the line device, where the line keys are pressed and released.
  void AttachLineDevice() {
    h.usb().addControlThread(kLineDevice);
    h.watchControlThread(kLineDevice);
  }
  std::size_t KeyReleases() {
    std::size_t n = 0;
    for (const PostedRecord& record : h.controlRecords(kLineDevice))
      if (record.code == USB_CHANNEL_RELEASE) ++n;
    return n;
  }

  EngineHarness h;
};

// The only established call ends: the window hears of it once, that no call is active once, and the
// notify thread that the terminal is free once; the call is in no set any more.
TEST_F(ConnectionCleared, OnlyCallReportsReleasedNoActiveCallsAndFreeOnce) {
  h.calls(CallSet::Established).Add("10.0.0.7", "ip$10.0.0.7:1720/1");
  h.post(ENDPOINT_CONNECTION_CLEARED, sizeof(CONNECTION_CLEARED_PROPERTY_MSG), nullptr);  // dropped: no data
  h.postRecord(ENDPOINT_CONNECTION_CLEARED, Cleared("ip$10.0.0.7:1720/1", "10.0.0.7"));
  h.sync();

  EXPECT_EQ(Count(h.windowRecords(), CONNECTION_RELEASED), 1u);
  EXPECT_EQ(Count(h.windowRecords(), NO_ACTIVE_CALLS), 1u);
  EXPECT_EQ(Count(h.notifyRecords(), TERMINAL_FREE), 1u);
  EXPECT_TRUE(h.calls(CallSet::Established).IsEmpty());
  EXPECT_EQ(OfCode(h.windowRecords(), CONNECTION_RELEASED)[0].as<CONNECTION_CLEARED_PROPERTY_MSG>().callEndReason, 3u);
}

// While a held call remains, the end of the established call frees the terminal but leaves a call active.
TEST_F(ConnectionCleared, HeldCallKeepsACallActive) {
  h.calls(CallSet::Established).Add("10.0.0.7", "ip$10.0.0.7:1720/1");
  h.calls(CallSet::Held).Add("10.0.0.8", "ip$10.0.0.8:1720/2");
  h.postRecord(ENDPOINT_CONNECTION_CLEARED, Cleared("ip$10.0.0.7:1720/1", "10.0.0.7"));
  h.sync();
  EXPECT_EQ(Count(h.windowRecords(), NO_ACTIVE_CALLS), 0u);
  EXPECT_EQ(Count(h.notifyRecords(), TERMINAL_FREE), 1u);
  EXPECT_FALSE(h.calls(CallSet::Held).IsEmpty());
}

// The cleared call leaves every set it was in, and an offered call that goes stops the ring-in.
TEST_F(ConnectionCleared, CallLeavesEverySet) {
  const std::string token = "ip$10.0.0.7:1720/1";
  for (CCallTokenQueue* calls : {&h.calls(CallSet::Established), &h.calls(CallSet::Held), &h.calls(CallSet::Incoming),
                                 &h.calls(CallSet::Outgoing), &h.calls(CallSet::RemoteHold),
                                 &h.calls(CallSet::IncomingListening), &h.calls(CallSet::OutgoingListening)})
    calls->Add("10.0.0.7", token);
  h.postRecord(ENDPOINT_CONNECTION_CLEARED, Cleared(token, "10.0.0.7"));
  h.sync();
  for (CCallTokenQueue* calls : {&h.calls(CallSet::Established), &h.calls(CallSet::Held), &h.calls(CallSet::Incoming),
                                 &h.calls(CallSet::Outgoing), &h.calls(CallSet::RemoteHold),
                                 &h.calls(CallSet::IncomingListening), &h.calls(CallSet::OutgoingListening)})
    EXPECT_TRUE(calls->IsEmpty());
  EXPECT_EQ(Count(h.windowRecords(), INCOMING_CALLS_EMPTY), 1u);
  EXPECT_EQ(h.usb().log().count("PlayingListDelete headset #1"), 1u);
}

// The end reason decides the tone: errors of the call, a busy side, a host that is offline, or none.
TEST(CallEndTone, ByEndReason) {
  const std::map<std::uint32_t, CallEndTone> expected = {
      {1, CallEndTone::Error},  {2, CallEndTone::Error},  {7, CallEndTone::Error},  {8, CallEndTone::Error},
      {11, CallEndTone::Error}, {12, CallEndTone::Error}, {19, CallEndTone::Error}, {20, CallEndTone::Error},
      {15, CallEndTone::Busy},  {17, CallEndTone::Busy},  {21, CallEndTone::Unreachable}};
  for (std::uint32_t reason = 0; reason <= 40; ++reason) {
    SCOPED_TRACE(reason);
    const auto it = expected.find(reason);
    EXPECT_EQ(CallEndToneOf(reason), it == expected.end() ? CallEndTone::None : it->second);
  }
  EXPECT_EQ(CallEndToneOf(255), CallEndTone::None);
}

// The tone is played through the tone signals: the busy tone for a busy far end, none when the far end
// hung up, and the tone is the same whether or not a call is left.
TEST_F(ConnectionCleared, PlaysTheToneOfTheEndReason) {
  struct Case {
    std::uint32_t reason;
    std::optional<Tone> tone;
  };
  const FlagGuard startup(g_StartupComplete, 1);
  const FlagGuard ready(g_UsbDevicesReady, 1);
  const Case cases[] = {{17, Tone::Busy}, {15, Tone::Busy}, {8, Tone::Error}, {21, Tone::Unreachable},
                        {3, std::nullopt}, {0, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    h.calls(CallSet::Established).Add("10.0.0.7", "ip$10.0.0.7:1720/1");
    h.usb().log().clear();
    h.postRecord(ENDPOINT_CONNECTION_CLEARED, Cleared("ip$10.0.0.7:1720/1", "10.0.0.7", c.reason));
    h.sync();
    const std::size_t tones = Sounded(h, Tone::Busy) + Sounded(h, Tone::Error) + Sounded(h, Tone::Unreachable);
    if (!c.tone) {
      EXPECT_EQ(tones, 0u);
    } else {
      EXPECT_EQ(tones, 1u);
      EXPECT_EQ(Sounded(h, *c.tone), 1u);
    }
    h.advance(6s);  // a busy series ends before the next case
  }
}

// A call on a local line releases the line key and reports the line free; a simplex line call keeps its
// key pressed unless its call record asks for the release, though the window still hears the line free.
TEST_F(ConnectionCleared, LocalLineKeyIsReleasedUnlessSimplexWithoutReleaseFlag) {
  AttachLineDevice();
  struct Case {
    const char* name;
    bool simplex;
    bool releaseFlag;
    std::size_t releases;
  };
  const Case cases[] = {{"duplex", false, false, 1}, {"simplex", true, false, 0}, {"simplex, release", true, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.clearRecords();
    auto record = Cleared("ip$10.0.0.1:1720/4", kLine, 0);
    record.callData.bSimplexCall = c.simplex ? 1 : 0;
    record.callData.bFromGgsLine = c.releaseFlag ? 1 : 0;
    h.postRecord(ENDPOINT_CONNECTION_CLEARED, record);
    h.sync();
    EXPECT_EQ(KeyReleases(), c.releases);
    const auto free = OfCode(h.windowRecords(), INTERFACE_EXTERNAL_CHANNEL_FREE);
    ASSERT_EQ(free.size(), 1u);
    EXPECT_EQ(free[0].as<INTERFACE_CHANNEL_MSG>().event, 2u);
    EXPECT_EQ(free[0].as<INTERFACE_CHANNEL_MSG>().channel, 3u);
    // The endpoint's record and the line's own released report.
    EXPECT_EQ(Count(h.windowRecords(), CONNECTION_RELEASED), 2u);
  }
}

// A transferred call leaves its line to the call it was transferred to: the line shows busy, its key
// stays, and the busy state of the line's address is refreshed 250 ms later.
TEST_F(ConnectionCleared, TransferredLineCallKeepsTheLineBusy) {
  AttachLineDevice();
  auto record = Cleared("ip$10.0.0.1:1720/4", kLine, 0);
  record.bTransferred = 1;
  record.callData.bGgsLineCall = 1;
  h.postRecord(ENDPOINT_CONNECTION_CLEARED, record);
  h.sync();
  EXPECT_EQ(KeyReleases(), 0u);
  EXPECT_EQ(Count(h.windowRecords(), INTERFACE_EXTERNAL_CHANNEL_FREE), 0u);
  EXPECT_EQ(Count(h.windowRecords(), INTERFACE_EXTERNAL_CHANNEL_BUSY), 1u);

  h.advance(249ms);
  EXPECT_EQ(h.traces().count("Enter - OnRefreshBusyState"), 0u);
  h.advance(1ms);
  EXPECT_EQ(h.traces().count("Enter - OnRefreshBusyState"), 1u);
}

// Of the call data's flags, only an external-line address or a loudspeaker-line control address makes
// a transferred call refresh its busy state; a line prefix in the far address does not.
TEST_F(ConnectionCleared, TransferredCallRefreshesOnlyForLineAddresses) {
  struct Case {
    const char* name;
    std::uint32_t lineAddress, ggsAddress, linePrefix;
    std::size_t refreshes;
  };
  constexpr Case kCases[] = {
      {"external-line address", 1, 0, 0, 1},
      {"loudspeaker-line address", 0, 1, 0, 1},
      {"line prefix only", 0, 0, 1, 0},
      {"none", 0, 0, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    h.traces().clear();
    auto record = Cleared("ip$10.0.0.7:1720/4", "10.0.0.7", 0);
    record.bTransferred = 1;
    record.callData.bLineCall = c.lineAddress;
    record.callData.bGgsLineCall = c.ggsAddress;
    record.callData.bExternalLine = c.linePrefix;
    h.postRecord(ENDPOINT_CONNECTION_CLEARED, record);
    h.sync();
    h.advance(250ms);
    EXPECT_EQ(h.traces().count("Enter - OnRefreshBusyState"), c.refreshes);
  }
}

// A switched call's switch address names the line it held: its key is released and the line reported.
TEST_F(ConnectionCleared, SwitchAddressLineIsReleased) {
  AttachLineDevice();
  auto record = Cleared("ip$10.0.0.7:1720/1", "10.0.0.7");
  record.callData.bSwitchAddress = 1;
  copyText(record.callData.szSwitchAddress, kLine);
  h.postRecord(ENDPOINT_CONNECTION_CLEARED, record);
  h.sync();
  EXPECT_EQ(KeyReleases(), 1u);
  const auto released = OfCode(h.windowRecords(), CONNECTION_RELEASED);
  ASSERT_EQ(released.size(), 2u);
  EXPECT_EQ(fieldText(released[1].as<CONNECTION_CLEARED_PROPERTY_MSG>().szAddress), kLine);
}

// A listening call to the party of the cleared call was put aside for it: it is taken back and shown.
TEST_F(ConnectionCleared, ListeningCallToTheSamePartyIsTakenBack) {
  h.calls(CallSet::OutgoingListening).Add("10.0.0.7", "ip$10.0.0.7:1720/9");
  h.calls(CallSet::Established).Add("10.0.0.7", "ip$10.0.0.7:1720/1");
  h.postRecord(ENDPOINT_CONNECTION_CLEARED, Cleared("ip$10.0.0.7:1720/1", "10.0.0.7"));
  h.sync();
  EXPECT_EQ(Entered(h, "RetrieveCall"), 1u);
  const auto shown = OfCode(h.windowRecords(), CONNECTION_ESTABLISHED);
  ASSERT_EQ(shown.size(), 1u);
  const auto record = shown[0].as<CONNECTION_ESTABLISHED_PROPERTY_MSG>();
  EXPECT_EQ(fieldText(record.szRemoteName), "10.0.0.7");
  EXPECT_EQ(record.callData.bListeningCall, 1u);
  EXPECT_EQ(record.callData.bAnsweringSide, 0u);
}

// A radio-station call that the far end ended marks the station unavailable, releases the station's three
// channels on its host, and plays no tone and frees nothing: the terminal's own calls are untouched.
TEST_F(ConnectionCleared, RadiostationCallReleasesTheStationChannels) {
  h.config().setString("RadiostationsControl\\R1", "Control", "11*radio control 1");
  const std::string group3 = "11*radio control 1@10.0.0.9";  // the station's control channel on host 10.0.0.9
  h.calls(CallSet::Radio).Add(group3, "ip$10.0.0.9:1720/3");
  auto record = Cleared("ip$10.0.0.9:1720/3", group3, 3);
  copyText(record.request.property.stationId, "R1");
  h.postRecord(ENDPOINT_CONNECTION_CLEARED, record);
  h.sync();

  const auto states = OfCode(h.windowRecords(), RADIOSTATION_STATE);
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(fieldText(states[0].as<NAME_STATE_MSG>().szName), "R1");
  EXPECT_EQ(states[0].as<NAME_STATE_MSG>().state, 7u);
  const auto released = OfCode(h.windowRecords(), CONNECTION_RELEASED);
  ASSERT_EQ(released.size(), 4u);
  EXPECT_EQ(fieldText(released[0].as<CONNECTION_CLEARED_PROPERTY_MSG>().szAddress), "6*radio control 1@10.0.0.9");
  EXPECT_EQ(fieldText(released[1].as<CONNECTION_CLEARED_PROPERTY_MSG>().szAddress), "1*radio control 1@10.0.0.9");
  EXPECT_EQ(fieldText(released[2].as<CONNECTION_CLEARED_PROPERTY_MSG>().szAddress), "11*radio control 1@10.0.0.9");
  EXPECT_EQ(released[2].as<CONNECTION_CLEARED_PROPERTY_MSG>().callEndReason, 255u);
  EXPECT_EQ(fieldText(released[3].as<CONNECTION_CLEARED_PROPERTY_MSG>().szToken), "ip$10.0.0.9:1720/3");
  EXPECT_EQ(h.notifyRecords().size(), 0u);
  EXPECT_EQ(Sounded(h, Tone::Busy) + Sounded(h, Tone::Error), 0u);
  EXPECT_TRUE(h.calls(CallSet::Radio).IsEmpty());

  // Ended here, the station stays available.
  h.clearRecords();
  h.calls(CallSet::Radio).Add(group3, "ip$10.0.0.9:1720/3");
  record.callEndReason = 0;
  h.postRecord(ENDPOINT_CONNECTION_CLEARED, record);
  h.sync();
  EXPECT_EQ(Count(h.windowRecords(), RADIOSTATION_STATE), 0u);
}

// The second clear path: an offered call is reported cleared to the window, with the emptiness reports
// once each; a call that was never offered and is on no local line changes no set but still frees the
// terminal and refreshes the far host's state.
TEST_F(ConnectionCleared, SecondPathReportsOfferedCallsOnce) {
  h.calls(CallSet::Incoming).Add("10.0.0.7", "ip$10.0.0.7:1720/1");
  h.postRecord(ENDPOINT_CONNECTION_CLEARED_2, Cleared("ip$10.0.0.7:1720/1", "10.0.0.7"));
  h.sync();
  EXPECT_EQ(Count(h.windowRecords(), CONNECTION_CLEARED), 1u);
  EXPECT_EQ(Count(h.windowRecords(), INCOMING_CALLS_EMPTY), 1u);
  EXPECT_EQ(Count(h.windowRecords(), NO_ACTIVE_CALLS), 1u);
  EXPECT_EQ(Count(h.notifyRecords(), TERMINAL_FREE), 1u);
  const auto update = OfCode(h.notifyRecords(), NOTIFY_UPDATE_HOST_STATE);
  ASSERT_EQ(update.size(), 1u);
  EXPECT_EQ(update[0].text(), "10.0.0.7");

  h.clearRecords();
  h.calls(CallSet::Established).Add("10.0.0.8", "ip$10.0.0.8:1720/2");
  h.postRecord(ENDPOINT_CONNECTION_CLEARED_2, Cleared("ip$10.0.0.9:1720/3", "10.0.0.9"));
  h.sync();
  EXPECT_EQ(Count(h.windowRecords(), CONNECTION_CLEARED), 0u);
  EXPECT_EQ(Count(h.notifyRecords(), TERMINAL_FREE), 0u);
  EXPECT_EQ(h.calls(CallSet::Established).GetCount(), 1);
}

// The second path for a call on a local line: the call leaves the established set and its key is released.
TEST_F(ConnectionCleared, SecondPathReleasesALocalLine) {
  AttachLineDevice();
  h.calls(CallSet::Established).Add(kLine, "ip$10.0.0.1:1720/4");
  h.postRecord(ENDPOINT_CONNECTION_CLEARED_2, Cleared("ip$10.0.0.1:1720/4", kLine));
  h.sync();
  EXPECT_EQ(KeyReleases(), 1u);
  EXPECT_TRUE(h.calls(CallSet::Established).IsEmpty());
  EXPECT_EQ(Count(h.windowRecords(), CONNECTION_CLEARED), 1u);
  EXPECT_EQ(Count(h.windowRecords(), NO_ACTIVE_CALLS), 1u);
}

}  // namespace
}  // namespace engine::test
