/*
 * Checks how radio channel numbers map to stations and to their receive, transmit, control and
 * self-listening groups, and how addresses are derived from that map. The first test needs no
 * configuration and goes through the fixed map. The others write station entries with a Control
 * key, from which the station's remaining channels follow, and a Pair key, which leads to the
 * partner station. Channel 0 or an empty address is the answer when a step cannot be made.
 */
#include "foundation/radiostation_cfg.h"

#include "station_config_fixture.h"

namespace foundation {
namespace {

using testing::StationConfigTest;

TEST(RadioChannelMap, EveryChannelBelongsToItsStationAndGroup) {
  struct Row {
    int index, receive, transmit, control, selfListening;
  };
  // Stations 1 to 5 use index, index + 5 and index + 10. Stations 6 to 8 use index + 13, + 16 and
  // + 19, so station 6 has 19, 22 and 25. Self-listening is index + 27 throughout.
  const Row map[] = {{1, 1, 6, 11, 28},   {2, 2, 7, 12, 29},   {3, 3, 8, 13, 30},   {4, 4, 9, 14, 31},
                     {5, 5, 10, 15, 32},  {6, 19, 22, 25, 33}, {7, 20, 23, 26, 34}, {8, 21, 24, 27, 35}};
  const std::string rc = "radio control #1";
  for (const auto& r : map) {
    SCOPED_TRACE(r.index);
    EXPECT_EQ(CRadiostationCfg::GetGroup1Channel(r.index), r.receive);
    EXPECT_EQ(CRadiostationCfg::GetGroup2Channel(r.index), r.transmit);
    EXPECT_EQ(CRadiostationCfg::GetGroup3Channel(r.index), r.control);
    for (int channel : {r.receive, r.transmit, r.control, r.selfListening})
      EXPECT_EQ(CRadiostationCfg::GetStationIndexOfChannel(channel), r.index) << channel;
    for (int channel : {r.receive, r.transmit, r.control})
      EXPECT_EQ(CRadiostationCfg::GetControlChannelOfChannel(channel), r.control) << channel;
    // Self-listening channels belong to a station but lead to no control channel, which also keeps
    // them out of pairing.
    EXPECT_EQ(CRadiostationCfg::GetControlChannelOfChannel(r.selfListening), 0);
    EXPECT_TRUE(CRadiostationCfg::IsGroup1Channel(r.receive, rc));
    EXPECT_TRUE(CRadiostationCfg::IsGroup2Channel(r.transmit, rc));
    EXPECT_TRUE(CRadiostationCfg::IsGroup3Channel(r.control, rc));
    EXPECT_TRUE(CRadiostationCfg::IsGroup4Channel(r.selfListening, rc));
    EXPECT_FALSE(CRadiostationCfg::IsGroup1Channel(r.transmit, rc));
  }
  for (int outside : {0, 9, -1, 36})
    EXPECT_EQ(CRadiostationCfg::GetGroup1Channel(outside), 0) << outside;
  // Channels 16 to 18 form a gap between the two blocks of stations, and 36 is the first number
  // past the map.
  for (int channel : {0, 16, 17, 18, 36, -3}) {
    EXPECT_EQ(CRadiostationCfg::GetStationIndexOfChannel(channel), 0) << channel;
    EXPECT_FALSE(CRadiostationCfg::IsGroup1Channel(channel, rc) || CRadiostationCfg::IsGroup2Channel(channel, rc) ||
                 CRadiostationCfg::IsGroup3Channel(channel, rc) || CRadiostationCfg::IsGroup4Channel(channel, rc));
  }
  EXPECT_FALSE(CRadiostationCfg::IsGroup3Channel(12, "ggs control #1"));
  // The first channel gives the group and the second, a control channel, gives the station.
  // Channel 22 is the transmit channel of station 6 and 11 controls station 1, so the answer is
  // that station's transmit channel, 6.
  EXPECT_EQ(CRadiostationCfg::GetCorrespondingChannel(22, 11), 6);
  EXPECT_EQ(CRadiostationCfg::GetCorrespondingChannel(3, 26), 20);
  EXPECT_EQ(CRadiostationCfg::GetCorrespondingChannel(16, 11), 0);
  EXPECT_EQ(CRadiostationCfg::GetCorrespondingChannel(30, 11), 0);
  // Channel 7 is a transmit channel and cannot name the target station.
  EXPECT_EQ(CRadiostationCfg::GetCorrespondingChannel(3, 7), 0);
}

using RadioChannelAddressTest = StationConfigTest;

TEST_F(RadioChannelAddressTest, AddressPredicatesSeparateLocalAndRemote) {
  struct Case {
    const char* address;
    bool local, remote;
  };
  const Case cases[] = {
      {"12*radio control #1", true, true},  // without host: both parsers accept it
      {"12*radio control #1@10.0.0.1", true, false},
      {"2*radio control #1@10.0.0.7", false, true},
      {"30*radio control #1", false, false},  // self-listening is not a radio-control call
      {"12*ggs control #1", false, false},
      {"17*radio control #1", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CRadiostationCfg::IsLocalRadioControlAddress(c.address), c.local) << c.address;
    EXPECT_EQ(CRadiostationCfg::IsRemoteRadioControlAddress(c.address), c.remote) << c.address;
  }
  EXPECT_TRUE(CRadiostationCfg::IsLocalGroup3Address("12*radio control #1"));
  EXPECT_TRUE(CRadiostationCfg::IsLocalGroup1Address("20*radio control #1@10.0.0.1"));
  EXPECT_TRUE(CRadiostationCfg::IsRemoteGroup2Address("7*radio control #1@10.0.0.7"));
  // The channel fits the group, but the host is not this one, so the local test refuses it.
  EXPECT_FALSE(CRadiostationCfg::IsLocalGroup2Address("7*radio control #1@10.0.0.7"));
}

TEST_F(RadioChannelAddressTest, DerivationsFromTheControlKey) {
  station("A", "A,0,0,10.0.0.20");
  // Control channel 25 belongs to station 6, which gives 19, 22 and 33 below. The host in this key
  // differs from the one in the station entry on purpose, to show which of them ends up in the
  // full addresses.
  stationKey("A", "Control", "25*radio control #1@10.0.0.5");
  EXPECT_EQ(CRadiostationCfg::GetControlChannel("A"), 25);
  EXPECT_EQ(CRadiostationCfg::GetGroup1ChannelOf("A"), 19);
  EXPECT_EQ(CRadiostationCfg::GetGroup2ChannelOf("A"), 22);
  EXPECT_EQ(CRadiostationCfg::GetGroup4ChannelOf("A"), 33);
  EXPECT_EQ(CRadiostationCfg::GetGroup1Address("A"), "19*radio control #1");
  EXPECT_EQ(CRadiostationCfg::GetGroup2Address("A"), "22*radio control #1");
  EXPECT_EQ(CRadiostationCfg::GetGroup1FullAddress("A"), "19*radio control #1@10.0.0.20");
  EXPECT_EQ(CRadiostationCfg::GetGroup2FullAddress("A"), "22*radio control #1@10.0.0.20");
  EXPECT_EQ(CRadiostationCfg::GetControlFullAddress("A"), "25*radio control #1@10.0.0.20");
  int channel = -1;
  EXPECT_EQ(CRadiostationCfg::GetControlDevice("A", channel), "radio control #1");
  EXPECT_EQ(channel, 25);

  // Channel 7 is returned as stored, but it is not a control channel, so nothing can be derived
  // from it. The device name is still found, together with channel 0.
  stationKey("B", "Control", "7*radio control #1");
  EXPECT_EQ(CRadiostationCfg::GetControlChannel("B"), 7);
  EXPECT_EQ(CRadiostationCfg::GetGroup1ChannelOf("B"), 0);
  EXPECT_EQ(CRadiostationCfg::GetGroup1Address("B"), "");
  EXPECT_EQ(CRadiostationCfg::GetGroup1FullAddress("B"), "");
  EXPECT_EQ(CRadiostationCfg::GetGroup1Device("B", channel), "radio control #1");
  EXPECT_EQ(channel, 0);

  EXPECT_EQ(CRadiostationCfg::GetControlChannel("none"), 0);
  EXPECT_EQ(CRadiostationCfg::GetControlFullAddress("none"), "");
  EXPECT_EQ(CRadiostationCfg::GetGroup2Device("none", channel), "");
}

// A call on one station's channel carries over to the same group's channel of its paired station.
TEST_F(RadioChannelAddressTest, PairChannelAddress) {
  station("M");
  station("R");
  station("X");
  // M is controlled on channel 13 of A, which is station 3, and R on channel 26 of B, which is
  // station 7. A call on 3*A therefore carries over from receive channel 3 to receive channel 20
  // on B.
  stationKey("M", "Control", "13*A");
  stationKey("M", "Pair", "R");
  stationKey("R", "Control", "26*B");
  stationKey("R", "Pair", "M");
  stationKey("X", "Control", "14*A");
  stationKey("X", "Pair", "Y");
  stationKey("Y", "Control", "11*C@10.0.0.9");
  struct Case {
    const char* address;
    const char* pair;
  };
  // The search goes from the channel to its control channel, then to the station with that Control
  // key, then to its pair. For 4*A this is channel 14, station X and pair Y, whose control lies on
  // 10.0.0.9.
  const Case cases[] = {
      {"3*A", "20*B@10.0.0.1"},
      {"3*A@10.0.0.1", "20*B@10.0.0.1"},
      {"8*A", "23*B@10.0.0.1"},
      {"13*A", "26*B@10.0.0.1"},
      {"20*B", "3*A@10.0.0.1"},
      {"3*A@10.0.0.7", ""},  // another host
      {"30*A", ""},          // self-listening channels have no pair
      {"5*A", ""},           // no station controls channel 15 on A
      {"4*A", ""},           // the pair's control is on another host
      {"nothing", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CRadiostationCfg::GetPairChannelAddress(c.address), c.pair) << c.address;
}

}  // namespace
}  // namespace foundation
