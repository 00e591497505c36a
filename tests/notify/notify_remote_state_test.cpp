// What the network reports about shared resources: station states from station-table senders, line
// states from line gateways, channel status from radio interface units, and their resets.
#include "notify_fixture.h"

#include "foundation/message_codes.h"

#include <gtest/gtest.h>

#include <chrono>

namespace notify {
namespace {

using namespace foundation;
using namespace std::chrono_literals;
using testing::BroadcastBus;
using testing::Codes;
using testing::Event;
using testing::Terminal;
using testing::unitStatus;

const std::uint32_t kSource = inet_addr("10.0.0.5");
const std::uint32_t kUnit1 = inet_addr("10.0.0.20");
const std::uint32_t kUnit2 = inet_addr("10.0.0.21");

// The record size tells the two shapes apart: a state record yields its name field, anything else
// its whole text. The text form keeps a terminating zero, so it would compare as "4\0" and not as
// "4".
std::vector<std::string> names(const std::vector<Event>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(e.data.size() == sizeof(NAME_STATE_MSG) ? e.name() : e.text());
  return out;
}

StateDatagram stationTable(std::vector<StationEntry> entries) {
  FullStateLists lists;
  lists.stations = std::move(entries);
  lists.stationTable = true;
  return MakeFullState({0, kSource, 0}, false, false, 0, lists);
}

// A notice about a single line, busy or free according to the type. The name is copied without a
// terminator.
StateDatagram gatewayLine(std::uint32_t type, const std::string& line) {
  StateDatagram d;
  d.setU32(offset::UsedLength, 48);
  d.setU32(offset::Type, type);
  d.setAddress(offset::Sender, kSource);
  d.setBytes(offset::GatewayLineId, std::as_bytes(std::span(line.data(), line.size())));
  return d;
}

StateDatagram lineStates(const std::vector<LineStateEntry>& entries) {
  StateDatagram d;
  // The header part takes 28 bytes and each entry 12, so four entries give a used length of 76.
  d.setU32(offset::UsedLength, 28 + 12 * static_cast<std::uint32_t>(entries.size()));
  d.setU32(offset::Type, STATE_GATEWAY_LINES);
  d.setAddress(offset::Sender, kSource);
  d.setU32(offset::LineStateCount, static_cast<std::uint32_t>(entries.size()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t at = offset::LineStates + i * kLineStateSize;
    d.setBytes(at, std::as_bytes(std::span(entries[i].id.data(), entries[i].id.size())));
    // Within an entry the name starts at byte 0, the state is at byte 10 and the flags at byte 11.
    // A name longer than ten bytes would be partly overwritten here.
    d.setU8(at + 10, static_cast<std::uint8_t>(entries[i].state));
    d.setU8(at + 11, static_cast<std::uint8_t>(entries[i].flags));
  }
  return d;
}

class RemoteStateTest : public ::testing::Test {
protected:
  // The bus delivers to every open endpoint, but only a reads, so b does not react to what is
  // heard this way.
  void hear(std::uint32_t source, const StateDatagram& d) {
    bus.inject(source, d);
    a.read();
  }

  // The bus and the clock come before the terminals because members are destroyed in reverse
  // order: an endpoint detaches from the bus in its destructor and needs it alive.
  BroadcastBus bus;
  platform::ManualClock clock;
  Terminal a{bus, clock, "10.0.0.1"};
  Terminal b{bus, clock, "10.0.0.2"};
};

TEST_F(RemoteStateTest, StationTableFromAStationTableSender) {
  EXPECT_EQ(a.notify.GetRadiostationState("3"), 7);
  // Each terminal takes a station of its own, so that the later report can show the difference:
  // the use by b is forgotten, the one by a stays.
  a.run(RADIOSTATION_DOWN, "6");
  b.run(NOTIFY_SEND_STATE);
  b.run(RADIOSTATION_DOWN, "5");
  a.read();
  ASSERT_TRUE(a.notify.IsRadiostationUsedByOtherHost("5"));
  a.clearEvents();

  hear(kSource, stationTable({{"3", 3, 0, 0}, {"4", 0, 0, 0}}));
  auto dialog = a.dialogEvents();
  // The sender is heard for the first time, hence the host update; then comes one state per table
  // entry, in table order. HOST_ADDED names only "4", the entry in state 0.
  ASSERT_EQ(Codes(dialog), (std::vector<std::uint32_t>{HOST_STATE_UPDATE, RADIOSTATION_STATE, RADIOSTATION_STATE,
                                                       HOST_ADDED}));
  EXPECT_EQ(dialog[1].name(), "3");
  EXPECT_EQ(dialog[2].name(), "4");
  // The explicit length of 2 keeps the terminating zero, which a plain literal would lose.
  EXPECT_EQ(dialog[3].text(), std::string("4\0", 2));
  EXPECT_EQ(dialog[1].as<NAME_STATE_MSG>().state, 3u);
  EXPECT_EQ(a.notify.GetRadiostationState("3"), 3);
  // The report makes every terminal announce its stations anew; this terminal keeps its own.
  EXPECT_FALSE(a.notify.IsRadiostationUsedByOtherHost("5"));
  EXPECT_EQ(a.notify.GetRadiostationUsers("6"), (std::vector<std::uint32_t>{a.address}));

  hear(kSource, stationTable({{"3", 3, 9, 0}, {"4", 0, 0, 0}}));  // flags only
  EXPECT_TRUE(a.dialogEvents().empty());
  hear(kSource, stationTable({{"3", 5, 9, 0}, {"4", 0, 0, 0}}));
  dialog = a.dialogEvents();
  EXPECT_EQ(Codes(dialog), (std::vector<std::uint32_t>{RADIOSTATION_STATE}));
  EXPECT_EQ(a.notify.GetRadiostationState("3"), 5);

  // The station's own host falls silent: its state becomes unknown.
  a.stations.addresses["3"] = kSource;
  // The clock moves only by hand and everything so far was heard at its starting time, so one step
  // puts the sender past the silence limit.
  clock.advance(4001ms);
  a.notify.CheckSilentHosts();
  dialog = a.dialogEvents();
  ASSERT_EQ(Codes(dialog), (std::vector<std::uint32_t>{RADIOSTATION_STATE}));
  EXPECT_EQ(dialog[0].as<NAME_STATE_MSG>().state, 7u);
  EXPECT_EQ(a.notify.GetRadiostationState("3"), 7);
  EXPECT_EQ(a.notify.GetRadiostationState("4"), 0);
}

TEST_F(RemoteStateTest, GatewayLines) {
  hear(kSource, lineStates({{"L1", 0, 8}}));  // not a peer yet: ignored
  EXPECT_TRUE(a.dialogEvents().empty());
  // Any state datagram makes the sender a known peer; the events of that first contact are cleared
  // so that they don't mix with the line events.
  hear(kSource, MakeBusyState({0, kSource, 0}, STATE_FREE, false));
  a.clearEvents();

  // Flag 8 means busy only in state 0: L1 is reported busy and L2 free, while L3 in state 2 gives
  // just its state change. The entry without a name gives nothing, which leaves 3 + 3 + 1 dialog
  // events.
  hear(kSource, lineStates({{"L1", 0, 8}, {"", 0, 0}, {"L2", 0, 0}, {"L3", 2, 8}}));
  auto dialog = a.dialogEvents();
  ASSERT_EQ(Codes(dialog), (std::vector<std::uint32_t>{LINE_STATE_CHANGED, EXTERNAL_LINE_ON_HOST_LIST,
                                                       EXTERNAL_LINE_BUSY_ON_HOST_2, LINE_STATE_CHANGED,
                                                       EXTERNAL_LINE_ON_HOST_LIST, EXTERNAL_LINE_FREE_ON_HOST_2,
                                                       LINE_STATE_CHANGED}));
  EXPECT_EQ(dialog[2].text(), std::string("L1\0", 3));
  auto link = a.linkEvents();
  EXPECT_EQ(Codes(link), (std::vector<std::uint32_t>{EXTERNAL_LINE_BUSY_HOST_2, EXTERNAL_LINE_FREE_HOST_2}));
  EXPECT_EQ(names(link), (std::vector<std::string>{"L1", "L2"}));

  hear(kSource, lineStates({{"L1", 0, 0}}));  // same state, other flags: nothing
  hear(kSource, gatewayLine(STATE_GATEWAY_LINE_BUSY, "L1"));  // already busy: nothing
  hear(kSource, gatewayLine(STATE_GATEWAY_LINE_BUSY, "L3"));  // not in state 0: nothing
  EXPECT_TRUE(a.dialogEvents().empty());
  // L1 still counts as busy, because the report that changed only its flags did not free it; that
  // is why this notice has an effect.
  hear(kSource, gatewayLine(STATE_GATEWAY_LINE_FREE, "L1"));
  EXPECT_EQ(Codes(a.dialogEvents()), (std::vector<std::uint32_t>{EXTERNAL_LINE_FREE_ON_HOST_2}));
  EXPECT_EQ(Codes(a.linkEvents()), (std::vector<std::uint32_t>{EXTERNAL_LINE_FREE_HOST_2}));
  hear(kSource, gatewayLine(STATE_GATEWAY_LINE_BUSY, "L1"));
  EXPECT_EQ(Codes(a.dialogEvents()), (std::vector<std::uint32_t>{EXTERNAL_LINE_BUSY_ON_HOST_2}));

  // A configured gateway falls silent: every line becomes unknown.
  a.stations.gateways = {"10.0.0.5"};
  clock.advance(4001ms);
  a.notify.CheckSilentHosts();
  dialog = a.dialogEvents();
  // One event for each of L1, L2 and L3, whatever state it was in before.
  EXPECT_EQ(Codes(dialog), (std::vector<std::uint32_t>{LINE_STATE_CHANGED, LINE_STATE_CHANGED, LINE_STATE_CHANGED}));
  for (const auto& e : dialog) EXPECT_EQ(e.as<NAME_STATE_MSG>().state, 7u);
}

TEST_F(RemoteStateTest, TheLineTableIsBounded) {
  hear(kSource, MakeBusyState({0, kSource, 0}, STATE_FREE, false));
  a.clearEvents();
  // One datagram's worth of lines more than the table holds, so the last names offered find it
  // full.
  const std::size_t offered = CNotifyThread::kMaxLineTable + kMaxLineStates;
  for (std::size_t first = 0; first < offered; first += kMaxLineStates) {
    std::vector<LineStateEntry> entries;
    // State 2 gives exactly one dialog event per new line, as for L3 in the test above, so the
    // number of events equals the number of lines kept.
    for (std::size_t i = first; i < first + kMaxLineStates; ++i) entries.push_back({"N" + std::to_string(i), 2, 0});
    hear(kSource, lineStates(entries));
  }
  EXPECT_EQ(a.dialogEvents().size(), CNotifyThread::kMaxLineTable);
  // The last name was refused earlier and the table is still full, so only N0 produces a link
  // event.
  hear(kSource, lineStates({{"N0", 0, 0}, {"N" + std::to_string(offered - 1), 0, 0}}));  // a kept line still changes
  EXPECT_EQ(names(a.linkEvents()), (std::vector<std::string>{"N0"}));
}

TEST_F(RemoteStateTest, OnlyConfiguredUnitsAreKept) {
  bus.inject(kUnit1, unitStatus({1, 2}));
  a.read();
  EXPECT_TRUE(a.dialogEvents().empty());
  // Had the unbound unit's status been kept, the same status would now count as no change.
  a.stations.bindings["5"] = {{"10.0.0.20", 1}};
  bus.inject(kUnit1, unitStatus({1, 2}));
  a.read();
  const auto dialog = a.dialogEvents();
  ASSERT_EQ(Codes(dialog), (std::vector<std::uint32_t>{BSR_STATE}));
  EXPECT_EQ(dialog[0].name(), "5");
}

TEST_F(RemoteStateTest, RadioInterfaceUnitStatus) {
  // Channels count from 1, so channel 1 is the first status word. "5" depends on two units, the
  // first word of one and the second word of the other; "6" uses only the second word of the first
  // unit.
  a.stations.bindings["5"] = {{"10.0.0.20", 1}, {"10.0.0.21", 2}};
  a.stations.bindings["6"] = {{"10.0.0.20", 2}};
  a.stations.bindings["7"] = {{"10.0.0.20", 12}};  // no such channel: never reported
  // Each call empties the queue, so it returns just the changes since the previous call, and it
  // fails the test if another kind of event slipped in.
  auto states = [&] {
    std::vector<std::pair<std::string, int>> out;
    for (const auto& e : a.dialogEvents()) {
      EXPECT_EQ(e.code, BSR_STATE);
      out.emplace_back(e.name(), e.as<NAME_STATE_MSG>().state);
    }
    return out;
  };
  using States = std::vector<std::pair<std::string, int>>;

  // The words 1 and 2 set bit 0 and bit 1 in turn, and either bit is enough for up. The second
  // unit of "5" has not been heard yet and does not hold the station down.
  bus.inject(kUnit1, unitStatus({1, 2}));
  a.read();
  EXPECT_EQ(states(), (States{{"5", 0}, {"6", 0}}));
  bus.inject(kUnit1, unitStatus({1, 2}));
  a.read();
  EXPECT_EQ(states(), States{});

  // Only the first word changes, so "5" goes to 7 while "6", on the second word, is not reported
  // again.
  bus.inject(kUnit1, unitStatus({0, 2}));
  a.read();
  EXPECT_EQ(states(), (States{{"5", 7}}));
  EXPECT_EQ(a.notify.GetBsrChannelState("5"), 7);

  bus.inject(kUnit2, unitStatus({0, 0}));  // the station's channel is down on its second unit too
  a.read();
  EXPECT_EQ(states(), (States{{"5", 7}}));
  // The first unit is up again, but the second still reports its channel down, and one known down
  // channel keeps the station at 7. The event comes all the same, because a channel of "5"
  // changed; its value is the combined state.
  bus.inject(kUnit1, unitStatus({1, 2}));
  a.read();
  EXPECT_EQ(states(), (States{{"5", 7}}));
  EXPECT_EQ(a.notify.GetBsrChannelState("5"), 7);
  EXPECT_EQ(a.notify.GetBsrChannelState("6"), 0);

  // Word 3 has both bits set on channel 2. Now both channels of "5" are up, so the combined state
  // returns to 0.
  bus.inject(kUnit2, unitStatus({0, 3}));
  a.read();
  EXPECT_EQ(states(), (States{{"5", 0}}));
  EXPECT_EQ(a.notify.GetBsrChannelState("5"), 0);
}

}  // namespace
}  // namespace notify
