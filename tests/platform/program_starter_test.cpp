// Starting a program that runs on its own: only an absolute path to an executable file, its arguments as
// they are, in a session of its own, and reaped once it ended.
#include "platform/program_starter.h"

#include "support/temp_directory.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace platform {
namespace {

TEST(SpawnProgramStarter, StartsAnExecutableWithItsArgumentsInASessionOfItsOwn) {
  testsupport::TempDirectory dir("starter");
  ASSERT_FALSE(dir.path.empty());
  const std::string out = (dir.path / "out").string();
  const std::string done = (dir.path / "done").string();
  {
    SpawnProgramStarter starter;
    // The shell writes its arguments and whether it leads its own session, then marks its end.
    ASSERT_TRUE(starter.Start({"/bin/sh", "-c", "echo \"$1|$2|$(cut -d' ' -f6 /proc/$$/stat)|$$\" > \"$3\"; touch \"$4\"",
                               "sh", "a b", "c;d", out, done}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return std::filesystem::exists(done); }));
  }
  std::ifstream file(out);
  std::string line;
  std::getline(file, line);
  std::istringstream fields(line);
  std::string first, second, session, pid;
  std::getline(fields, first, '|');
  std::getline(fields, second, '|');
  std::getline(fields, session, '|');
  std::getline(fields, pid, '|');
  EXPECT_EQ(first, "a b");
  EXPECT_EQ(second, "c;d");
  EXPECT_EQ(session, pid) << "the program leads a session of its own";
}

TEST(SpawnProgramStarter, RefusesWhatIsNotAnAbsolutePathToAnExecutableFile) {
  testsupport::TempDirectory dir("starter");
  const std::string plain = (dir.path / "plain").string();
  std::ofstream(plain) << "#!/bin/sh\n";
  SpawnProgramStarter starter;
  for (const std::string& path : {std::string("sh"), std::string(""), std::string("/nonexistent/clock"),
                                  dir.path.string(), plain})
    EXPECT_FALSE(starter.Start({path})) << path;
  EXPECT_FALSE(starter.Start({}));
}

}  // namespace
}  // namespace platform
