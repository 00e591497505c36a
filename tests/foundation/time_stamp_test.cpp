/*
 * Checks the text forms of a time stamp, the reading of the clock, the error text and the
 * identifier counters. The text tests share a fixture that fixes the time zone, since the formats
 * show local time, and that resets g_bTerminalTestMode, which switches the fraction from two
 * digits to three. The remaining tests need neither.
 */
#include "foundation/time_stamp.h"

#include "foundation/globals.h"
#include "foundation/msg_time.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace foundation {
namespace {

// 14:05:09.375 on 3 November 2009 in a zone three hours east of UTC.
constexpr std::uint32_t kSeconds = 1257246309;
// Has a third decimal, so the two forms of the fraction differ: .37 and .375.
constexpr std::uint32_t kMicros = 375000;

class TimeTextTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Copied into a string because setenv may invalidate the text getenv returned. An empty
    // optional means TZ was not set, and TearDown then removes it instead of setting it to an
    // empty text.
    if (const char* tz = std::getenv("TZ")) m_oldTz = tz;
    // POSIX counts the offset westwards, so -3 means three hours east of UTC.
    setenv("TZ", "MSK-3", 1);
    tzset();
  }
  void TearDown() override {
    g_bTerminalTestMode = 0;
    if (m_oldTz) setenv("TZ", m_oldTz->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

private:
  std::optional<std::string> m_oldTz;
};

TEST_F(TimeTextTest, FormatsEachShape) {
  EXPECT_EQ(FormatTime(kSeconds, kMicros), "14:05:09.37 03.11.09");
  EXPECT_EQ(FormatTimeOfDay(kSeconds, kMicros), "14:05:09.37");
  EXPECT_EQ(FormatDateTime(kSeconds, kMicros), "14:05:09 03.11.09");
  g_bTerminalTestMode = 1;
  EXPECT_EQ(FormatTime(kSeconds, kMicros), "14:05:09.375 03.11.09");
  EXPECT_EQ(FormatTimeStamp(TIME_STAMP{kSeconds, kMicros, 0}), "14:05:09.375 03.11.09");
}

TEST_F(TimeTextTest, FractionIsTruncatedNotRounded) {
  // Rounding would give 1.00 and change the second as well.
  EXPECT_EQ(FormatTimeOfDay(kSeconds, 999999), "14:05:09.99");
  g_bTerminalTestMode = 1;
  // 9999 microseconds are 9 whole milliseconds, padded to .009.
  EXPECT_EQ(FormatTime(kSeconds, 9999), "14:05:09.009 03.11.09");
}

TEST_F(TimeTextTest, MsgTimeFormatsTheClosingStamp) {
  USER_REQUEST_MSG request{};
  request.stamp = TIME_STAMP{kSeconds, kMicros, 0};
  EXPECT_EQ(GetMsgTime(request), "14:05:09.37 03.11.09");
  CONNECTION_CLEARED_SHORT_MSG cleared{};
  cleared.stamp = TIME_STAMP{kSeconds, 0, 0};
  EXPECT_EQ(GetMsgTime(cleared), "14:05:09.00 03.11.09");
}

TEST_F(TimeTextTest, ZeroStampIsTheEpochInLocalTime) {
  EXPECT_EQ(FormatTimeStamp(TIME_STAMP{}), "03:00:00.00 01.01.70");
}

TEST_F(TimeTextTest, OversizedFractionCarriesIntoSeconds) {
  // 2500000 microseconds are 2 seconds and 500000 over, so 09 becomes 11 and the fraction .50.
  EXPECT_EQ(FormatTimeOfDay(kSeconds, 2500000), "14:05:11.50");
}

TEST(TimeStamp, FieldsComeFromOneReading) {
  TIME_STAMP a{};
  TIME_STAMP b{};
  GetTimeStamp(&a);
  GetTimeStamp(&b);
  for (const TIME_STAMP& s : {a, b}) {
    EXPECT_LT(s.microseconds, 1000000u);
    // Holds only if the three fields come from one clock reading. The product needs 64 bits:
    // 1257246309 seconds times 1000000 does not fit in 32.
    EXPECT_EQ(s.timeStamp, std::int64_t{s.seconds} * 1000000 + s.microseconds);
  }
  EXPECT_LE(a.timeStamp, b.timeStamp);
  GetTimeStamp(nullptr);
}

TEST(ErrorText, UnknownIdShowsIdAndLastError) {
  errno = 2;
  EXPECT_EQ(GetErrorText(4711), "<ID:4711 ERR:2>");
}

// The counters last as long as the process, so this passes only if nothing has drawn an identifier
// before it.
TEST(IdentifierCounters, StartAtOneAndRunIndependently) {
  EXPECT_EQ(NextPageId(), 1u);
  EXPECT_EQ(NextPageId(), 2u);
  EXPECT_EQ(NextButtonId(), 1u);
  EXPECT_EQ(NextSheetId(), 1u);
  EXPECT_EQ(NextPageId(), 3u);
}

}  // namespace
}  // namespace foundation
