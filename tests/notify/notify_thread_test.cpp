// The notify thread's logic on an in-memory broadcast bus with a manual clock: commands and their
// datagrams, peers and their events, the silence time-out, receivers, forwarding and the sender check.
#include "notify_fixture.h"

#include "support/wait_until.h"

#include "foundation/message_codes.h"

#include "platform/trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <functional>
#include <map>
#include <random>
#include <thread>

namespace notify {
namespace {

using namespace foundation;
using namespace std::chrono_literals;
using testing::BroadcastBus;
using testing::Codes;
using testing::Terminal;

/// The trace lines written at level 1 and below while it lives.
class CapturedTraces {
public:
  CapturedTraces() {
    platform::trace::setLevel(1);
    platform::trace::setCapture([this](int, std::string_view line) { lines.emplace_back(line); });
  }
  ~CapturedTraces() {
    platform::trace::setCapture(nullptr);
    platform::trace::setLevel(m_level);
  }
  bool has(std::string_view part) const {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }

  std::vector<std::string> lines;

private:
  const int m_level = platform::trace::level();
};

class NotifyTest : public ::testing::Test {
protected:
  void readAll() {
    a.read();
    b.read();
    c.read();
  }
  void clearAll() {
    readAll();
    for (Terminal* t : {&a, &b, &c}) t->clearEvents();
  }
  /// Busy states from forged sources that fill a's peer table, each heard a millisecond after the one before.
  std::vector<std::uint32_t> fillWithForgedPeers() {
    std::vector<std::uint32_t> forged;
    for (std::uint32_t i = 0; i < CNotifyThread::kMaxPeers; ++i) {
      forged.push_back(htonl(0x0A010000 + i));
      a.notify.HandleDatagram(MakeBusyState({0, forged.back(), 1}, STATE_BUSY, true).bytes(), forged.back());
      clock.advance(1ms);
    }
    a.clearEvents();
    return forged;
  }
  /// Every terminal sends its state, so that each is a peer of the others.
  void announceAll() {
    for (Terminal* t : {&a, &b, &c}) t->run(NOTIFY_SEND_STATE);
    clearAll();
  }

  BroadcastBus bus;
  platform::ManualClock clock;
  Terminal a{bus, clock, "10.0.0.1"};
  Terminal b{bus, clock, "10.0.0.2"};
  Terminal c{bus, clock, "10.0.0.3"};
};

TEST_F(NotifyTest, BusyIsAnnouncedAfterTellingTheLinkThread) {
  std::size_t linkRecordsAtSend = 0;
  bool busyAtSend = true;
  bus.onSend([&](const BroadcastBus::Sent&) {
    linkRecordsAtSend = a.linkQueue.Count();
    busyAtSend = a.notify.IsBusy();
  });
  a.run(TERMINAL_BUSY);
  EXPECT_EQ(linkRecordsAtSend, 1u);
  EXPECT_FALSE(busyAtSend);
  EXPECT_TRUE(a.notify.IsBusy());
  EXPECT_EQ(Codes(a.linkEvents()), (std::vector<std::uint32_t>{LOCAL_BUSY_SENT}));

  a.run(NOTIFY_SEND_STATE);
  const auto sent = bus.sentBy(a.address);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].type(), STATE_BUSY);
  EXPECT_EQ(sent[0].datagram().u32(offset::Busy), 1u);
  EXPECT_EQ(sent[1].type(), STATE_FULL);
  EXPECT_EQ(sent[1].datagram().u32(offset::Busy), 1u);

  // A peer learns of the new terminal, then of its busy state.
  b.read();
  EXPECT_TRUE(b.notify.IsHostBusy("10.0.0.1"));
  const auto link = b.linkEvents();
  ASSERT_EQ(Codes(link), (std::vector<std::uint32_t>{HOST_STATE_UPDATE, TERMINAL_BUSY, TERMINAL_BUSY}));
  EXPECT_EQ(link[0].as<HOST_STATE_MSG>().address, a.address);
  EXPECT_EQ(link[0].as<HOST_STATE_MSG>().living, 1u);
  EXPECT_EQ(Codes(b.dialogEvents()), (std::vector<std::uint32_t>{HOST_STATE_UPDATE}));

  a.run(TERMINAL_FREE);
  EXPECT_FALSE(a.notify.IsBusy());
  EXPECT_EQ(Codes(a.linkEvents()), (std::vector<std::uint32_t>{LOCAL_FREE_SENT}));
  b.read();
  EXPECT_FALSE(b.notify.IsHostBusy("10.0.0.1"));
  EXPECT_EQ(Codes(b.linkEvents()), (std::vector<std::uint32_t>{TERMINAL_FREE}));
  EXPECT_FALSE(b.notify.IsHostBusy("10.9.9.9"));
}

TEST_F(NotifyTest, FirstFullStateOfANewPeerAnnouncesWhatItHolds) {
  b.stations.allowed = {"5", "6"};
  b.stations.priorities["5"] = 3;
  b.fakeLink.flags["5"] = kStationReceiverOn;
  b.run(RADIOSTATION_DOWN, "5");
  b.run(NOTIFY_EXT_LINE_BUSY, "L1");
  clearAll();  // a hears the single reports; forget them: only the full state counts here
  a.notify.ClearPeers();

  b.run(NOTIFY_SEND_STATE);
  a.read();
  const auto link = a.linkEvents();
  ASSERT_EQ(Codes(link), (std::vector<std::uint32_t>{HOST_STATE_UPDATE, TERMINAL_FREE, EXTERNAL_LINE_BUSY_HOST,
                                                     RADIOSTATION_DOWN}));
  EXPECT_EQ(link[2].name(), "L1");
  EXPECT_EQ(link[3].name(), "5");
  EXPECT_EQ(link[3].as<NAME_STATE_MSG>().value, 3u);
  const auto dialog = a.dialogEvents();
  EXPECT_EQ(Codes(dialog), (std::vector<std::uint32_t>{HOST_STATE_UPDATE, EXTERNAL_LINE_BUSY_ON_HOST,
                                                       RADIOSTATION_DOWN_ON_HOST, RADIO_RECEIVER_ON_HOST}));
  EXPECT_TRUE(a.notify.IsRadiostationUsedByOtherHost("5"));
  EXPECT_FALSE(a.notify.IsRadiostationFree("5"));
  EXPECT_FALSE(a.notify.IsRadioReceiverIdle("5"));
  EXPECT_TRUE(a.notify.IsRadioReceiverIdle("6"));

  b.run(NOTIFY_SEND_STATE);
  a.read();
  EXPECT_TRUE(a.linkEvents().empty());
  EXPECT_TRUE(a.dialogEvents().empty());
}

