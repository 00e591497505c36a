/*
 * Checks which trace lines are written at a given level and how the options build their prefix, by
 * sending the output to a string stream.
 */
#include "platform/trace.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

class TraceTest : public ::testing::Test {
protected:
  void SetUp() override {
    platform::trace::setStream(&out);
    // Without any prefix option a line is just its text, which lets LevelFilters compare the whole
    // output.
    platform::trace::clearOptions(~0u);
  }
  void TearDown() override {
    // The trace settings outlive the fixture, so the stream is detached before `out` is destroyed.
    platform::trace::setStream(nullptr);
    platform::trace::setLevel(1);
    platform::trace::setOptions(platform::trace::DateAndTime | platform::trace::Timestamp);
  }
  std::ostringstream out;
};

// Lines above the level are dropped; level 0 lines are written at any level.
TEST_F(TraceTest, LevelFilters) {
  platform::trace::setLevel(2);
  CTRACE(0, "banner");
  CTRACE(2, "error {}", 7);
  CTRACE(3, "warning");
  platform::trace::setLevel(-1);
  CTRACE(0, "still");
  EXPECT_EQ(out.str(), "banner\nerror 7\nstill\n");
}

TEST_F(TraceTest, PrefixesFollowOptions) {
  platform::trace::setLevel(5);
  platform::trace::setThreadName("LinkThread");
  platform::trace::setOptions(platform::trace::TraceLevel | platform::trace::Thread | platform::trace::FileAndLine);
  CTRACE(4, "hello");
  const std::string line = out.str();
  // rfind with position 0 matches only at the start of the line.
  EXPECT_EQ(line.rfind("4\tLinkThread", 0), 0u) << line;
  EXPECT_NE(line.find("trace_test.cpp("), std::string::npos) << line;
  EXPECT_NE(line.find("\thello\n"), std::string::npos) << line;
}

}  // namespace
