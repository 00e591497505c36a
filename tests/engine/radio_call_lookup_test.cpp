// Radio-station buttons: local and remote stations, the radio-control states of a station's call, the
// release of the paired station, and the arbitration when another terminal takes a station.
#include "call_road_support.h"
#include "engine/load_statistics.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace engine::test {
namespace {

using namespace foundation;

constexpr const char* kStationHost = "10.0.0.9";

/// "<channel>*radio control #1@<station host>".
std::string RemoteChannel(int channel) { return fmt::format("{}*radio control #1@{}", channel, kStationHost); }

enum class Group { Receive, Transmit, Control };

/// The button of a station's channel; S1 has receive 1, transmit 6, control 11; S2 has 2, 7, 12.
USER_REQUEST_MSG StationButton(const std::string& station, Group group, std::string_view address = {}) {
  const int index = station == "S1" ? 1 : 2;
  const int channel = group == Group::Receive ? index : group == Group::Transmit ? index + 5 : index + 10;
  USER_REQUEST_MSG request = Request(address.empty() ? RemoteChannel(channel) : std::string(address), "", 30 + index);
  request.property.isStation = 1;
  request.property.isStationGroup1 = group == Group::Receive ? 1 : 0;
  request.property.isStationGroup2 = group == Group::Transmit ? 1 : 0;
  request.property.isStationControl = group == Group::Control ? 1 : 0;
  copyText(request.property.stationId, station);
  return request;
}

/// Two paired stations on another terminal's radio-control device, both of priority 5.
void ConfigureStations(platform::ConfigStore& config) {
  config.setString("Radiostations", "S1", fmt::format("Station one,0,5,{}", kStationHost));
  config.setString("Radiostations", "S2", fmt::format("Station two,0,5,{}", kStationHost));
  config.setString("RadiostationsControl\\S1", "Control", "11*radio control #1");
  config.setString("RadiostationsControl\\S1", "Pair", "S2");
  config.setString("RadiostationsControl\\S2", "Control", "12*radio control #1");
  config.setString("RadiostationsControl\\S2", "Pair", "S1");
}

std::uint32_t Ip(const char* dotted) { return inet_addr(dotted); }

class RadioCallLookup : public ::testing::Test {
protected:
  RadioCallLookup() {
    h.setHostAddress(kOwnHost);
    ConfigureStations(h.config());
  }

  /// Places the station's call through a press of its button and marks the call as the station's
  /// group-channel call; the test then sets its radio-control states.
  FakeConnection& PlaceStationCall(const std::string& station, Group group, const std::string& token) {
    h.endpoint()->nextCallToken = token;
    const USER_REQUEST_MSG request = StationButton(station, group);
    Press(h, request);
    FakeConnection& call = *h.endpoint()->connection(token);
    call.radiostationIdf = station;
    call.localGroup1 = group == Group::Receive;
    call.localGroup2 = group == Group::Transmit;
    call.localGroup3 = group == Group::Control;
    call.remoteAddress = CLinkThread::FormCallAddress(request);
    return call;
  }