TEST_F(NotifyTest, SilentPeerIsLostAfterFourSecondsAndReleased) {
  b.stations.allowed = {"5"};
  b.fakeLink.flags["5"] = kStationReceiverOn;
  b.run(RADIOSTATION_DOWN, "5");
  b.run(NOTIFY_EXT_LINE_BUSY, "L1");
  b.run(NOTIFY_SEND_STATE);
  a.read();
  a.clearEvents();

  clock.advance(4000ms);
  a.notify.CheckSilentHosts();
  EXPECT_TRUE(a.linkEvents().empty());
  clock.advance(1ms);
  a.notify.CheckSilentHosts();
  const auto link = a.linkEvents();
  ASSERT_EQ(Codes(link), (std::vector<std::uint32_t>{HOST_LOST, RADIOSTATION_UP, EXTERNAL_LINE_FREE_HOST}));
  EXPECT_EQ(link[0].as<HOST_STATE_MSG>().living, 0u);
  EXPECT_EQ(link[0].as<HOST_STATE_MSG>().address, b.address);
  EXPECT_EQ(Codes(a.dialogEvents()),
            (std::vector<std::uint32_t>{RADIOSTATION_UP, EXTERNAL_LINE_FREE_ON_HOST, RADIO_RECEIVER_OFF_HOST}));
  EXPECT_FALSE(a.notify.IsRadiostationUsedByOtherHost("5"));
  EXPECT_TRUE(a.notify.IsRadioReceiverIdle("5"));
  a.notify.CheckSilentHosts();
  EXPECT_TRUE(a.linkEvents().empty());
}

TEST_F(NotifyTest, ForgedSourcesFillThePeerTableOnlyToItsBoundAndKnownPeersGoOn) {
  b.run(NOTIFY_SEND_STATE);
  a.read();
  a.clearEvents();
  const std::size_t known = a.notify.PeerCount();
  // Busy states from many forged sources, each the sender it names.
  const std::size_t forged = CNotifyThread::kMaxPeers + 500;
  for (std::uint32_t i = 0; i < forged; ++i) {
    const std::uint32_t source = htonl(0x0A010000 + i);
    const StateDatagram d = MakeBusyState(Header{0, source, 1}, STATE_BUSY, true);
    a.notify.HandleDatagram(d.bytes(), source);
  }
  EXPECT_EQ(a.notify.PeerCount(), CNotifyThread::kMaxPeers);
  // Each admitted peer posts its arrival and its busy state (twice, as any new busy peer); the dropped
  // ones post nothing.
  const std::size_t admitted = CNotifyThread::kMaxPeers - known;
  EXPECT_EQ(a.linkQueue.Count(), 3 * admitted);
  EXPECT_EQ(a.dialogQueue.Count(), admitted);
  a.clearEvents();

  b.run(TERMINAL_BUSY);
  a.read();
  EXPECT_TRUE(a.notify.IsHostBusy("10.0.0.2")) << "a peer already known is still heard";
  EXPECT_EQ(Codes(a.linkEvents()), (std::vector<std::uint32_t>{TERMINAL_BUSY}));

  // Once the forged peers fall silent and are dropped, new peers are taken again.
  clock.advance(4001ms);
  a.notify.CheckSilentHosts();
  a.clearEvents();
  c.run(NOTIFY_SEND_STATE);
  a.read();
  EXPECT_LT(a.notify.PeerCount(), known + 2);
  const auto link = a.linkEvents();
  ASSERT_FALSE(link.empty());
  EXPECT_EQ(link[0].code, HOST_STATE_UPDATE);
  EXPECT_EQ(link[0].as<HOST_STATE_MSG>().address, c.address);
}

// A terminal that a button calls, or that hosts a configured station, is heard while forged peers fill
// the table: it takes the place of the forged peer heard longest ago. Any other newcomer is dropped.
TEST_F(NotifyTest, AKnownTerminalIsHeardWhileForgedPeersFillTheTable) {
  a.buttonAddresses.insert(b.address);
  a.stations.allowed = {"5"};
  a.stations.addresses["5"] = c.address;
  const std::vector<std::uint32_t> forged = fillWithForgedPeers();

  const std::uint32_t stranger = inet_addr("10.0.0.9");
  a.notify.HandleDatagram(MakeBusyState({0, stranger, 1}, STATE_BUSY, true).bytes(), stranger);
  EXPECT_FALSE(a.notify.IsHostBusy("10.0.0.9"));
  EXPECT_TRUE(a.linkEvents().empty());

  struct Known {
    const char* what;
    Terminal& terminal;
    std::uint32_t displaced;
  };
  for (const Known& k : {Known{"a button's address", b, forged[0]}, Known{"a station's host", c, forged[1]}}) {
    SCOPED_TRACE(k.what);
    k.terminal.run(TERMINAL_BUSY);
    a.read();
    EXPECT_TRUE(a.notify.IsHostBusy(k.terminal.text));
    EXPECT_EQ(a.notify.PeerCount(), CNotifyThread::kMaxPeers);
    const auto link = a.linkEvents();
    ASSERT_EQ(Codes(link), (std::vector<std::uint32_t>{HOST_LOST, HOST_STATE_UPDATE, TERMINAL_BUSY, TERMINAL_BUSY}));
    EXPECT_EQ(link[0].as<HOST_STATE_MSG>().address, k.displaced);
    a.clearEvents();
  }
  // Known terminals are never displaced by one another.
  a.buttonAddresses.insert(forged.begin(), forged.end());
  a.notify.HandleDatagram(MakeBusyState({0, stranger, 1}, STATE_BUSY, true).bytes(), stranger);
  a.buttonAddresses.insert(stranger);
  a.notify.HandleDatagram(MakeBusyState({0, stranger, 1}, STATE_BUSY, true).bytes(), stranger);
  EXPECT_FALSE(a.notify.IsHostBusy("10.0.0.9"));
  EXPECT_TRUE(a.notify.IsHostBusy("10.0.0.2"));
}

// The stations' hosts are read afresh at most every four seconds: a host configured meanwhile is known
// from the next read on.
TEST_F(NotifyTest, AStationHostConfiguredLaterIsKnownFromTheNextRead) {
  fillWithForgedPeers();
  c.run(TERMINAL_BUSY);
  a.read();
  EXPECT_FALSE(a.notify.IsHostBusy(c.text));

  a.stations.allowed = {"5"};
  a.stations.addresses["5"] = c.address;
  clock.advance(CNotifyThread::kSilenceTimeout - 1ms);
  c.run(TERMINAL_BUSY);
  a.read();
  EXPECT_FALSE(a.notify.IsHostBusy(c.text));
  clock.advance(1ms);
  c.run(TERMINAL_BUSY);
  a.read();
  EXPECT_TRUE(a.notify.IsHostBusy(c.text));
}

