#include "foundation/station_list.h"

#include "station_config_fixture.h"

#include <gmock/gmock.h>

namespace foundation {
namespace {

using ::testing::ElementsAre;
using testing::ip;
using testing::StationConfigTest;

using StationListTest = StationConfigTest;

// Fields split at every comma, keep their place when empty, and read their default when missing.
TEST_F(StationListTest, ParsesTheAttributesOfAStation) {
  struct Case {
    const char* value;
    const char* description;
    int freqChange, priority;
    const char* ip;
    const char* freqServer;  // "" = none
    const char* type;
  };
  const Case cases[] = {
      {"North tower,1,2,10.0.0.20,10.0.0.50,T1,10.0.0.70:1", "North tower", 1, 2, "10.0.0.20", "10.0.0.50", "T1"},
      {"Only a name", "Only a name", 0, 0, "10.0.0.1", "", ""},
      {",,5", "", 0, 5, "10.0.0.1", "", ""},
      {"A,x,7abc,0.0.0.0,bad,", "A", 0, 7, "10.0.0.1", "", ""},
      {"A,1,2,tower.example,10.0.0.50", "A", 1, 2, "10.0.0.1", "10.0.0.50", ""},
      {" B , 3,-4, 10.0.0.20,,T2", " B ", 3, -4, "10.0.0.1", "", "T2"},
      {"", "", 0, 0, "10.0.0.1", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    station("s", c.value);
    EXPECT_EQ(Radiostation_GetDescription("s"), c.description);
    EXPECT_EQ(Radiostation_IsFreqChange("s"), c.freqChange);
    EXPECT_EQ(Radiostation_GetPriority("s"), c.priority);
    EXPECT_EQ(Radiostation_GetIp("s"), ip(c.ip));
    // A marker value shows that the output is left untouched when the station has no frequency
    // server.
    std::uint32_t server = 12345;
    EXPECT_EQ(Radiostation_GetFreqServerIP("s", server), *c.freqServer != '\0');
    EXPECT_EQ(server, *c.freqServer ? ip(c.freqServer) : 12345u);
    EXPECT_EQ(Radiostation_GetType("s"), c.type);
  }
  EXPECT_EQ(Radiostation_GetIp("unlisted"), ip("10.0.0.1"));
}

// Unit items: "ip:index" or "ip" (index 0); empty items and items with two colons are skipped; the
// index is kept as one byte.
TEST_F(StationListTest, UnitListsOfAStation) {
  // Six fields come before the unit list. Index 300 is stored as 300 - 256 = 44, and a unit listed
  // twice yields two entries.
  station("1", "One,0,0,,,,10.0.0.70:1&&10.0.0.71&10.0.0.72:1:2&10.0.0.73:300&10.0.0.70:4");
  std::vector<std::uint8_t> indexes;
  EXPECT_THAT(Radiostation_GetBsrListOnIdf("1", indexes),
              ElementsAre("10.0.0.70", "10.0.0.71", "10.0.0.73", "10.0.0.70"));
  EXPECT_THAT(indexes, ElementsAre(1, 0, 44, 4));

  station("2", "Two,0,0,,,,10.0.0.70:2");
  station("3", "Three,0,0,,,,010.0.0.70:9");
  // The vector starts longer than the result. Three entries are overwritten and the last two keep
  // 99, so a caller must take the count from the returned list, not from the size of indexes.
  indexes.assign(5, 99);
  EXPECT_THAT(Radiostation_GetIdfListOnBsr(ip("10.0.0.70"), indexes), ElementsAre("1", "1", "2"));
  EXPECT_THAT(indexes, ElementsAre(1, 4, 2, 99, 99));

  // Address and index must both match: 2 leads to station 2, and 4 to the second mention of the
  // unit in station 1.
  EXPECT_EQ(Radiostation_GetIdfOnBsr(ip("10.0.0.70"), 2), "2");
  EXPECT_EQ(Radiostation_GetIdfOnBsr(ip("10.0.0.70"), 4), "1");
  EXPECT_EQ(Radiostation_GetIdfOnBsr(ip("10.0.0.70"), 9), "") << "leading zeros never match";
  // An item skipped for its two colons cannot be found by its first index either.
  EXPECT_EQ(Radiostation_GetIdfOnBsr(ip("10.0.0.72"), 1), "");

  indexes.assign(2, 7);
  EXPECT_TRUE(Radiostation_GetIdfListOnBsr(ip("10.0.0.99"), indexes).empty());
  EXPECT_THAT(indexes, ElementsAre(7, 7));
}

}  // namespace
}  // namespace foundation
