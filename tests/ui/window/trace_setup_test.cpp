#include "ui/window/trace_setup.h"

#include "platform/trace.h"
#include "support/temp_directory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace std::chrono_literals;
namespace daily_log = platform::daily_log;
namespace trace = platform::trace;

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int count(const std::string& text, std::string_view part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class TraceSetupTest : public ::testing::Test {
protected:
  TraceSetupTest() {
    store.setString("TraceParameters", "TraceFile", dir.path.string() + "/");
    store.setString("Parameters", "TerminalDescription", "Desk 4");
    host.wallClock = [this] { return now; };
    host.hostAddress = [] { return std::string("192.0.2.7"); };
    host.programFile = "/nonexistent/corvane";
  }
  ~TraceSetupTest() override {
    trace::setStream(nullptr);
    trace::setLevel(1);
    trace::clearOptions(~0u);
    trace::setOptions(trace::DateAndTime | trace::Timestamp);
  }
  std::filesystem::path logOf(const char* date) const { return dir.path / ("192.0.2.7-" + std::string(date) + ".txt"); }
  /// A file of the log directory last written `age` before the start of the current day.
  std::filesystem::path writeAged(const std::string& name, std::chrono::hours age) {
    const auto path = dir.path / name;
    std::ofstream(path) << "x\n";
    const auto when = daily_log::startOfDay(now) - age;
    std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(when));
    return path;
  }

  testsupport::TempDirectory dir{"trace-setup"};
  platform::ConfigStore store;
  platform::Config traceParameters{store, "TraceParameters"};
  // 2026-12-16 10:00 local at UTC+3.
  daily_log::LocalMoment now{std::chrono::sys_days(std::chrono::year(2026) / 12 / 16) + 7h, 3h};
  ui::TraceHost host;
};

// Two starts on one day share one file and one banner; the day change opens the next day's file, which
// has its own banner, and a restart on that day appends to it.
TEST_F(TraceSetupTest, OneFileAndOneBannerADay) {
  traceParameters.setBoolean("TraceEnable", true);
  traceParameters.setInteger("TraceLevel", 3);
  {
    ui::TraceSetup setup(store, host);
    ASSERT_TRUE(setup.InitTrace(traceParameters));
    CTRACE(3, "first start");
    ASSERT_TRUE(setup.InitTrace(traceParameters));
    EXPECT_EQ(setup.LogFilePath(), logOf("16.12.2026"));
  }
  {
    ui::TraceSetup setup(store, host);
    ASSERT_TRUE(setup.InitTrace(traceParameters));
    ASSERT_TRUE(setup.InitTrace(traceParameters));
    CTRACE(3, "second start");
    CTRACE(4, "too detailed");
    now.utc += 24h;
    setup.ResetTrace(traceParameters);
    ASSERT_TRUE(setup.InitTrace(traceParameters));
    CTRACE(3, "next day");
  }
  const std::string first = readFile(logOf("16.12.2026"));
  EXPECT_EQ(count(first, std::string(81, '+')), 2) << first;
  EXPECT_EQ(count(first, "Терминал диспетчерской связи(192.0.2.7  Desk 4) Version 2.1.27 by Corvane on Unix "), 2)
      << first;
  EXPECT_NE(first.find("first start"), std::string::npos);
  EXPECT_NE(first.find("second start"), std::string::npos);
  EXPECT_EQ(first.find("too detailed"), std::string::npos);
  EXPECT_EQ(first.find("next day"), std::string::npos);
  const std::string second = readFile(logOf("17.12.2026"));
  EXPECT_EQ(count(second, std::string(81, '+')), 1) << second;
  EXPECT_NE(second.find("next day"), std::string::npos);
}