TEST_F(NotifyTest, NamesComeOnlyFromPeersOfTheTableAndLeaveWithThem) {
  // Enough configured stations that the tables together hold every name of the admitted peers.
  for (int i = 0; i < 200; ++i) a.stations.allowed.push_back("s" + std::to_string(i));
  b.run(NOTIFY_SEND_STATE);
  a.read();
  a.clearEvents();
  // Forged sources, each naming itself: every one sends a busy state, then takes stations, makes lines
  // busy and switches receivers on. Only the sources the peer table admits leave names behind.
  constexpr std::uint32_t kSources = 50000;
  constexpr int kNamesPerSource = 8;
  for (std::uint32_t i = 0; i < kSources; ++i) {
    const std::uint32_t source = htonl(0x0A010000 + i);
    const Header h{0, source, 1};
    a.notify.HandleDatagram(MakeBusyState(h, STATE_BUSY, true).bytes(), source);
    for (int n = 0; n < kNamesPerSource; ++n) {
      const std::string id = std::to_string((i * kNamesPerSource + n) % 10000);
      const StateDatagram named[] = {MakeStationDown(h, id, 1), MakeExtLine(h, true, id),
                                     MakeStationReport(h, STATE_RECEIVER_ON, id, 0, 0, 0)};
      a.notify.HandleDatagram(named[n % 3].bytes(), source);
    }
    a.clearEvents();  // the link thread and the window keep up
  }
  const std::size_t admitted = CNotifyThread::kMaxPeers - 1;  // b holds one place
  EXPECT_EQ(a.notify.NameCount(), admitted * kNamesPerSource);
  a.clearEvents();

  // b is still heard; the forged peers fall silent and their names go with them.
  clock.advance(4001ms);
  b.run(NOTIFY_SEND_STATE);
  a.read();
  a.notify.CheckSilentHosts();
  EXPECT_EQ(a.notify.PeerCount(), 1u);
  EXPECT_EQ(a.notify.NameCount(), 0u);
  EXPECT_TRUE(a.notify.IsRadiostationFree("0"));
  EXPECT_TRUE(a.notify.GetRadiostationUsers("0").empty());

  // A source that never sent a host state takes nothing, releases nothing and posts nothing.
  a.clearEvents();
  b.run(RADIOSTATION_DOWN, "5");
  a.read();
  a.clearEvents();
  const std::uint32_t stranger = inet_addr("10.0.0.9");
  const Header h{0, stranger, 1};
  for (const StateDatagram& d : {MakeStationDown(h, "6", 1), MakeStationUp(h, "5"), MakeExtLine(h, true, "L1"),
                                 MakeStationReport(h, STATE_RECEIVER_ON, "6", 0, 0, 0)})
    a.notify.HandleDatagram(d.bytes(), stranger);
  EXPECT_TRUE(a.linkEvents().empty());
  EXPECT_TRUE(a.dialogEvents().empty());
  EXPECT_EQ(a.notify.GetRadiostationUsers("5"), (std::vector<std::uint32_t>{b.address}));
  EXPECT_EQ(a.notify.NameCount(), 1u);
}

TEST_F(NotifyTest, APeerHoldsAtMostItsBoundOfNamesInEachTable) {
  announceAll();
  const Header h{0, b.address, 1};
  struct Kind {
    const char* what;
    std::function<StateDatagram(const std::string&)> take;
  };
  const Kind kinds[] = {
      {"station", [&](const std::string& id) { return MakeStationDown(h, id, 0); }},
      {"line", [&](const std::string& id) { return MakeExtLine(h, true, id); }},
      {"receiver", [&](const std::string& id) { return MakeStationReport(h, STATE_RECEIVER_ON, id, 0, 0, 0); }},
  };
  std::size_t held = 0;
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    for (std::size_t i = 0; i < CNotifyThread::kMaxNamesPerPeer; ++i)
      a.notify.HandleDatagram(kind.take(std::to_string(i)).bytes(), b.address);
    held += CNotifyThread::kMaxNamesPerPeer;
    a.clearEvents();
    a.notify.HandleDatagram(kind.take("new").bytes(), b.address);
    EXPECT_TRUE(a.linkEvents().empty());
    EXPECT_TRUE(a.dialogEvents().empty());
    a.notify.HandleDatagram(kind.take("0").bytes(), b.address);  // a name it holds is heard again
    EXPECT_EQ(a.notify.NameCount(), held);
  }
  EXPECT_FALSE(a.notify.IsRadiostationUsedByOtherHost("new"));
  EXPECT_TRUE(a.notify.IsRadiostationUsedByOtherHost("0"));
  a.notify.HandleDatagram(MakeStationUp(h, "0").bytes(), b.address);
  a.notify.HandleDatagram(MakeStationDown(h, "new", 0).bytes(), b.address);
  EXPECT_TRUE(a.notify.IsRadiostationUsedByOtherHost("new"));
}

TEST_F(NotifyTest, OwnReportsChangeNothingAndOwnStationsStayOwn) {
  announceAll();
  a.run(RADIOSTATION_DOWN, "5");
  a.read();
  EXPECT_TRUE(a.linkEvents().empty());
  EXPECT_TRUE(a.dialogEvents().empty());
  EXPECT_FALSE(a.notify.IsRadiostationUsedByOtherHost("5"));
  EXPECT_EQ(a.notify.GetRadiostationUsers("5"), (std::vector<std::uint32_t>{a.address}));

  b.run(RADIOSTATION_DOWN, "5");
  readAll();
  EXPECT_TRUE(a.notify.IsRadiostationUsedByOtherHost("5"));
  EXPECT_EQ(a.notify.GetRadiostationUsers("5"), (std::vector<std::uint32_t>{a.address, b.address}));
}

TEST_F(NotifyTest, ReceiverOnAtTwoPeersIsOffOnlyWhenBothSwitchedItOff) {
  announceAll();
  b.run(NOTIFY_RECEIVER_ON, "5");
  c.run(NOTIFY_RECEIVER_ON, "5");
  a.read();
  EXPECT_EQ(Codes(a.dialogEvents()), (std::vector<std::uint32_t>{RADIO_RECEIVER_ON_HOST, RADIO_RECEIVER_ON_HOST}));
  b.run(NOTIFY_RECEIVER_OFF, "5");
  a.read();
  EXPECT_TRUE(a.dialogEvents().empty());
  EXPECT_FALSE(a.notify.IsRadioReceiverIdle("5"));
  c.run(NOTIFY_RECEIVER_OFF, "5");
  a.read();
  const auto dialog = a.dialogEvents();
  ASSERT_EQ(Codes(dialog), (std::vector<std::uint32_t>{RADIO_RECEIVER_OFF_HOST}));
  EXPECT_EQ(dialog[0].name(), "5");
  EXPECT_TRUE(a.notify.IsRadioReceiverIdle("5"));
}

TEST_F(NotifyTest, ForwardingChains) {
  b.run(NOTIFY_STATE_6, "10.0.0.3");  // b forwards to c
  c.run(NOTIFY_STATE_6, "10.0.0.1");  // c forwards to a
  a.read();
  EXPECT_FALSE(a.notify.IsForwardingAllowed("10.0.0.2"));
  EXPECT_FALSE(a.notify.IsForwardingAllowed("10.0.0.3"));
  EXPECT_TRUE(a.notify.IsForwardingAllowed("10.0.0.4"));  // never heard
  EXPECT_FALSE(a.notify.IsForwardingAllowed("0.0.0.0"));
  EXPECT_FALSE(a.notify.IsForwardingAllowed("not an address"));

  c.run(NOTIFY_STATE_6, "10.0.0.2");  // b and c forward to each other: the walk ends
  a.read();
  EXPECT_TRUE(a.notify.IsForwardingAllowed("10.0.0.2"));

  c.run(NOTIFY_STATE_7);
  a.read();
  EXPECT_TRUE(a.notify.IsForwardingAllowed("10.0.0.3"));
  const auto sent = bus.sentBy(c.address);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().type(), STATE_FORWARDING_OFF);
  EXPECT_EQ(sent.front().datagram().u32(offset::Forwarding), 1u);
  EXPECT_EQ(sent.front().datagram().address(offset::ForwardTarget), a.address);
}

