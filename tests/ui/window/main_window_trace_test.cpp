// The main window sets tracing up from the settings at its start and moves to the next day's log file on
// the day-change record.
#include "window_fixture.h"

#include "foundation/message_codes.h"
#include "platform/trace.h"
#include "support/temp_directory.h"

#include <fstream>
#include <sstream>

namespace ui::testing {
namespace {

using namespace std::chrono_literals;

class MainWindowTraceTest : public WindowFixture {
protected:
  // The window goes first because its clock reads a member of this class, and members here are
  // destroyed before those of the base. Level and options belong to the process, so they are put
  // back for later tests; all options are cleared before the two wanted ones are set.
  ~MainWindowTraceTest() override {
    window.reset();
    platform::trace::setLevel(1);
    platform::trace::clearOptions(~0u);
    platform::trace::setOptions(platform::trace::DateAndTime | platform::trace::Timestamp);
  }
  // A file that does not exist gives an empty text, so a search in it fails the test.
  std::string readLog(const char* date) const {
    std::ifstream in(logs.path / ("192.0.2.7-" + std::string(date) + ".txt"));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  testsupport::TempDirectory logs{"window-trace"};
  // Noon, so that 24 hours more land in the middle of the next day.
  platform::daily_log::LocalMoment now{std::chrono::sys_days(std::chrono::year(2026) / 12 / 16) + 12h, 0s};
};

TEST_F(MainWindowTraceTest, StartUpOpensTodaysLogAndTheDayChangeTheNextOne) {
  store.setString("TraceParameters", "TraceFile", logs.path.string());
  store.setBoolean("TraceParameters", "TraceEnable", true);
  store.setInteger("TraceParameters", "TraceLevel", 3);
  const auto expired = logs.path / "192.0.2.7-01.11.2026.txt";
  std::ofstream(expired) << "old\n";
  // The file's age is set as well as the old date in its name: 40 days before the test's present.
  std::filesystem::last_write_time(expired, std::chrono::file_clock::from_sys(now.utc - 40 * 24h));

  MainWindowEnvironment env = environment();
  env.trace = TraceHost{};
  // Reads the member at each call, so changing it later moves the window's date.
  env.trace->wallClock = [this] { return now; };
  env.trace->hostAddress = [] { return std::string("192.0.2.7"); };
  makeWindow(std::move(env));
  ASSERT_TRUE(window->OnInitDialog());
  EXPECT_EQ(platform::trace::level(), 3);
  EXPECT_NE(readLog("16.12.2026").find("Version 2.1.27"), std::string::npos);

  // The time moves before the record is handled, since the new file name takes its date from it:
  // 16.12.2026 becomes 17.12.2026.
  now.utc += 24h;
  window->DialogQueue().Post(foundation::TRACE_REINIT, 0, nullptr);
  window->ProcessQueuedMessages();
  EXPECT_EQ(window->Tracing().Setup()->LogFilePath(), logs.path / "192.0.2.7-17.12.2026.txt");
  EXPECT_NE(readLog("17.12.2026").find("Version 2.1.27"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(expired));
  EXPECT_EQ(platform::trace::level(), 3);
}

}  // namespace
}  // namespace ui::testing
