// Main and reserve stations: the rows of main stations, the candidates for a reserve, pairing, re-pairing
// and unpairing, as the settings hold them afterwards.
#include "ui/dialogs/station_pairing.h"

#include "platform/config_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui {
namespace {

constexpr const char* kStations = "Radiostations";

std::string section(const std::string& station) { return "RadiostationsControl\\" + station; }

/// Stations A, B, C and D (C without a description), all unpaired and without "Status".
class StationPairingTest : public ::testing::Test {
protected:
  StationPairingTest() {
    platform::setSettingsStore(&settings);
    for (const char* station : {"A", "B", "C", "D"})
      settings.setString(kStations, station, std::string(station) == "C" ? ",0,1" : std::string("Станция ") + station);
  }
  ~StationPairingTest() override { platform::setSettingsStore(nullptr); }

  int Status(const std::string& station) const { return settings.getInteger(section(station), "Status", 1); }
  std::string Pair(const std::string& station) const { return settings.getString(section(station), "Pair"); }
  std::vector<std::string> RowStations() const {
    std::vector<std::string> ids;
    for (const MainStationRow& row : MainStationRows()) ids.push_back(row.station);
    return ids;
  }

  platform::ConfigStore settings;
};

TEST_F(StationPairingTest, StationsWithoutStatusAreMainAndAnEmptyDescriptionIsNamed) {
  const std::vector<MainStationRow> rows = MainStationRows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].description, "Станция A");
  EXPECT_EQ(rows[2].description, kNoDescription);
  EXPECT_TRUE(rows[0].reserveDescription.empty());
}

// Pairing A with the unpaired main B: B becomes A's reserve and loses its own row.
TEST_F(StationPairingTest, PairingMakesTheCandidateTheReserve) {
  PairStations("A", "B");
  EXPECT_EQ(Status("A"), 1);
  EXPECT_EQ(Status("B"), 2);
  EXPECT_EQ(Pair("A"), "B");
  EXPECT_EQ(Pair("B"), "A");
  EXPECT_EQ(RowStations(), (std::vector<std::string>{"A", "C", "D"}));
  EXPECT_EQ(MainStationRows()[0].reserveDescription, "Станция B");
}

// Re-pairing A (reserve B) with C: B is main and unpaired again, C is A's reserve, in one step.
TEST_F(StationPairingTest, RepairingFreesTheFormerReserve) {
  PairStations("A", "B");
  PairStations("A", "C");
  EXPECT_EQ(Status("B"), 1);
  EXPECT_EQ(Pair("B"), "");
  EXPECT_EQ(Status("C"), 2);
  EXPECT_EQ(Pair("C"), "A");
  EXPECT_EQ(Pair("A"), "C");
  EXPECT_EQ(RowStations(), (std::vector<std::string>{"A", "B", "D"}));
}

TEST_F(StationPairingTest, UnpairingMakesBothMainStations) {
  PairStations("A", "B");
  UnpairStation("A");
  for (const char* station : {"A", "B"}) {
    EXPECT_EQ(Status(station), 1) << station;
    EXPECT_EQ(Pair(station), "") << station;
  }
  EXPECT_EQ(RowStations().size(), 4u);
}

// An empty reserve cell: the main station stays main and unpaired, and no section for an empty id appears.
TEST_F(StationPairingTest, UnpairingWithoutReserveWritesNoEmptyStation) {
  UnpairStation("A");
  EXPECT_EQ(Status("A"), 1);
  EXPECT_EQ(Pair("A"), "");
  EXPECT_FALSE(settings.hasSection(section("")));
}

TEST_F(StationPairingTest, CandidatesLeaveOutTheStationItselfAndPairedStations) {
  PairStations("B", "C");
  EXPECT_EQ(PairCandidates("A"), (std::vector<std::string>{"D"}));
  EXPECT_EQ(PairCandidates("D"), (std::vector<std::string>{"A"}));
}

}  // namespace
}  // namespace ui