// Tracing off still writes the banner of a new file, at level 0 with date and time; the options follow
// the keys and a reset clears them all.
TEST_F(TraceSetupTest, LevelsAndOptionsFollowTheSettings) {
  ui::TraceSetup setup(store, host);
  trace::setOptions(trace::Thread | trace::Blocks);
  ASSERT_TRUE(setup.InitTrace(traceParameters));
  EXPECT_EQ(trace::level(), 0);
  EXPECT_EQ(trace::options(), unsigned{trace::Blocks | trace::DateAndTime | trace::Timestamp});
  EXPECT_EQ(count(readFile(logOf("16.12.2026")), "Version 2.1.27"), 1);

  traceParameters.setBoolean("TraceEnable", true);
  traceParameters.setInteger("TraceLevel", 5);
  traceParameters.setBoolean("TraceThreads", true);
  traceParameters.setBoolean("TraceFileAndLine", true);
  ASSERT_TRUE(setup.InitTrace(traceParameters));
  EXPECT_EQ(trace::level(), 5);
  EXPECT_EQ(trace::options(), unsigned{trace::DateAndTime | trace::Timestamp | trace::Thread | trace::FileAndLine});

  EXPECT_TRUE(setup.ResetTrace(traceParameters));
  EXPECT_EQ(trace::options(), 0u);
  EXPECT_TRUE(setup.LogFilePath().empty());
}

TEST_F(TraceSetupTest, ALogDirectoryThatCannotBeOpenedLeavesNoFileAndTheNextCallTriesAgain) {
  ui::TraceSetup setup(store, host);
  ASSERT_TRUE(setup.InitTrace(traceParameters));
  store.setString("TraceParameters", "TraceFile", (dir.path / "later").string());
  EXPECT_FALSE(setup.InitTrace(traceParameters));
  EXPECT_TRUE(setup.LogFilePath().empty());
  std::filesystem::create_directory(dir.path / "later");
  EXPECT_TRUE(setup.InitTrace(traceParameters));
  EXPECT_EQ(setup.LogFilePath(), dir.path / "later" / "192.0.2.7-16.12.2026.txt");
}

// Files of any host older than 31 days before today began go; younger ones, other names, links and
// directories stay, also when the link points to an expired file.
TEST_F(TraceSetupTest, ExpiredLogFilesAreDeletedAndNothingElse) {
  testsupport::TempDirectory elsewhere("trace-target");
  const auto oldTarget = elsewhere.path / "target.txt";
  std::ofstream(oldTarget) << "keep\n";
  std::filesystem::last_write_time(oldTarget, std::chrono::file_clock::from_sys(daily_log::startOfDay(now) - 40 * 24h));

  const auto old = writeAged("192.0.2.7-14.11.2026.txt", 32 * 24h);
  const auto otherHost = writeAged("198.51.100.9-14.11.2026.txt", 32 * 24h);
  const auto justOver = writeAged("192.0.2.7-15.11.2026.txt", 31 * 24h + 1h);
  const auto young = writeAged("192.0.2.7-16.11.2026.txt", 30 * 24h);
  const auto foreign = writeAged("notes-14.11.2026.txt", 40 * 24h);
  const auto badAddress = writeAged("192.0.2.300-14.11.2026.txt", 40 * 24h);
  const auto noDash = writeAged("192.0.2.7.txt", 40 * 24h);
  const auto link = dir.path / "192.0.2.7-01.11.2026.txt";
  std::filesystem::create_symlink(oldTarget, link);
  std::filesystem::create_directory(dir.path / "192.0.2.7-dir");

  ui::TraceSetup setup(store, host);
  setup.DeleteExpiredLogFiles();

  for (const auto& gone : {old, otherHost, justOver}) EXPECT_FALSE(std::filesystem::exists(gone)) << gone;
  for (const auto& kept : {young, foreign, badAddress, noDash, oldTarget, dir.path / "192.0.2.7-dir"})
    EXPECT_TRUE(std::filesystem::exists(kept)) << kept;
  EXPECT_TRUE(std::filesystem::is_symlink(link));

  // A day later the 30-day-old file is 31 days old but not older than the limit; two days later it goes.
  now.utc += 24h;
  setup.DeleteExpiredLogFiles();
  EXPECT_TRUE(std::filesystem::exists(young));
  now.utc += 24h;
  setup.DeleteExpiredLogFiles();
  EXPECT_FALSE(std::filesystem::exists(young));
}

}  // namespace