TEST_F(NotifyTest, CommandsAndTheirDatagrams) {
  a.stations.priorities["5"] = 0x1FF;
  a.run(NOTIFY_EXT_LINE_FREE, "L1");
  auto sent = bus.sentBy(a.address);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].type(), STATE_LINE_FREE);
  EXPECT_EQ(sent[0].bytes, sent[1].bytes);

  // Released without being taken: the hold record still goes out, empty.
  a.run(RADIOSTATION_UP, "7");
  auto link = a.linkEvents();
  ASSERT_EQ(Codes(link), (std::vector<std::uint32_t>{RADIOSTATION_TRANSMIT_TIME}));
  auto hold = link[0].as<RADIO_TRANSMIT_TIME_MSG>();
  EXPECT_STREQ(hold.szStationId, "7");
  EXPECT_EQ(hold.start.timeStamp, 0);
  EXPECT_EQ(hold.duration, 0u);

  // Taken twice: the first start counts.
  a.run(RADIOSTATION_DOWN, "5");
  clock.advance(1000ms);
  a.run(RADIOSTATION_DOWN, "5");
  clock.advance(2000ms);
  a.run(RADIOSTATION_UP, "5");
  link = a.linkEvents();
  ASSERT_EQ(link.size(), 1u);
  hold = link[0].as<RADIO_TRANSMIT_TIME_MSG>();
  EXPECT_EQ(hold.duration, 3000u);
  EXPECT_NE(hold.start.timeStamp, 0);
  sent = bus.sentBy(a.address);
  ASSERT_GE(sent.size(), 4u);
  EXPECT_EQ(sent[3].type(), STATE_STATION_DOWN);
  EXPECT_EQ(sent[3].datagram().u8(offset::Priority), 0xFFu);

  // Frequency change: the record's value goes out as the frequency bits.
  a.fakeLink.states["5"] = 2;
  RADIOSTATION_REQUEST_MSG request{};
  copyText(request.szStationId, "5");
  copyText(request.szText, "150.250");
  request.result = std::bit_cast<std::int32_t>(150.25f);
  a.notify.RunCommand(testing::Command(NOTIFY_FREQ_CHANGED, request));
  ASSERT_FALSE(bus.sentBy(a.address).empty());
  const auto freq = bus.sentBy(a.address).back().datagram();
  EXPECT_EQ(freq.type(), STATE_FREQ_CHANGED);
  EXPECT_EQ(freq.f32(offset::Frequency), 150.25f);
  EXPECT_EQ(freq.u8(offset::StationState), 2u);

  // A record of the wrong size is dropped.
  const std::size_t before = bus.sentBy(a.address).size();
  a.run(NOTIFY_FREQ_CHANGED, "5");
  EXPECT_EQ(bus.sentBy(a.address).size(), before);
}

TEST_F(NotifyTest, FullStateCarriesAtMostSixtyFourStations) {
  for (int i = 0; i < 70; ++i) a.stations.allowed.push_back(std::to_string(i));
  a.fakeLink.states["3"] = 4;
  a.stations.frequencies["3"] = 151.5f;
  a.run(NOTIFY_SEND_STATE);
  ASSERT_EQ(bus.sentBy(a.address).size(), 1u);
  const auto d = bus.sentBy(a.address).back().datagram();
  EXPECT_EQ(d.u8(offset::StationEntryCount), 64u);
  EXPECT_EQ(d.u8(offset::StationEntries + 3 * kStationEntrySize + 1), 4u);
  EXPECT_EQ(d.f32(offset::StationEntries + 3 * kStationEntrySize + 4), 151.5f);
  EXPECT_EQ(d.u32(offset::UpTime), 42u);
  EXPECT_EQ(d.sender(), a.address);
}

TEST_F(NotifyTest, DatagramsSpeakOnlyForTheirSender) {
  a.stations.allowed = {"5"};
  announceAll();
  const std::uint32_t stranger = inet_addr("10.0.0.9");
  bus.inject(stranger, MakeBusyState({0, b.address, 1}, STATE_BUSY, true));
  a.read();
  EXPECT_TRUE(a.linkEvents().empty());
  EXPECT_FALSE(a.notify.IsHostBusy("10.0.0.2"));

  RADIO_RECEIVE_MSG squelch{};
  copyText(squelch.szStationId, "5");
  squelch.channelKind = 1;
  bus.inject(stranger, MakeSquelch({0, b.address, 0}, true, squelch));
  a.read();
  EXPECT_TRUE(a.linkEvents().empty());

  b.notify.RunCommand(testing::Command(NOTIFY_SQUELCH_ON, squelch));
  a.read();
  const auto link = a.linkEvents();
  ASSERT_EQ(Codes(link), (std::vector<std::uint32_t>{SQUELCH_ON}));
  EXPECT_EQ(link[0].as<RADIO_RECEIVE_MSG>().hostAddress, b.address);
  EXPECT_STREQ(link[0].as<RADIO_RECEIVE_MSG>().szStationId, "5");
}

TEST_F(NotifyTest, FrequencyChangeOfARemoteStation) {
  a.stations.allowed = {"5"};
  announceAll();
  b.fakeLink.states["5"] = 0;
  RADIOSTATION_REQUEST_MSG request{};
  copyText(request.szStationId, "5");
  request.result = std::bit_cast<std::int32_t>(150.25f);
  b.notify.RunCommand(testing::Command(NOTIFY_FREQ_CHANGED, request));
  request.result = std::bit_cast<std::int32_t>(-1.0f);
  b.notify.RunCommand(testing::Command(NOTIFY_FREQ_CHANGED, request));
  a.read();
  const auto link = a.linkEvents();
  ASSERT_EQ(Codes(link), (std::vector<std::uint32_t>{RADIOSTATION_FREQ_CHANGED_HOST}));
  const auto record = link[0].as<RADIOSTATION_REQUEST_MSG>();
  EXPECT_STREQ(record.szStationId, "5");
  EXPECT_STREQ(record.szText, "150.250");
  EXPECT_EQ(record.result, std::bit_cast<std::int32_t>(150.25f));
  EXPECT_EQ(record.kind, 2u);
}

