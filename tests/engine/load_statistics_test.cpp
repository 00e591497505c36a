// Traffic load statistics: per-minute counting with an interval split at the minute boundary, the
// journal of a ground channel, the start-up padding of the per-minute lists and the day's rollover.
#include "call_road_support.h"
#include "engine/load_statistics.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace engine::test {
namespace {

using namespace foundation;
using namespace std::chrono_literals;

/// Pins the local time zone for one test: the harness's wall clock starts at 09:59:00 UTC.
class TimeZone {
public:
  explicit TimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) m_old = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZone() {
    if (m_old)
      setenv("TZ", m_old->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;

private:
  std::optional<std::string> m_old;
};

void RunFor(EngineHarness& h, std::chrono::milliseconds span) {
  for (auto t = 0ms; t < span; t += 100ms) h.advance(100ms);
}

std::vector<std::string> Entries(const std::string& text) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  while (!text.empty()) {
    const std::size_t comma = text.find(',', start);
    entries.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return entries;
}

// A call established from 10:00:30 to 10:01:20 counts 30 s into the minute of 10:00, and 20 s so far
// into the minute of 10:01; the channel journal holds the period since the boundary.
TEST(LoadStatistics, IntervalIsSplitAtTheMinuteBoundary) {
  const TimeZone utc("UTC0");
  EngineHarness h;
  h.setHostAddress(kOwnHost);
  h.endpoint()->addConnection("ip$10.0.0.7:1720/1").remoteAddress = "10.0.0.7";
  RunFor(h, 90s);  // 10:00:30
  h.postRecord(ENDPOINT_CONNECTION_ESTABLISHED, Established("ip$10.0.0.7:1720/1", "10.0.0.7"));
  h.sync();
  RunFor(h, 50s);  // 10:01:20
  CONNECTION_CLEARED_PROPERTY_MSG cleared{};
  copyText(cleared.szToken, "ip$10.0.0.7:1720/1");
  copyText(cleared.szAddress, "10.0.0.7");
  h.postRecord(ENDPOINT_CONNECTION_CLEARED, cleared);
  h.sync();

  const auto minutes = Entries(h.statistics().getString(kStatTerminal, "GroundLoad"));
  ASSERT_EQ(minutes.size(), 601u);  // 00:00 to 10:00
  EXPECT_EQ(minutes[599], "0");
  EXPECT_EQ(minutes[600], "30000");
  EXPECT_EQ(h.statistics().getInteger(kStatTerminal, "CurrentGroundLoad", -1), 20000);
  EXPECT_EQ(h.statistics().getString(kStatGroundChannel, "10.0.0.7"), "10:01:00.00 16.12.26-20000");
}

// Adding 2.5 s and then 1999 us counts 2501 ms; closing three minutes without load leaves three zeros.
TEST(LoadStatistics, MillisecondsOfTheMinute) {
  EngineHarness h;
  h.sync();
  h.statistics().setString(kStatTerminal, "RadioLoad", "");
  h.loadStatistics().AddRadioLoad(2500000, {}, 0);
  h.loadStatistics().AddRadioLoad(1999, {}, 0);
  EXPECT_EQ(h.statistics().getInteger(kStatTerminal, "CurrentRadioLoad", -1), 2501);
  h.loadStatistics().AddRadioLoad(0, {}, 1);
  h.loadStatistics().AddRadioLoad(0, {}, 1);
  h.loadStatistics().AddRadioLoad(0, {}, 1);
  EXPECT_EQ(h.statistics().getString(kStatTerminal, "RadioLoad"), "2501,0,0");
  EXPECT_EQ(h.statistics().getInteger(kStatTerminal, "CurrentRadioLoad", -1), 0);

  h.loadStatistics().AddGroundLoad(1000000, {}, 0);
  h.loadStatistics().AddGroundLoad(2000000, "K", 0);
  h.loadStatistics().AddGroundLoad(3000000, "K", 0);
  EXPECT_EQ(Entries(h.statistics().getString(kStatGroundChannel, "K")).size(), 2u);
  EXPECT_EQ(h.statistics().keys(kStatGroundChannel), (std::vector<std::string>{"K"}));
}

// At 00:10 local time a stored list of 4 minutes is padded to 10 with zeros and one of 12 is cut to 10;
// a start on a later day than the stored current time moves the channel journals into the day sections.
TEST(LoadStatistics, StartUpPaddingAndNewDay) {
  const TimeZone zone("XXX-14:11");  // 09:59 UTC is 00:10 local time
  EngineHarness h;
  h.sync();
  platform::ConfigStore& stats = h.statistics();
  stats.setString(kStatTerminal, "RadioLoad", "1,2,3,4");
  stats.setString(kStatTerminal, "GroundLoad", "1,2,3,4,5,6,7,8,9,10,11,12");
  stats.setString(kStatGroundChannel, "10.0.0.7", "today");
  stats.setString(kStatRadioChannel, "S1:ПРМ", "today");
  stats.setString(kStatDayGroundChannel, "old", "yesterday");
  stats.setInt64(kStatTerminal, "CurrentTime", kWallClockStart / 1000000 - 86400);
  h.loadStatistics().InitLoadStatistics();

  EXPECT_EQ(stats.getString(kStatTerminal, "RadioLoad"), "1,2,3,4,0,0,0,0,0,0");
  EXPECT_EQ(Entries(stats.getString(kStatTerminal, "GroundLoad")).size(), 10u);
  EXPECT_TRUE(stats.keys(kStatGroundChannel).empty());
  EXPECT_EQ(stats.keys(kStatDayGroundChannel), (std::vector<std::string>{"10.0.0.7"}));
  EXPECT_EQ(stats.getString(kStatDayRadioChannel, "S1:ПРМ"), "today");

  // On the same day nothing moves.
  stats.setString(kStatGroundChannel, "10.0.0.8", "today");
  stats.setInt64(kStatTerminal, "CurrentTime", kWallClockStart / 1000000);
  h.loadStatistics().InitLoadStatistics();
  EXPECT_EQ(stats.keys(kStatGroundChannel), (std::vector<std::string>{"10.0.0.8"}));
}

// At local midnight housekeeping makes today's lists and journals the previous day's and reopens the trace.
TEST(LoadStatistics, DayRolloverDuringOperation) {
  const TimeZone zone("XXX-14:00:30");  // 09:59:00 UTC is 23:59:30 local time
  EngineHarness h;
  h.sync();
  h.statistics().setString(kStatGroundChannel, "10.0.0.7", "today");
  RunFor(h, 29s);
  EXPECT_TRUE(OfCode(h.windowRecords(), TRACE_REINIT).empty());
  const std::string today = h.statistics().getString(kStatTerminal, "RadioLoad");
  RunFor(h, 2s);
  EXPECT_EQ(OfCode(h.windowRecords(), TRACE_REINIT).size(), 1u);
  EXPECT_EQ(h.statistics().getString(kStatTerminal, "DayRadioLoad"), today);
  EXPECT_EQ(h.statistics().getString(kStatTerminal, "RadioLoad"), "");
  EXPECT_EQ(h.statistics().getString(kStatDayGroundChannel, "10.0.0.7"), "today");
  EXPECT_TRUE(h.statistics().keys(kStatGroundChannel).empty());
}

// A station's receive start is kept once; its end is reported once.
TEST(LoadStatistics, ReceiveStarts) {
  EngineHarness h;
  h.sync();
  EXPECT_EQ(h.loadStatistics().BeginReceive("S1"), 1);
  h.advance(1500ms);
  EXPECT_EQ(h.loadStatistics().BeginReceive("S1"), 0);
  EXPECT_EQ(h.loadStatistics().GetReceivingCount(), 1);
  h.advance(1000ms);
  std::int64_t start = 0, duration = 0;
  EXPECT_EQ(h.loadStatistics().EndReceive("S1", start, duration), 1);
  EXPECT_EQ(start, kWallClockStart);
  EXPECT_EQ(duration, 2500000);
  EXPECT_EQ(h.loadStatistics().EndReceive("S1", start, duration), 0);
  EXPECT_EQ(h.loadStatistics().GetReceivingCount(), 0);
}

// Peers name any station in their squelch reports: a full table takes no new station, while a station
// already in it and a station whose entry has ended still count.
TEST(LoadStatistics, ReceiveStartsAreBounded) {
  EngineHarness h;
  h.sync();
  for (std::size_t i = 0; i < CLoadStatistics::kMaxReceiveStarts; ++i)
    ASSERT_EQ(h.loadStatistics().BeginReceive("X" + std::to_string(i)), 1);
  EXPECT_EQ(h.loadStatistics().BeginReceive("S1"), 0);
  EXPECT_EQ(h.loadStatistics().BeginReceive("X0"), 0);
  EXPECT_EQ(h.loadStatistics().GetReceivingCount(), static_cast<int>(CLoadStatistics::kMaxReceiveStarts));
  std::int64_t start = 0, duration = 0;
  EXPECT_EQ(h.loadStatistics().EndReceive("S1", start, duration), 0);
  EXPECT_EQ(h.loadStatistics().EndReceive("X0", start, duration), 1);
  EXPECT_EQ(h.loadStatistics().BeginReceive("S1"), 1);
  EXPECT_EQ(h.loadStatistics().EndReceive("S1", start, duration), 1);
}

}  // namespace
}  // namespace engine::test
