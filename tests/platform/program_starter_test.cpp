// Starting a program that runs on its own: only an absolute path to an executable file, its arguments as
// they are, in a session of its own, and reaped once it ended.
#include "platform/program_starter.h"

#include "support/temp_directory.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <pthread.h>
#include <unistd.h>
#include <sstream>

namespace platform {
namespace {

TEST(SpawnProgramStarter, StartsAnExecutableWithItsArgumentsInASessionOfItsOwn) {
  testsupport::TempDirectory dir("starter");
  ASSERT_FALSE(dir.path.empty());
  const std::string out = (dir.path / "out").string();
  const std::string done = (dir.path / "done").string();
  // The window thread that starts programs blocks the stop signals, and the terminal holds descriptors that
  // are not closed on exec: the program must get neither.
  sigset_t stopSignals, before;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &stopSignals, &before), 0);
  // High enough that the shell's own pipes never take its number.
  const int opened = ::open("/dev/null", O_RDONLY);
  const int inherited = ::fcntl(opened, F_DUPFD, 50);
  ::close(opened);
  ASSERT_GE(inherited, 50);
  {
    SpawnProgramStarter starter;
    // The shell writes its arguments, whether it leads its own session, its blocked signals and whether it
    // holds the descriptor, then marks its end.
    ASSERT_TRUE(starter.Start({"/bin/sh", "-c",
                               "echo \"$1|$2|$(cut -d' ' -f6 /proc/$$/stat)|$$|$(grep SigBlk /proc/$$/status | cut -f2)|"
                               "$(test -e /proc/$$/fd/$5 && echo open || echo closed)\" > \"$3\"; touch \"$4\"",
                               "sh", "a b", "c;d", out, done, std::to_string(inherited)}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return std::filesystem::exists(done); }));
  }
  ::close(inherited);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  std::ifstream file(out);
  std::string line;
  std::getline(file, line);
  std::istringstream fields(line);
  std::string first, second, session, pid, blocked, descriptor;
  for (std::string* field : {&first, &second, &session, &pid, &blocked, &descriptor}) std::getline(fields, *field, '|');
  EXPECT_EQ(first, "a b");
  EXPECT_EQ(second, "c;d");
  EXPECT_EQ(session, pid) << "the program leads a session of its own";
  EXPECT_EQ(blocked, "0000000000000000") << "the program starts with no signal blocked";
  EXPECT_EQ(descriptor, "closed") << "the program keeps none of the terminal's descriptors";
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