  EngineHarness h;
};

// On equal priorities the terminal whose stored address value is the greater gives way when another
// user of the station has a smaller one; both terminals of a pair come to opposite answers.
TEST(RadiostationArbitration, PriorityThenAddress) {
  const struct {
    const char* name;
    int own;
    std::uint8_t remote;
    std::vector<std::uint32_t> users;
    const char* mine;
    bool givesWay;
  } cases[] = {
      {"remote stronger", 5, 6, {}, "10.0.0.5", true},
      {"remote weaker", 5, 4, {Ip("10.0.0.3")}, "10.0.0.5", false},
      {"equal, smaller user", 5, 5, {Ip("10.0.0.3")}, "10.0.0.5", true},
      {"equal, greater user", 5, 5, {Ip("10.0.0.7")}, "10.0.0.5", false},
      {"equal, no users", 5, 5, {}, "10.0.0.5", false},
      // The list holds this terminal too when it uses the station: its own address is no smaller one.
      {"equal, own address listed", 5, 5, {Ip("10.0.0.5")}, "10.0.0.5", false},
      {"equal, own and a smaller listed", 5, 5, {Ip("10.0.0.5"), Ip("10.0.0.3")}, "10.0.0.5", true},
      {"equal, compared as stored: A", 5, 5, {Ip("20.0.0.3")}, "10.0.0.5", true},
      {"equal, compared as stored: B", 5, 5, {Ip("10.0.0.5")}, "20.0.0.3", false},
      {"priority above 127", 200, 201, {}, "10.0.0.5", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GivesWayForRadiostation(c.own, c.remote, c.users, Ip(c.mine)), c.givesWay);
  }
}

// A station button on this terminal's own radio-control device switches the local channel; a refused
// switch (no transmit channel connected for the control channel, no control thread for the keys) is
// reported as released with reason 19 and the error tone.
TEST_F(RadioCallLookup, LocalStationSwitchesItsChannel) {
  for (const Group group : {Group::Control, Group::Receive, Group::Transmit}) {
    SCOPED_TRACE(static_cast<int>(group));
    h.clearRecords();
    EXPECT_EQ(Press(h, StationButton("S1", group, "11*radio control #1")), 0);
    // The receive switch reports its own failure first.
    const auto released = OfCode(h.windowRecords(), CONNECTION_RELEASED);
    ASSERT_EQ(released.size(), group == Group::Receive ? 2u : 1u);
    EXPECT_EQ(released.back().as<CONNECTION_CLEARED_PROPERTY_MSG>().callEndReason, 19u);
    EXPECT_EQ(Sounded(h, Tone::Error), 1u);
  }
  EXPECT_EQ(h.endpoint()->log().size(), 0u);
}

// The first press of a remote station's control button places one call and takes the station; further
// presses switch the radio-control states of that call and never place a second one.
TEST_F(RadioCallLookup, RemoteStationCallIsPlacedOnce) {
  h.usb().secondOperatorDevice = "headset #2";
  h.endpoint()->nextCallToken = "ip$10.0.0.9:1720/1";
  const USER_REQUEST_MSG control = StationButton("S1", Group::Control);
  Press(h, control);
  EXPECT_EQ(h.endpoint()->log().lines(), (std::vector<std::string>{"MakeCallLocked " + RemoteChannel(11)}));
  auto down = OfCode(h.notifyRecords(), RADIOSTATION_DOWN);
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].text(), "S1");
  EXPECT_EQ(h.endpoint()->openLocks(), 0);

  // Not yet known as the station's group-channel call: the call to the address is enough.
  h.clearRecords();
  Press(h, control);
  EXPECT_EQ(h.endpoint()->log().count("MakeCallLocked"), 1u);
  EXPECT_EQ(h.windowRecords().size(), 0u);

  FakeConnection& call = *h.endpoint()->connection("ip$10.0.0.9:1720/1");
  call.radiostationIdf = "S1";
  call.localGroup1 = true;
  h.clearRecords();
  Press(h, StationButton("S1", Group::Receive));
  Press(h, control);
  EXPECT_EQ(h.endpoint()->log().count("MakeCallLocked"), 1u);
  EXPECT_EQ(call.log().lines(),
            (std::vector<std::string>{"SendRadioControlState01 true", "SendRadioControlState11 true"}));
  EXPECT_EQ(h.usb().log().lines(), (std::vector<std::string>{"ForceHeadset1Ptt true"}));
  const auto shown = OfCode(h.windowRecords(), CONNECTION_ESTABLISHED);
  ASSERT_EQ(shown.size(), 2u);
  const auto record = shown[1].as<CONNECTION_ESTABLISHED_PROPERTY_MSG>();
  EXPECT_EQ(fieldText(record.szRemoteName), RemoteChannel(11));
  EXPECT_EQ(fieldText(record.szToken), "");
  EXPECT_EQ(record.request.property.buttonId, 31u);
  down = OfCode(h.notifyRecords(), RADIOSTATION_DOWN);
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].text(), "S1");
  EXPECT_EQ(h.endpoint()->openLocks(), 0);
}