/// The frequencies of RADIOSTATION_FREQ_CHANGED_HOST records, by station, in the order posted.
std::map<std::string, std::vector<float>> FrequencyChanges(const std::vector<testing::Event>& events) {
  std::map<std::string, std::vector<float>> changes;
  for (const auto& e : events) {
    if (e.code != RADIOSTATION_FREQ_CHANGED_HOST) continue;
    const auto record = e.as<RADIOSTATION_REQUEST_MSG>();
    changes[record.szStationId].push_back(std::bit_cast<float>(record.result));
  }
  return changes;
}

// A peer's full state passes on a station's frequency when it changed since the peer's last state, not
// each time it differs from the stored one; changes come at most once per pace, the newest winning.
TEST_F(NotifyTest, APeersFrequencyIsPassedOnWhenItChangesAtMostOncePerPace) {
  a.stations.allowed = {"5", "6"};
  a.stations.frequencies["6"] = 160.0f;
  announceAll();
  const auto fullState = [&](float five, float six) {
    FullStateLists lists;
    lists.stations = {{"5", 0, 0, five}, {"6", 0, 0, six}, {"7", 0, 0, 170.0f}};  // 7 is not configured here
    a.notify.HandleDatagram(MakeFullState({0, b.address, 1}, false, false, 0, lists).bytes(), b.address);
  };
  fullState(150.0f, 160.0f);  // 6 is stored at that frequency already
  EXPECT_EQ(FrequencyChanges(a.linkEvents()), (std::map<std::string, std::vector<float>>{{"5", {150.0f}}}));
  clock.advance(FrequencyPace::kPace);
  fullState(150.0f, 160.0f);  // the link thread has not stored 150 yet: still nothing changed
  EXPECT_TRUE(a.linkEvents().empty());

  // A change a pace after the last goes out at once; changes within the pace wait, the newest replacing
  // the one before, and go out once the pace is over.
  fullState(151.0f, 160.0f);
  EXPECT_EQ(FrequencyChanges(a.linkEvents()), (std::map<std::string, std::vector<float>>{{"5", {151.0f}}}));
  clock.advance(10ms);
  fullState(152.0f, 160.0f);
  clock.advance(10ms);
  fullState(153.0f, 161.0f);
  EXPECT_EQ(FrequencyChanges(a.linkEvents()), (std::map<std::string, std::vector<float>>{{"6", {161.0f}}}));
  const std::uint64_t refused = a.notify.RefusedCount();
  a.notify.FlushFrequencies();
  EXPECT_TRUE(a.linkEvents().empty());
  clock.advance(FrequencyPace::kPace);
  a.notify.FlushFrequencies();
  EXPECT_EQ(FrequencyChanges(a.linkEvents()), (std::map<std::string, std::vector<float>>{{"5", {153.0f}}}));
  EXPECT_EQ(a.notify.RefusedCount(), refused);  // 152 was counted as replaced when 153 came
}

// A host that floods full states is heard, but the lists of its full states are read in a burst and then
// at a pace: the others only keep it from falling silent.
TEST_F(NotifyTest, AHostFloodingFullStatesHasItsListsReadAtAPace) {
  announceAll();
  const auto fullState = [&](int n) {
    FullStateLists lists;
    lists.taken = {{"s" + std::to_string(n), 0}};
    a.notify.HandleDatagram(MakeFullState({0, b.address, 1}, false, false, 0, lists).bytes(), b.address);
  };
  clock.advance(FullStatePace::kBurst * FullStatePace::kPace);  // b's announcement is long past
  constexpr int kFullStates = 100;
  for (int n = 0; n < kFullStates; ++n) {
    fullState(n);
    clock.advance(1ms);
  }
  const auto taken = [&] {
    std::vector<std::string> names;
    for (const auto& e : a.linkEvents())
      if (e.code == RADIOSTATION_DOWN) names.push_back(e.name());
    return names;
  };
  EXPECT_EQ(taken().size(), FullStatePace::kBurst);
  EXPECT_EQ(a.notify.RefusedCount(), kFullStates - FullStatePace::kBurst);
  EXPECT_EQ(a.notify.GetRadiostationUsers("s7"), (std::vector<std::uint32_t>{b.address}));
  clock.advance(FullStatePace::kPace);
  fullState(kFullStates);
  EXPECT_EQ(taken(), (std::vector<std::string>{"s100"}));
  EXPECT_EQ(a.notify.PeerCount(), 3u);
}

// Hosts flood full states while the link thread is behind and neither it nor the window takes a record:
// what waits in their queues stays bounded, the drops are counted in the summary, and once the queues
// drain each configured station's newest frequency arrives.
TEST_F(NotifyTest, AFloodOfFullStatesLeavesABoundedBacklogAndTheNewestFrequencies) {
  constexpr int kStations = 8;
  for (int s = 1; s <= kStations; ++s) a.stations.allowed.push_back(std::to_string(s));
  announceAll();
  // Each host sends a full state every pace, so that the lists of each one are read.
  constexpr std::uint32_t kHosts = FullStatePace::kPace.count();
  const auto host = [](std::uint32_t n) { return htonl(0x0A060000 + n); };
  for (std::uint32_t n = 0; n < kHosts; ++n)
    a.notify.HandleDatagram(MakeBusyState({0, host(n), 1}, STATE_FREE, false).bytes(), host(n));
  while (a.linkQueue.Count() + 100 < CNotifyThread::kMaxBacklog) a.linkQueue.Post(LOCAL_BUSY_SENT);
  const CapturedTraces traces;

  std::mt19937 random(84);
  const auto frequency = [](int datagram, int station) { return 100.0f + station + datagram / 1000.0f; };
  constexpr int kDatagrams = 20000;
  std::size_t mostLink = 0;
  std::size_t mostDialog = 0;
  for (int i = 0; i < kDatagrams; ++i) {
    const Header h{0, host(static_cast<std::uint32_t>(i) % kHosts), 1};
    StateDatagram d = testing::RandomFullState(h, random);
    for (std::size_t e = 0; e < kMaxListed; ++e) {
      const std::size_t at = offset::StationEntries + e * kStationEntrySize;
      if (e < kStations) {
        d.setU8(at, static_cast<std::uint8_t>(e + 1));
        d.setF32(at + 4, frequency(i, static_cast<int>(e + 1)));
      } else if (d.u8(at) >= 1 && d.u8(at) <= kStations) {
        d.setF32(at + 4, 0);  // the random entries leave the configured stations' frequencies alone
      }
    }
    a.notify.HandleDatagram(d.bytes(), h.sender);
    if (i % 16 == 0) {  // as the main loop does between its reads
      a.notify.FlushFrequencies();
      a.notify.ReportRefusals();
    }
    mostLink = std::max(mostLink, a.linkQueue.Count());
    mostDialog = std::max(mostDialog, a.dialogQueue.Count());
    clock.advance(1ms);
  }
  EXPECT_EQ(mostLink, CNotifyThread::kMaxBacklog);
  EXPECT_EQ(mostDialog, CNotifyThread::kMaxBacklog);
  EXPECT_GT(a.notify.DroppedEvents(), 0u);

  auto link = a.linkEvents();
  a.clearEvents();
  clock.advance(FrequencyPace::kPace);
  a.notify.FlushFrequencies();
  const auto flushed = a.linkEvents();
  link.insert(link.end(), flushed.begin(), flushed.end());
  const auto changes = FrequencyChanges(link);
  for (int s = 1; s <= kStations; ++s) {
    SCOPED_TRACE(s);
    const auto it = changes.find(std::to_string(s));
    ASSERT_NE(it, changes.end());
    EXPECT_EQ(it->second.back(), frequency(kDatagrams - 1, s));
    // At most one change per pace got through of the one per millisecond sent.
    EXPECT_LE(it->second.size(), static_cast<std::size_t>(kDatagrams / FrequencyPace::kPace.count() + 2));
  }

  clock.advance(RefusalSummary::kInterval);
  a.notify.ReportRefusals();
  EXPECT_TRUE(traces.has("for want of room: "));
  EXPECT_TRUE(traces.has("State datagrams refused from 10.6."));
  EXPECT_TRUE(traces.has("throttled"));
  EXPECT_TRUE(traces.has("all name tables full"));
}

