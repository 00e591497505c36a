/*
 * Produces time stamps and turns them into local-time text, and also hands out identifiers. All
 * stamps come from GetTimeStamp, which reads the system clock or a replacement set by
 * SetWallClock; the "current" texts take such a stamp and pass it to the same formatters as stored
 * ones. The replacement is shared by all threads, behind a mutex with an atomic flag in front of
 * it.
 */
#include "foundation/time_stamp.h"

#include "foundation/globals.h"

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <mutex>

namespace foundation {

namespace {

struct LocalTime {
  std::tm tm{};
  std::uint32_t microseconds = 0;
};

// A fraction of a million or more (a record from a faulty peer) carries into the seconds.
LocalTime toLocal(std::uint32_t seconds, std::uint32_t microseconds) {
  LocalTime local;
  // 10 seconds with 2500000 microseconds becomes 12 seconds and 500000. The sum is made in time_t,
  // after the widening cast.
  const std::time_t t = static_cast<std::time_t>(seconds) + microseconds / 1000000;
  local.microseconds = microseconds % 1000000;
  // localtime_r fills the caller's own structure, so threads formatting at once do not share a
  // buffer as with localtime.
  localtime_r(&t, &local.tm);
  return local;
}

std::string clockText(const std::tm& tm) { return fmt::format("{:02}:{:02}:{:02}", tm.tm_hour, tm.tm_min, tm.tm_sec); }

std::string dateText(const std::tm& tm) {
  // tm_mon counts from 0 and tm_year from 1900, so a tm_year of 124 prints as 24.
  return fmt::format("{:02}.{:02}.{:02}", tm.tm_mday, tm.tm_mon + 1, tm.tm_year % 100);
}

TIME_STAMP now() {
  TIME_STAMP stamp;
  GetTimeStamp(&stamp);
  return stamp;
}

// The replaced wall clock: set rarely, read on every time stamp, hence the flag in front of the lock.
std::atomic<bool> g_wallClockReplaced{false};
std::mutex g_wallClockMutex;
std::function<std::int64_t()> g_wallClock;

std::atomic<std::uint32_t> g_buttonIds{0};  // numbered from any thread without a lock
std::uint32_t g_pageIds = 0;
std::uint32_t g_sheetIds = 0;

}  // namespace

void SetWallClock(std::function<std::int64_t()> source) {
  std::lock_guard lock(g_wallClockMutex);
  g_wallClock = std::move(source);
  // Set while the lock is still held, so flag and function change together for anyone who takes
  // the lock.
  g_wallClockReplaced.store(static_cast<bool>(g_wallClock), std::memory_order_release);
}

void GetTimeStamp(TIME_STAMP* out) {
  if (!out) return;
  if (g_wallClockReplaced.load(std::memory_order_acquire)) {
    std::lock_guard lock(g_wallClockMutex);
    // Tested again under the lock, since the source may have been removed after the flag was read;
    // the system clock then answers.
    if (g_wallClock) {
      // Runs with the mutex held, so the source must not call GetTimeStamp or SetWallClock itself.
      const std::int64_t now = g_wallClock();
      out->seconds = static_cast<std::uint32_t>(now / 1000000);
      out->microseconds = static_cast<std::uint32_t>(now % 1000000);
      out->timeStamp = now;
      return;
    }
  }
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  out->seconds = static_cast<std::uint32_t>(ts.tv_sec);
  out->microseconds = static_cast<std::uint32_t>(ts.tv_nsec / 1000);
  // Widened before multiplying, because the product does not fit in 32 bits.
  out->timeStamp = static_cast<std::int64_t>(out->seconds) * 1000000 + out->microseconds;
}

std::int64_t NowMicroseconds() {
  TIME_STAMP now{};
  GetTimeStamp(&now);
  return now.timeStamp;
}

std::string FormatTime(std::uint32_t seconds, std::uint32_t microseconds) {
  const LocalTime local = toLocal(seconds, microseconds);
  // Division truncates: 987654 microseconds gives "987" in test mode and "98" otherwise, so
  // rounding never has to carry into the seconds.
  const std::string fraction = g_bTerminalTestMode.load() ? fmt::format("{:03}", local.microseconds / 1000)
                                                          : fmt::format("{:02}", local.microseconds / 10000);
  return clockText(local.tm) + '.' + fraction + ' ' + dateText(local.tm);
}

std::string FormatTimeOfDay(std::uint32_t seconds, std::uint32_t microseconds) {
  const LocalTime local = toLocal(seconds, microseconds);
  return fmt::format("{}.{:02}", clockText(local.tm), local.microseconds / 10000);
}

std::string FormatDateTime(std::uint32_t seconds, std::uint32_t microseconds) {
  const LocalTime local = toLocal(seconds, microseconds);
  return clockText(local.tm) + ' ' + dateText(local.tm);
}

std::string FormatTimeStamp(const TIME_STAMP& stamp) { return FormatTime(stamp.seconds, stamp.microseconds); }

std::string FormatTimeStampTimeOfDay(const TIME_STAMP& stamp) {
  return FormatTimeOfDay(stamp.seconds, stamp.microseconds);
}

std::string FormatTimeStampDateTime(const TIME_STAMP& stamp) {
  return FormatDateTime(stamp.seconds, stamp.microseconds);
}

std::string GetCurrentTimeString() { return FormatTimeStamp(now()); }

std::string GetCurrentTimeOfDayString() { return FormatTimeStampTimeOfDay(now()); }

std::string GetCurrentDateTimeString() { return FormatTimeStampDateTime(now()); }

// Reads errno at the time of the call, so call it before anything else can overwrite the value.
std::string GetErrorText(int errorId) { return fmt::format("<ID:{} ERR:{}>", errorId, errno); }

// The atomic increment returns the new value in one step, so two threads cannot get the same id.
std::uint32_t NextButtonId() { return ++g_buttonIds; }

// A plain counter, as is the one for sheets, so calls must stay on one thread.
std::uint32_t NextPageId() { return ++g_pageIds; }

std::uint32_t NextSheetId() { return ++g_sheetIds; }

}  // namespace foundation