// Pressing a station's button releases the paired station's channel of that group: the pair's whole
// call when it carries only that one radio-control state, otherwise only that state.
TEST(RadioCallPair, PressReleasesThePairedStation) {
  struct Case {
    const char* name;
    Group group;
    bool pairReceiveOn, pairControlOn;
    bool clearsWholeCall;
    std::vector<std::string> pairCalls;  // what the pair's call was asked to do
    std::string released;                // the address reported released for the pair
    bool stationUp;
  };
  const Case cases[] = {
      {"receive, only state", Group::Receive, true, false, true, {}, RemoteChannel(2), false},
      {"receive, two states", Group::Receive, true, true, false, {"SendRadioControlState01 false"}, "block1", false},
      {"receive, no state", Group::Receive, false, false, false, {"SendRadioControlState01 false"}, "block1", false},
      {"control, only state", Group::Control, false, true, true, {}, RemoteChannel(12), true},
      {"control, two states", Group::Control, true, true, false, {"SendRadioControlState11 false"}, "control", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHarness h;
    h.setHostAddress(kOwnHost);
    ConfigureStations(h.config());

    const std::string pairToken = "ip$10.0.0.9:1720/2";
    h.endpoint()->nextCallToken = pairToken;
    const USER_REQUEST_MSG pairButton = StationButton("S2", c.group);
    Press(h, pairButton);
    FakeConnection& pair = *h.endpoint()->connection(pairToken);
    pair.radiostationIdf = "S2";
    pair.localGroup1 = true;
    pair.group1On = c.pairReceiveOn;
    pair.group3On = c.pairControlOn;
    pair.remoteAddress = std::string(fieldText(pairButton.property.address));
    pair.radioControlBlock1 = "block1";
    pair.radioControlAddress = "control";
    h.clearRecords();
    h.endpoint()->log().clear();
    h.usb().log().clear();

    h.endpoint()->nextCallToken = "ip$10.0.0.9:1720/1";
    const USER_REQUEST_MSG button = StationButton("S1", c.group);
    EXPECT_EQ(Press(h, button), c.clearsWholeCall ? 1 : 0);
    std::vector<std::string> endpointCalls;
    if (c.clearsWholeCall) endpointCalls.push_back("ClearCall " + pairToken + " 0");
    endpointCalls.push_back("MakeCallLocked " + std::string(fieldText(button.property.address)));
    EXPECT_EQ(h.endpoint()->log().lines(), endpointCalls);
    EXPECT_EQ(pair.log().lines(), c.pairCalls);

    const auto released = OfCode(h.windowRecords(), CONNECTION_RELEASED);
    ASSERT_EQ(released.size(), 1u);
    const auto report = released[0].as<CONNECTION_CLEARED_PROPERTY_MSG>();
    EXPECT_EQ(fieldText(report.szAddress), c.released);
    EXPECT_EQ(report.callEndReason, 0u);
    EXPECT_EQ(report.request.property.buttonId, 0u);
    const auto up = OfCode(h.notifyRecords(), RADIOSTATION_UP);
    ASSERT_EQ(up.size(), c.stationUp ? 1u : 0u);
    if (c.stationUp) {
      EXPECT_EQ(up[0].text(), "S2");
    }
    if (c.group == Group::Control && !c.clearsWholeCall) {
      // The pair's transmission ended with nothing else transmitting: its radio load is counted.
      EXPECT_EQ(h.usb().log().lines(), (std::vector<std::string>{"ForceHeadset1Ptt false"}));
      EXPECT_TRUE(h.statistics().hasKey(kStatTerminal, "CurrentRadioLoad"));
    }
    EXPECT_EQ(h.endpoint()->openLocks(), 0);
  }
}

// Another terminal takes a station: the weaker claim gives way by releasing the station's button and
// starting the blocked signal; a stronger claim, a missing button or a gone call release nothing.
TEST_F(RadioCallLookup, StationDownGivesWayToTheStrongerClaim) {
  const USER_REQUEST_MSG control = StationButton("S1", Group::Control);
  PlaceStationCall("S1", Group::Control, "ip$10.0.0.9:1720/1");
  const std::string controlAddress = fmt::format("11*radio control #1@{}", kStationHost);

  NAME_STATE_MSG down{};
  copyText(down.szName, "S1");
  const auto report = [&](std::uint32_t priority) {
    down.value = priority;
    h.clearRecords();
    h.postRecord(RADIOSTATION_DOWN, down);
    h.sync();
  };

  // No button of the station's control address: nothing to release.
  report(9);
  EXPECT_EQ(h.traces().count("Connection_End: 1"), 0u);
  EXPECT_EQ(h.windowRecords().size(), 0u);

  FakeButton button;
  button.property = control.property;
  h.window().addButton(button);
  report(4);  // weaker
  EXPECT_EQ(h.traces().count("Connection_End: 1"), 0u);

  h.notify().radiostationUsers = {Ip("10.0.0.2")};
  report(5);  // equal, and the other user's address is the greater
  EXPECT_EQ(h.traces().count("Connection_End: 1"), 0u);

  h.notify().radiostationUsers = {Ip("10.0.0.0")};
  report(5);  // equal, and the other user's address is the smaller
  EXPECT_EQ(h.traces().count("Connection_End: 1"), 1u);
  // The release switches the control state of the station's call off and reports the button released;
  // the give-way report of the button follows.
  EXPECT_EQ(h.endpoint()->connection("ip$10.0.0.9:1720/1")->log().count("SendRadioControlState11 false"), 1u);
  const auto released = OfCode(h.windowRecords(), CONNECTION_RELEASED);
  ASSERT_EQ(released.size(), 2u);
  for (const PostedRecord& record : released) {
    EXPECT_EQ(fieldText(record.as<CONNECTION_CLEARED_PROPERTY_MSG>().szAddress), controlAddress);
    EXPECT_EQ(record.as<CONNECTION_CLEARED_PROPERTY_MSG>().request.property.buttonId, 31u);
  }
  EXPECT_EQ(OfCode(h.notifyRecords(), NOTIFY_UPDATE_HOST_STATE).size(), 2u);
  EXPECT_EQ(Sounded(h, Tone::Blocked), 1u);

  // The station's call is gone: the lookup skips it and nothing is released.
  h.endpoint()->removeConnection("ip$10.0.0.9:1720/1");
  report(9);
  EXPECT_EQ(h.traces().count("Connection_End: 1"), 0u);
  EXPECT_EQ(h.windowRecords().size(), 0u);
  EXPECT_EQ(h.endpoint()->openLocks(), 0);
}

TEST_F(RadioCallLookup, StationDownWithoutStationIdIsIgnored) {
  NAME_STATE_MSG down{};
  down.value = 255;
  h.postRecord(RADIOSTATION_DOWN, down);
  h.sync();
  EXPECT_EQ(h.windowRecords().size(), 0u);
  EXPECT_EQ(h.notify().log().size(), 0u);
}

}  // namespace
}  // namespace engine::test