// Frequency changes (type 18) and squelch reports (types 10, 11) change stored settings and reception:
// they are obeyed only from a peer of the table and for a station configured here.
TEST_F(NotifyTest, FrequencyAndSquelchReportsAreObeyedOnlyFromPeersForConfiguredStations) {
  a.stations.allowed = {"5"};
  announceAll();
  std::mt19937 random(18);
  std::uniform_int_distribution<int> letter('A', 'Z');
  const auto randomId = [&] {
    std::string id;
    for (int i = 0; i < 4; ++i) id += static_cast<char>(letter(random));
    return id;
  };
  constexpr int kReports = 10000;
  for (int i = 0; i < kReports; ++i) {
    // Half from b, an admitted peer, naming unknown stations; half from strangers naming station 5 or another.
    const std::uint32_t sender = i % 2 ? b.address : htonl(0x0A030000 + static_cast<std::uint32_t>(i));
    const std::string station = i % 2 || i % 4 == 0 ? randomId() : "5";
    const Header h{0, sender, 1};
    a.notify.HandleDatagram(MakeStationReport(h, STATE_FREQ_CHANGED, station, 0, 0, 0, 150.0f + i).bytes(), sender);
    RADIO_RECEIVE_MSG squelch{};
    copyText(squelch.szStationId, station);
    a.notify.HandleDatagram(MakeSquelch(h, i % 3 == 0, squelch).bytes(), sender);
    clock.advance(1ms);
  }
  EXPECT_TRUE(a.linkEvents().empty());
  EXPECT_EQ(a.notify.RefusedCount(), 2u * kReports);

  const Header h{0, b.address, 1};
  a.notify.HandleDatagram(MakeStationReport(h, STATE_FREQ_CHANGED, "5", 0, 0, 0, 145.5f).bytes(), b.address);
  RADIO_RECEIVE_MSG squelch{};
  copyText(squelch.szStationId, "5");
  a.notify.HandleDatagram(MakeSquelch(h, false, squelch).bytes(), b.address);
  const auto link = a.linkEvents();
  ASSERT_EQ(Codes(link), (std::vector<std::uint32_t>{RADIOSTATION_FREQ_CHANGED_HOST, SQUELCH_OFF}));
  EXPECT_STREQ(link[0].as<RADIOSTATION_REQUEST_MSG>().szStationId, "5");
  EXPECT_EQ(link[0].as<RADIOSTATION_REQUEST_MSG>().result, std::bit_cast<std::int32_t>(145.5f));
}

// Many peers, each within its own bound, together fill the name tables only to their common bound, which
// grows with the configured stations and lines; a name beyond it is dropped with nothing posted, and
// names are taken again once peers leave. The configured stations and lines are not held to it, so that
// names made up by strangers cannot lock them out.
TEST_F(NotifyTest, TheNameTablesTogetherHoldAtMostTheirBound) {
  a.stations.allowed = {"S1", "S2"};
  a.stations.lines = {"L1"};
  const std::size_t bound = a.notify.NameBound();
  EXPECT_EQ(bound, CNotifyThread::kMinNameRoom + 3 * CNotifyThread::kNameRoomPerConfigured);
  constexpr std::uint32_t kPeers = 500;
  constexpr int kNamesPerPeer = 12;
  for (std::uint32_t p = 0; p < kPeers; ++p) {
    const Header h{0, htonl(0x0A040000 + p), 1};
    a.notify.HandleDatagram(MakeBusyState(h, STATE_FREE, false).bytes(), h.sender);
    for (int n = 0; n < kNamesPerPeer; ++n) {
      const std::string id = std::to_string(n);
      const StateDatagram named[] = {MakeStationDown(h, id, 0), MakeExtLine(h, true, id),
                                     MakeStationReport(h, STATE_RECEIVER_ON, id, 0, 0, kStationReceiverOn)};
      a.notify.HandleDatagram(named[n % 3].bytes(), h.sender);
    }
  }
  EXPECT_EQ(a.notify.NameCount(), bound);
  EXPECT_EQ(a.notify.RefusedCount(), kPeers * kNamesPerPeer - bound);
  a.clearEvents();

  const Header last{0, htonl(0x0A040000 + kPeers - 1), 1};
  a.notify.HandleDatagram(MakeStationDown(last, "new", 0).bytes(), last.sender);
  EXPECT_TRUE(a.linkEvents().empty());
  EXPECT_TRUE(a.dialogEvents().empty());
  a.notify.HandleDatagram(MakeStationUp({0, htonl(0x0A040000), 1}, "0").bytes(), htonl(0x0A040000));
  a.notify.HandleDatagram(MakeStationDown(last, "new", 0).bytes(), last.sender);
  EXPECT_EQ(a.notify.GetRadiostationUsers("new"), (std::vector<std::uint32_t>{last.sender}));
  ASSERT_EQ(a.notify.NameCount(), bound);
  a.clearEvents();

  for (const StateDatagram& d : {MakeStationDown(last, "S1", 0), MakeExtLine(last, true, "L1"),
                                 MakeStationReport(last, STATE_RECEIVER_ON, "S2", 0, 0, kStationReceiverOn)})
    a.notify.HandleDatagram(d.bytes(), last.sender);
  EXPECT_EQ(Codes(a.linkEvents()), (std::vector<std::uint32_t>{RADIOSTATION_DOWN, EXTERNAL_LINE_BUSY_HOST}));
  EXPECT_EQ(a.notify.GetRadiostationUsers("S1"), (std::vector<std::uint32_t>{last.sender}));
  EXPECT_FALSE(a.notify.IsRadioReceiverIdle("S2"));
  EXPECT_EQ(a.notify.NameCount(), bound + 3);
}

