// The programs of the extra functions: the argument vectors they are started with, on a recording starter.
#include "ui/dialogs/extra_programs.h"

#include "support/recording_starter.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

using Argv = std::vector<std::string>;

using testsupport::RecordingStarter;

TEST(ExtraPrograms, StopArgumentsSplitTheOptionsAndEndWithTheClocksFileName) {
  struct Case {
    const char* clock;
    const char* stop;
    Argv argv;
  };
  const Case cases[] = {
      {"/opt/clock/clk", "/usr/bin/stop /a /b", {"/usr/bin/stop", "/a", "/b", "clk"}},
      {"/opt/clock/clk", "/usr/bin/pkill -x", {"/usr/bin/pkill", "-x", "clk"}},
      {"/opt/clock/clk", "/usr/bin/stop  ", {"/usr/bin/stop", "clk"}},  // no options: the whole text, trimmed
      {"/opt/clock/clk", "", {}},
      {"clk", "/usr/bin/stop", {}},               // a clock path without a directory names no file
      {"/opt/clock/", "/usr/bin/stop", {}},
      {"/opt/clock/clk", " /a", {}},              // options without a program
  };
  for (const Case& c : cases)
    EXPECT_EQ(StopProgramArguments(c.clock, c.stop), c.argv) << c.clock << " | " << c.stop;
}

TEST(ExtraPrograms, ClockAlternatesStartAndStopAndCalibrationNeedsAPath) {
  platform::ConfigStore store;
  RecordingStarter starter;
  ExtraPrograms programs(store, starter);
  programs.StartCalibration();
  programs.ToggleClock();
  EXPECT_TRUE(programs.IsClockRunning()) << "the state turns even when no program is set";
  programs.ToggleClock();
  EXPECT_TRUE(starter.starts.empty());

  store.setString("Parameters", "TouchPanelCalibrate", "/usr/bin/calibrate");
  store.setString("Parameters", "ExternalClockProgram", "/opt/clock/clk");
  store.setString("Parameters", "ExternalKillProgram", "/usr/bin/stop /f");
  programs.StartCalibration();
  programs.ToggleClock();
  programs.ToggleClock();
  EXPECT_EQ(starter.starts, (std::vector<Argv>{{"/usr/bin/calibrate"}, {"/opt/clock/clk"}, {"/usr/bin/stop", "/f", "clk"}}));
  EXPECT_FALSE(programs.IsClockRunning());
}

}  // namespace
}  // namespace ui
