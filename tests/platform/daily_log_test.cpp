#include "platform/daily_log.h"
#include "platform/trace.h"

#include "support/temp_directory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace std::chrono_literals;
using platform::daily_log::LocalMoment;
using platform::daily_log::SystemTime;

// 2026-12-16 22:30:00 UTC.
const SystemTime kEvening = std::chrono::sys_days(std::chrono::year(2026) / 12 / 16) + 22h + 30min;

// The date of the name and the start of the day are the local ones, also across midnight and the year.
TEST(DailyLogTest, NameAndStartOfDayFollowTheLocalDate) {
  struct Case {
    SystemTime utc;
    std::chrono::seconds offset;
    const char* name;
    SystemTime dayStart;
  };
  const Case cases[] = {
      {kEvening, 0s, "10.1.2.3-16.12.2026.txt", kEvening - 22h - 30min},
      {kEvening, 3h, "10.1.2.3-17.12.2026.txt", kEvening + 1h + 30min - 3h},
      {kEvening, -23h, "10.1.2.3-15.12.2026.txt", kEvening - 22h - 30min - 24h + 23h},
      {std::chrono::sys_days(std::chrono::year(2027) / 1 / 1) + 1h, 2h, "10.1.2.3-01.01.2027.txt",
       std::chrono::sys_days(std::chrono::year(2027) / 1 / 1) - 2h},
  };
  for (const Case& c : cases) {
    const LocalMoment now{c.utc, c.offset};
    EXPECT_EQ(platform::daily_log::logFileName("10.1.2.3", now), c.name);
    EXPECT_EQ(platform::daily_log::startOfDay(now), c.dayStart) << c.name;
  }
}

TEST(DailyLogTest, LogFileNamesBeginWithAnAddressAndADash) {
  for (const char* name : {"10.1.2.3-16.12.2026.txt", "255.255.255.255-", "0.0.0.0-x-y.log"})
    EXPECT_TRUE(platform::daily_log::isLogFileName(name)) << name;
  for (const char* name : {"10.1.2.3.txt", "notes-16.12.2026.txt", "10.1.2-16.12.2026.txt", "10.1.2.3.4-x",
                           "10.1.2.256-x", "10.01.2.3-x", "10.1.2.+3-x", "-10.1.2.3", "10.1..3-x", "10.1.2.3 -x"})
    EXPECT_FALSE(platform::daily_log::isLogFileName(name)) << name;
}

TEST(DailyLogTest, TheConfiguredDirectoryWithOrWithoutAFinalSlashOrTheProgramsOne) {
  using platform::daily_log::logDirectory;
  EXPECT_EQ(logDirectory("/var/log/corvane/", "/opt/corvane/bin/corvane"), "/var/log/corvane");
  EXPECT_EQ(logDirectory("/var/log/corvane", "/opt/corvane/bin/corvane"), "/var/log/corvane");
  EXPECT_EQ(logDirectory("", "/opt/corvane/bin/corvane"), "/opt/corvane/bin");
  EXPECT_EQ(logDirectory("/", "/opt/corvane/bin/corvane"), "/");
}

// The file is appended to, kept while the path stays, and replaced as the trace output by the next one;
// a path that cannot be opened leaves none open.
TEST(DailyLogTest, TheLogFileIsKeptForItsPathAndAppendedTo) {
  testsupport::TempDirectory dir("daily-log");
  const auto first = dir.path / "a.txt";
  std::ofstream(first) << "old\n";
  platform::daily_log::DailyLogFile file;
  using Result = platform::daily_log::DailyLogFile::Result;
  EXPECT_EQ(file.open(first), Result::Opened);
  EXPECT_EQ(file.open(first), Result::Kept);
  EXPECT_EQ(file.open(dir.path / "b.txt"), Result::Opened);
  EXPECT_EQ(file.path(), dir.path / "b.txt");
  EXPECT_EQ(file.open(dir.path / "missing" / "c.txt"), Result::Failed);
  EXPECT_FALSE(file.isOpen());
  std::ifstream in(first);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "old\n");
}

// A day's log keeps its first lines up to the bound, then one line saying where it stopped, and nothing
// after it: neither later lines nor, after a restart on the same day, lines of the new run.
TEST(DailyLogTest, ADaysLogStopsAtItsBoundKeepingItsStartAndSayingWhere) {
  testsupport::TempDirectory dir("daily-log");
  const auto path = dir.path / "a.txt";
  const unsigned options = platform::trace::options();
  platform::trace::clearOptions(options);  // bare lines, 8 bytes each with the newline
  for (int run = 0; run < 2; ++run) {
    platform::daily_log::DailyLogFile file(100);
    ASSERT_EQ(file.open(path), platform::daily_log::DailyLogFile::Result::Opened);
    for (int i = 0; i < 50; ++i) CTRACE(0, "run{}-{:02}", run, i);
  }
  platform::trace::setOptions(options);

  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 13u);  // 12 lines of 8 bytes fit in 100
  EXPECT_EQ(lines.front(), "run0-00");
  EXPECT_EQ(lines[11], "run0-11");
  EXPECT_NE(lines.back().find("stops here"), std::string::npos);
  EXPECT_NE(lines.back().find("after 96 bytes"), std::string::npos);
}

}  // namespace