TEST_F(NotifyTest, UpdateHostStateAndClearPeers) {
  b.run(TERMINAL_BUSY);
  a.read();
  a.clearEvents();
  EXPECT_TRUE(a.notify.UpdateHostState("10.0.0.2"));
  const auto link = a.linkEvents();
  ASSERT_EQ(Codes(link), (std::vector<std::uint32_t>{HOST_STATE_UPDATE, TERMINAL_BUSY}));
  EXPECT_EQ(link[0].as<HOST_STATE_MSG>().living, 1u);
  EXPECT_TRUE(a.dialogEvents().empty());
  EXPECT_TRUE(a.notify.UpdateHostState("10.0.0.7"));
  EXPECT_TRUE(a.linkEvents().empty());

  a.run(NOTIFY_CLEAR_PEERS);
  EXPECT_FALSE(a.notify.IsHostBusy("10.0.0.2"));
  a.notify.UpdateHostState("10.0.0.2");
  EXPECT_TRUE(a.linkEvents().empty());
}

TEST_F(NotifyTest, ReceptionSurvivesAFailedReceiveAndOddDatagrams) {
  // An empty datagram, an invalid one and a short status: each is dropped and reading goes on later.
  bus.inject(b.address, std::span<const std::byte>());
  bus.inject(b.address, std::vector<std::byte>(2000));
  bus.inject(b.address, MakeBusyState({0, b.address, 0}, STATE_BUSY, true));
  a.read();
  a.read();
  EXPECT_TRUE(a.notify.IsHostBusy("10.0.0.2"));
}

// Malformed and forged datagrams from many sources, with tracing at its default level: the first one is
// traced in full, then each minute one summary line for each of the first sources and one for the rest.
TEST_F(NotifyTest, AFloodOfRefusedDatagramsIsCountedAndTracedAsASummary) {
  const CapturedTraces traces;
  const std::vector<std::string>& lines = traces.lines;

  StateDatagram badCheck = MakeBusyState({}, STATE_UNIT_STATUS, false);
  badCheck.setU16(offset::CheckWord, static_cast<std::uint16_t>(StatusCheckWord(badCheck.bytes()) + 1));
  const std::vector<std::byte> oversize(kDatagramSize + 1);
  constexpr int kDatagrams = 100000;
  for (int i = 0; i < kDatagrams; ++i) {
    const std::uint32_t source = htonl(0x0A020000 + static_cast<std::uint32_t>(i % 5000));
    const Header own{0, source, 1};
    switch (i % 5) {
      case 0: a.notify.HandleDatagram(oversize, source); break;
      case 1: a.notify.HandleDatagram(std::span(badCheck.bytes()).first(kStatusMinSize), source); break;
      case 2: a.notify.HandleDatagram(MakeStationUp({0, htonl(1), 1}, "5").bytes(), source); break;
      case 3: a.notify.HandleDatagram(MakeStationDown(own, "5", 1).bytes(), source); break;
      default: {
        StateDatagram unsupported = MakeStationUp(own, "5");
        unsupported.setU32(offset::Type, 15);
        a.notify.HandleDatagram(unsupported.bytes(), source);
      }
    }
    clock.advance(1ms);
  }
  clock.advance(RefusalSummary::kInterval);
  a.notify.ReportRefusals();

  EXPECT_EQ(a.notify.RefusedCount(), static_cast<std::uint64_t>(kDatagrams));
  EXPECT_LT(lines.size(), 100u);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines[0].find("Принят НЕДОПУСТИМЫЙ информационный пакет от:\t10.2.0.0\tДлина пакета:1473"),
            std::string::npos);
  EXPECT_NE(lines[1].find("Beep"), std::string::npos);
  EXPECT_TRUE(traces.has("State datagrams refused from 10.2.0.0 in 60 s: 12 (invalid 12)"));
  EXPECT_TRUE(traces.has("bad check word"));
  EXPECT_TRUE(traces.has("foreign sender"));
  EXPECT_TRUE(traces.has("not a known peer"));
  EXPECT_TRUE(traces.has("unsupported"));
  EXPECT_TRUE(traces.has("State datagrams refused from further sources"));
}

TEST_F(NotifyTest, AFailedSendRecreatesTheSocketAndTheThreadGoesOn) {
  bus.failNextSend(a.address);
  a.notify.Resume();
  a.ownQueue.Post(NOTIFY_SEND_STATE);
  EXPECT_TRUE(testsupport::waitUntil([&] { return bus.openedCount(a.address) == 2; }));
  EXPECT_TRUE(testsupport::waitUntil([&] { return !bus.sentBy(a.address).empty(); }));
  EXPECT_TRUE(a.notify.IsRunning());
  a.notify.Stop();
}

// Each release of a held resource, with the events a peer that hears it posts to its link thread, and the
// one it posts for the take.
struct Release {
  const char* what;
  std::uint32_t take;
  std::uint32_t release;
  std::string name;
  std::vector<std::uint32_t> peerEvents;
  std::uint32_t peerTakeEvent;
};
const Release kReleases[] = {
    {"line", NOTIFY_EXT_LINE_BUSY, NOTIFY_EXT_LINE_FREE, "L1", {EXTERNAL_LINE_FREE_HOST}, EXTERNAL_LINE_BUSY_HOST},
    {"station", RADIOSTATION_DOWN, RADIOSTATION_UP, "5", {RADIOSTATION_UP}, RADIOSTATION_DOWN},
    {"terminal", TERMINAL_BUSY, TERMINAL_FREE, "", {TERMINAL_FREE}, TERMINAL_BUSY},
};

TEST_F(NotifyTest, AReleaseWhoseSendFailsIsSentAgainOnANewSocket) {
  announceAll();
  for (const Release& r : kReleases) {
    SCOPED_TRACE(r.what);
    a.run(r.take, r.name);
    clearAll();
    bus.failNextSend(a.address);
    a.run(r.release, r.name);
    b.read();
    auto expected = r.peerEvents;
    if (r.release == NOTIFY_EXT_LINE_FREE) expected.push_back(expected.front());  // both copies arrive
    EXPECT_EQ(Codes(b.linkEvents()), expected);
    EXPECT_FALSE(r.take == RADIOSTATION_DOWN && b.notify.IsRadiostationUsedByOtherHost(r.name));
    EXPECT_FALSE(b.notify.IsHostBusy("10.0.0.1"));
  }
  EXPECT_EQ(bus.openedCount(a.address), 4);
}

TEST_F(NotifyTest, AReleaseLostForGoodReachesPeersWithTheNextFullState) {
  for (const Release& r : kReleases) {
    SCOPED_TRACE(r.what);
    a.run(r.take, r.name);
    a.run(NOTIFY_SEND_STATE);
    clearAll();
    // Every send fails, and each resend on a new socket too (a line goes out in two copies).
    for (int i = r.release == NOTIFY_EXT_LINE_FREE ? 3 : 2; i > 0; --i) bus.failNextSend(a.address);
    a.run(r.release, r.name);
    b.read();
    EXPECT_TRUE(b.linkEvents().empty());

    a.run(NOTIFY_SEND_STATE);
    b.read();
    EXPECT_EQ(Codes(b.linkEvents()), r.peerEvents);
    EXPECT_FALSE(b.notify.IsRadiostationUsedByOtherHost("5"));
    EXPECT_FALSE(b.notify.IsHostBusy("10.0.0.1"));
    a.run(NOTIFY_SEND_STATE);
    b.read();
    EXPECT_TRUE(b.linkEvents().empty());
  }
}

