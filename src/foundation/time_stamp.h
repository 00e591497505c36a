// foundation/time_stamp.h - The time stamp carried by inter-thread records, and the local-time texts
// that lists, logs and pages show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace foundation {

/// The moment a record was made. Most inter-thread records end with it; the producer fills it just
/// before posting.
struct TIME_STAMP {
  std::uint32_t seconds;       // whole seconds since 1970-01-01 00:00 UTC
  std::uint32_t microseconds;  // fraction of the second, 0..999999
  std::int64_t timeStamp;      // the same moment in microseconds since 1970-01-01 00:00 UTC
};
static_assert(sizeof(TIME_STAMP) == 16);
static_assert(offsetof(TIME_STAMP, seconds) == 0);
static_assert(offsetof(TIME_STAMP, microseconds) == 4);
static_assert(offsetof(TIME_STAMP, timeStamp) == 8);

/// Fills all three fields from one reading of the wall clock; a null pointer is ignored. Any thread.
void GetTimeStamp(TIME_STAMP* out);
/// The current moment in microseconds since 1970-01-01 00:00 UTC (GetTimeStamp's timeStamp). Any thread.
std::int64_t NowMicroseconds();
/// Replaces the system's wall clock behind GetTimeStamp (and so every time stamp and time text) with
/// `source`, microseconds since 1970; an empty function goes back to the system clock. For tests that
/// move time by hand. Any thread.
void SetWallClock(std::function<std::int64_t()> source);

/// Local time "hh:mm:ss.uu dd.MM.yy" (hundredths, truncated), or "hh:mm:ss.uuu dd.MM.yy" (milliseconds)
/// while g_bTerminalTestMode is set.
std::string FormatTime(std::uint32_t seconds, std::uint32_t microseconds);
/// Local time "hh:mm:ss.uu".
std::string FormatTimeOfDay(std::uint32_t seconds, std::uint32_t microseconds);
/// Local time "hh:mm:ss dd.MM.yy".
std::string FormatDateTime(std::uint32_t seconds, std::uint32_t microseconds);

std::string FormatTimeStamp(const TIME_STAMP& stamp);
std::string FormatTimeStampTimeOfDay(const TIME_STAMP& stamp);
std::string FormatTimeStampDateTime(const TIME_STAMP& stamp);

/// The current moment through GetTimeStamp, formatted as FormatTime, FormatTimeOfDay, FormatDateTime.
std::string GetCurrentTimeString();
std::string GetCurrentTimeOfDayString();
std::string GetCurrentDateTimeString();

/// The program carries no message texts of its own, so every id reads as "<ID:id ERR:errno>" with the
/// calling thread's last error code.
std::string GetErrorText(int errorId);

/// Identifier counters for call buttons, pages and page-panel sheets: each returns its next value, the
/// first being 1. Not persisted; user-interface thread only.
std::uint32_t NextButtonId();
std::uint32_t NextPageId();
std::uint32_t NextSheetId();

}  // namespace foundation
