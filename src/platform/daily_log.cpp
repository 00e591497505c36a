/*
 * Puts trace output into a text file named for the host address and local day, and finds log files
 * older than a limit. Names and day starts are plain arithmetic on a LocalMoment, so the same
 * moment and offset give the same result. DailyLogFile::open() stacks an ostream on a BoundedLines
 * buffer that owns the ofstream, then hands the ostream to the trace module; close() detaches it
 * before taking the stack down.
 */
#include "platform/daily_log.h"

#include "platform/trace.h"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <system_error>

namespace platform::daily_log {

namespace {

constexpr std::int64_t kDay = 86400;

// Rounds towards minus infinity where plain division rounds towards zero, so moments before 1970
// fall in the right day: floorDiv(-1, 86400) is 0 - 1 = -1, the day before the epoch.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

LocalMoment localNow() {
  const SystemTime now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  return {now, std::chrono::seconds(local.tm_gmtoff)};
}

std::filesystem::path programFile() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

std::filesystem::path logDirectory(std::string_view configured, const std::filesystem::path& program) {
  if (configured.empty()) return program.parent_path();
  // Strips trailing slashes but keeps the last character, so "/var/log//" becomes "/var/log" while
  // "/" stays the root.
  std::string text(configured);
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return std::filesystem::path(text);
}

std::string logFileName(std::string_view hostAddress, const LocalMoment& now) {
  // Shifting by the offset before dividing gives the local date. At 23:30 UTC on 1 January 1970
  // with an offset of 3600, 84600 + 3600 = 88200 seconds falls in day 1, so the name carries
  // 02.01.1970.
  const std::int64_t localSeconds =
      std::chrono::duration_cast<std::chrono::seconds>(now.utc.time_since_epoch()).count() + now.zoneOffset.count();
  const std::chrono::sys_days day{std::chrono::days(floorDiv(localSeconds, kDay))};
  const std::chrono::year_month_day date{day};
  return fmt::format("{}-{:02}.{:02}.{:04}.txt", hostAddress, static_cast<unsigned>(date.day()),
                     static_cast<unsigned>(date.month()), static_cast<int>(date.year()));
}

SystemTime startOfDay(const LocalMoment& now) {
  const std::int64_t localSeconds =
      std::chrono::duration_cast<std::chrono::seconds>(now.utc.time_since_epoch()).count() + now.zoneOffset.count();
  const std::int64_t localMidnight = floorDiv(localSeconds, kDay) * kDay;
  // The midnight found is in shifted local seconds, so the offset is taken off again to get UTC:
  // local midnight 86400 with an offset of 3600 is 82800, or 23:00 UTC the day before.
  return SystemTime(std::chrono::seconds(localMidnight - now.zoneOffset.count()));
}

bool isDottedIpv4(std::string_view text) {
  int parts = 0;
  while (true) {
    const std::size_t dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    // The limit of three digits also keeps value at 999 or less, so it cannot overflow. "0" passes
    // but "01" does not, and a trailing dot fails here because it leaves an empty last part.
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return false;
    int value = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    if (value > 255) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return parts == 4;
}

bool isLogFileName(std::string_view name) {
  const std::size_t dash = name.find('-');
  return dash != std::string_view::npos && isDottedIpv4(name.substr(0, dash));
}

std::vector<std::filesystem::path> expiredLogFiles(const std::filesystem::path& directory, SystemTime limit) {
  std::vector<std::filesystem::path> expired;
  std::error_code error;
  std::filesystem::directory_iterator entries(directory, error);
  if (error) return expired;
  for (const std::filesystem::directory_entry& entry : entries) {
    // The name test comes first, so the file system is asked only about entries that look like
    // logs.
    if (!isLogFileName(entry.path().filename().string())) continue;
    // symlink_status: a link is judged as a link, never by what it points to.
    const std::filesystem::file_status status = std::filesystem::symlink_status(entry.path(), error);
    if (error || !std::filesystem::is_regular_file(status)) continue;
    const auto written = std::filesystem::last_write_time(entry.path(), error);
    if (error) continue;
    // File times use their own clock and must be converted before the comparison. A file written
    // exactly at the limit is kept.
    if (std::chrono::file_clock::to_sys(written) < limit) expired.push_back(entry.path());
  }
  // Directory iteration has no defined order, so sorting makes the result repeatable.
  std::sort(expired.begin(), expired.end());
  return expired;
}

// Passes whole lines to the file while they fit within the bound; the first line that does not is
// replaced by the line saying where the log stopped, and every later line is dropped.
class DailyLogFile::BoundedLines final : public std::streambuf {
public:
  // A file already at its bound starts out stopped, so reopening it adds neither lines nor another
  // notice.
  BoundedLines(std::ofstream file, std::uintmax_t written, std::uintmax_t maxBytes)
      : m_file(std::move(file)), m_written(written), m_maxBytes(maxBytes), m_stopped(written >= maxBytes) {}

protected:
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    m_pending.append(text, static_cast<std::size_t>(count));
    passWholeLines();
    // The full count is reported even for held or dropped text; a smaller one would set the
    // ostream's badbit and block later output.
    return count;
  }
  // No put area is set up, so characters written singly arrive here one by one. An eof argument
  // carries no character and just reports success.
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    m_pending.push_back(traits_type::to_char_type(c));
    passWholeLines();
    return c;
  }
  int sync() override { return m_file.flush() ? 0 : -1; }

private:
  void passWholeLines() {
    std::size_t start = 0;
    for (std::size_t end = m_pending.find('\n'); end != std::string::npos; end = m_pending.find('\n', start)) {
      passLine(std::string_view(m_pending).substr(start, end + 1 - start));
      start = end + 1;
    }
    // Erased once after the loop, because the views passed to passLine() point into this string.
    // From "a\nb\nc" two lines are passed on and "c" waits for its newline.
    m_pending.erase(0, start);
  }
  void passLine(std::string_view line) {
    if (m_stopped) return;
    // A line that fills the file exactly still fits: with a bound of 100, 90 + 10 is written and
    // 91 + 10 stops the log. After that even a shorter line is dropped. The notice is not counted,
    // so it may carry the file past the bound.
    if (m_written + line.size() <= m_maxBytes) {
      m_file << line;
      m_written += line.size();
      return;
    }
    m_stopped = true;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    m_file << fmt::format("The log of this day stops here at {:02}:{:02}:{:02}, after {} bytes: it holds at most {} bytes a "
                          "day, and the later lines of the day are not written\n",
                          local.tm_hour, local.tm_min, local.tm_sec, m_written, m_maxBytes);
  }