// The link thread and the window fall behind until their queues hold their bound: a peer's take or release
// that finds no room is dropped and counted, the tables keep what those threads were told, and the peer's
// next full state brings the change again once they have taken their records.
TEST_F(NotifyTest, AChangeDroppedForWantOfRoomComesWithThePeersNextFullState) {
  announceAll();
  for (const Release& r : kReleases) {
    SCOPED_TRACE(r.what);
    for (const std::uint32_t command : {r.take, r.release}) {
      for (foundation::Queue* queue : {&b.linkQueue, &b.dialogQueue})
        while (queue->Count() < CNotifyThread::kMaxBacklog) queue->Post(LOCAL_BUSY_SENT);
      const std::uint64_t dropped = b.notify.DroppedEvents();
      a.run(command, r.name);
      b.read();
      EXPECT_GT(b.notify.DroppedEvents(), dropped);
      b.clearEvents();

      clock.advance(FullStatePace::kPace);
      a.run(NOTIFY_SEND_STATE);
      b.read();
      const bool taken = command == r.take;
      EXPECT_EQ(Codes(b.linkEvents()), taken ? std::vector<std::uint32_t>{r.peerTakeEvent} : r.peerEvents);
      EXPECT_EQ(b.notify.IsRadiostationUsedByOtherHost("5"), taken && r.take == RADIOSTATION_DOWN);
      EXPECT_EQ(b.notify.IsHostBusy("10.0.0.1"), taken && r.take == TERMINAL_BUSY);
    }
  }
}

TEST_F(NotifyTest, AFullListMayBeCutAndReleasesNothing) {
  std::vector<std::string> lines;
  for (int i = 0; i < 65; ++i) lines.push_back("L" + std::to_string(i));
  for (const auto& line : lines) b.run(NOTIFY_EXT_LINE_BUSY, line);
  b.run(NOTIFY_SEND_STATE);
  a.read();
  a.clearEvents();
  b.run(NOTIFY_SEND_STATE);  // lists 64 of the 65 lines
  a.read();
  EXPECT_TRUE(a.linkEvents().empty());
}

TEST_F(NotifyTest, AShortUnitStatusEndsTheReadingUntilTheNextWakeUp) {
  StateDatagram shortStatus;
  shortStatus.setU32(offset::Type, STATE_UNIT_STATUS);
  bus.inject(b.address, shortStatus.bytes().first(kStatusMinSize - 1));
  bus.inject(b.address, MakeBusyState({0, b.address, 0}, STATE_BUSY, true));
  a.read();
  EXPECT_FALSE(a.notify.IsHostBusy("10.0.0.2"));
  a.read();
  EXPECT_TRUE(a.notify.IsHostBusy("10.0.0.2"));
}

// Other threads query while the notify thread handles datagrams; the TSan build checks the locking.
TEST_F(NotifyTest, QueriesWhileDatagramsArrive) {
  a.stations.bindings["5"] = {{"10.0.0.20", 1}};
  a.notify.Resume();
  std::atomic<bool> done{false};
  std::atomic<int> queries{0};
  std::thread reader([&] {
    while (!done) {
      a.notify.IsRadiostationUsedByOtherHost("5");
      a.notify.GetRadiostationUsers("5");
      a.notify.IsRadiostationFree("5");
      a.notify.IsRadioReceiverIdle("5");
      a.notify.GetRadiostationState("5");
      a.notify.GetBsrChannelState("5");
      a.notify.IsHostBusy("10.0.0.2");
      a.notify.IsForwardingAllowed("10.0.0.2");
      ++queries;
    }
  });
  const Header h{0, b.address, 0};
  bus.inject(b.address, MakeBusyState(h, STATE_FREE, false));
  FullStateLists table;
  table.stationTable = true;
  for (int round = 0; round < 200; ++round) {
    bus.inject(b.address, MakeStationDown(h, "5", 1));
    bus.inject(b.address, MakeStationReport(h, STATE_RECEIVER_ON, "5", 0, 0, 0));
    table.stations = {{"5", static_cast<std::uint8_t>(round % 3), 0, 0}};
    bus.inject(b.address, MakeFullState(h, false, false, 0, table));
    bus.inject(b.address, MakeStationReport(h, STATE_RECEIVER_OFF, "5", 0, 0, 0));
    bus.inject(b.address, MakeStationUp(h, "5"));
  }
  bus.inject(b.address, MakeBusyState(h, STATE_BUSY, true));
  EXPECT_TRUE(testsupport::waitUntil([&] { return a.notify.IsHostBusy("10.0.0.2") && queries > 0; }));
  done = true;
  reader.join();
  a.notify.Stop();
  EXPECT_FALSE(a.notify.IsRadiostationUsedByOtherHost("5"));
  EXPECT_TRUE(a.notify.IsRadioReceiverIdle("5"));
  EXPECT_TRUE(a.notify.IsRadiostationFree("5"));
}

TEST(HostNameMap, PairsAndQueries) {
  CHostNameMap map;
  EXPECT_TRUE(map.Add(3, "x"));
  EXPECT_FALSE(map.Add(3, "x"));
  EXPECT_TRUE(map.Add(1, "x"));
  EXPECT_TRUE(map.Add(3, "y"));
  EXPECT_TRUE(map.Add(2, "y"));
  EXPECT_TRUE(map.Add(3, "a"));
  EXPECT_EQ(map.GetHostsOfName("x"), (std::vector<std::uint32_t>{1, 3}));
  EXPECT_EQ(map.GetNamesOfHost(3), (std::vector<std::string>{"x", "y", "a"}));
  EXPECT_EQ(map.CountOfHost(3), 3u);
  EXPECT_EQ(map.Size(), 5u);
  EXPECT_TRUE(map.Remove(3, "a"));
  EXPECT_TRUE(map.Remove(3, "x"));
  EXPECT_FALSE(map.Remove(3, "x"));
  EXPECT_EQ(map.GetHostsOfName("x"), (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(map.RemoveHost(3), (std::vector<std::string>{"y"}));
  EXPECT_EQ(map.GetHostsOfName("y"), (std::vector<std::uint32_t>{2}));
  EXPECT_TRUE(map.GetHostsOfName("z").empty());
  EXPECT_FALSE(map.Remove(9, "x"));
  EXPECT_EQ(map.Size(), 2u);
  map.Clear();
  EXPECT_TRUE(map.GetNamesOfHost(1).empty());
  EXPECT_EQ(map.Size(), 0u);

  CMySaveList list;
  EXPECT_TRUE(list.AddUnique("5"));
  EXPECT_FALSE(list.AddUnique("5"));
  EXPECT_TRUE(list.Contains("5"));
  EXPECT_TRUE(list.RemoveAll("5"));
  EXPECT_FALSE(list.RemoveAll("5"));
}

}  // namespace
}  // namespace notify
