// What the link thread asks about the station buttons: the first receive button of a station decides
// whether it is active and selected, a radio group's selected station is its first member whose receive
// button carries the mark, and the link thread asks while the user-interface thread changes the buttons.
#include "ui/window/station_queries.h"

#include "foundation/radio_channel_groups.h"
#include "platform/config_store.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace ui {
namespace {

using foundation::RadioChannelGroups;

/// Stations 101 and 102 on "radio control", on this host 10.0.0.9; 103 has no control channel.
class StationQueriesTest : public ::testing::Test {
protected:
  StationQueriesTest() {
    platform::setSettingsStore(&settings);
    for (int index : {1, 2}) {
      const std::string station = fmt::format("10{}", index);
      settings.setString("Radiostations", station, fmt::format("Станция {},0,1,10.0.0.9", index));
      settings.setString("RadiostationsControl\\" + station, "Control",
                         fmt::format("{}*radio control", RadioChannelGroups::GetGroup3Channel(index)));
    }
    settings.setString("Radiostations", "103", "Станция 3,0,1,10.0.0.9");
  }
  ~StationQueriesTest() override { platform::setSettingsStore(nullptr); }

  static StationButtonMark Mark(std::uint32_t id, const std::string& address, std::uint32_t state, bool selected) {
    return {id, address, address, state, selected};
  }
  static std::string Receive(int index, int group = 1) {
    const int channel = group == 1 ? RadioChannelGroups::GetGroup1Channel(index)
                                   : (group == 2 ? RadioChannelGroups::GetGroup2Channel(index)
                                                 : RadioChannelGroups::GetGroup3Channel(index));
    return fmt::format("{}*radio control@10.0.0.9", channel);
  }

  platform::ConfigStore settings;
  StationQueries queries;
};

TEST_F(StationQueriesTest, TheFirstReceiveButtonOfAStationAnswers) {
  queries.Replace({Mark(1, Receive(1, 3), 2, true),        // the control button: not asked
                   Mark(2, Receive(1, 2), 2, true),        // the transmit button: not asked
                   Mark(3, Receive(1), 3, false),          // the first receive button
                   Mark(4, Receive(1), 2, true),           // a second one on another page
                   Mark(5, "10.77.0.2", 2, true)});        // no channel: left out
  EXPECT_FALSE(queries.IsRadiostationActive("101"));
  EXPECT_FALSE(queries.IsRadiostationSelected("101"));
  queries.Update(3, 2, true);
  EXPECT_TRUE(queries.IsRadiostationActive("101"));
  EXPECT_TRUE(queries.IsRadiostationSelected("101"));
  queries.Update(3, 8, true);
  EXPECT_FALSE(queries.IsRadiostationActive("101")) << "listening is not connected";

  for (const char* station : {"102", "103", "999", ""}) {
    SCOPED_TRACE(station);
    EXPECT_FALSE(queries.IsRadiostationActive(station)) << "no receive button";
    EXPECT_FALSE(queries.IsRadiostationSelected(station));
  }
  queries.Replace({});
  EXPECT_FALSE(queries.IsRadiostationActive("101"));
}

TEST_F(StationQueriesTest, TheSelectedStationIsTheFirstMemberWhoseReceiveButtonIsMarked) {
  queries.Replace({Mark(1, Receive(1), 2, false), Mark(2, Receive(2), 2, false)});
  const std::vector<std::string> group = {"103", "101", "102"};
  EXPECT_EQ(queries.GetSelectedRadiostation(group), "");
  queries.Update(2, 2, true);
  EXPECT_EQ(queries.GetSelectedRadiostation(group), "102");
  queries.Update(1, 1, true);
  EXPECT_EQ(queries.GetSelectedRadiostation(group), "101") << "in the group's order, whatever the state";
  EXPECT_EQ(queries.GetSelectedRadiostation({"102", "101"}), "102");
  EXPECT_EQ(queries.GetSelectedRadiostation({}), "");
}

// The link thread asks while the user-interface thread connects and releases the receive channel, moves the
// mark and rebuilds the panels, as it does while it repaints them; the thread sanitizer build runs this.
TEST_F(StationQueriesTest, TheLinkThreadAsksWhileTheWindowChangesTheButtons) {
  const auto panels = [&](std::uint32_t state, bool selected) {
    return std::vector<StationButtonMark>{Mark(1, Receive(1, 3), 1, false), Mark(2, Receive(1), state, selected),
                                          Mark(3, Receive(2), 1, !selected)};
  };
  queries.Replace(panels(3, false));
  std::atomic<bool> stop{false};
  std::atomic<int> asked{0};
  std::atomic<int> active{0};
  std::thread link([&] {
    while (!stop.load()) {
      if (queries.IsRadiostationActive("101")) active.fetch_add(1);
      queries.IsRadiostationSelected("101");
      queries.GetSelectedRadiostation({"101", "102"});
      asked.fetch_add(1);
    }
  });
  for (int round = 0; round < 2000 || asked.load() < 100; ++round) {
    queries.Update(2, round % 2 == 0 ? 2 : 3, round % 3 == 0);
    queries.Update(3, 1, round % 3 != 0);
    if (round % 50 == 0) queries.Replace(panels(2, round % 100 == 0));
  }
  stop = true;
  link.join();
  EXPECT_GT(asked.load(), 0);
  queries.Update(2, 2, true);
  queries.Update(3, 1, false);
  EXPECT_TRUE(queries.IsRadiostationActive("101"));
  EXPECT_TRUE(queries.IsRadiostationSelected("101"));
  EXPECT_EQ(queries.GetSelectedRadiostation({"102", "101"}), "101");
}

}  // namespace
}  // namespace ui