  std::ofstream m_file;
  std::uintmax_t m_written;
  std::uintmax_t m_maxBytes;
  bool m_stopped;
  std::string m_pending;  // the part of a line written so far
};

DailyLogFile::DailyLogFile(std::uintmax_t maxBytes) : m_maxBytes(maxBytes) {}

DailyLogFile::~DailyLogFile() { close(); }

DailyLogFile::Result DailyLogFile::open(const std::filesystem::path& path) {
  if (m_stream && path == m_path) return Result::Kept;
  // The old file is let go before the new one is tried. If opening then fails, no stream or path
  // is left, so a later call with the same path tries again.
  close();
  std::ofstream file(path, std::ios::out | std::ios::app);
  if (!file) return Result::Failed;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  // An unreadable size counts as 0, so the bound then covers only what is written from here on.
  m_lines = std::make_unique<BoundedLines>(std::move(file), error ? 0 : size, m_maxBytes);
  m_stream = std::make_unique<std::ostream>(m_lines.get());
  m_path = path;
  trace::setStream(m_stream.get());
  return Result::Opened;
}

void DailyLogFile::close() {
  // The trace output must let go of the stream before it is destroyed, and the stream must go
  // before the buffer it points to. The check leaves the trace output alone when nothing is open
  // here.
  if (m_stream) trace::setStream(nullptr);
  m_stream.reset();
  m_lines.reset();
  m_path.clear();
}

}  // namespace platform::daily_log
