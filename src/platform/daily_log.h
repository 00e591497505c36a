// platform/daily_log.h - One trace log file a day: its name and directory, the file the trace output goes
// to, and the old files of a log directory that have outlived their retention.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::daily_log {

using SystemTime = std::chrono::system_clock::time_point;

/// A wall-clock moment and the local zone's offset from UTC at that moment.
struct LocalMoment {
  SystemTime utc;
  std::chrono::seconds zoneOffset{0};
};

/// Gives the current moment; tests give a manual one.
using WallClock = std::function<LocalMoment()>;
/// The system clock with the zone offset of the process's time zone.
LocalMoment localNow();

/// The full path of the running program file; empty when it cannot be read.
std::filesystem::path programFile();

/// The log directory: `configured` taken as a directory whether or not it ends with "/", or, when it is
/// empty, the directory of `program`.
std::filesystem::path logDirectory(std::string_view configured, const std::filesystem::path& program);

/// "<address>-dd.MM.yyyy.txt" for the local date of `now`.
std::string logFileName(std::string_view hostAddress, const LocalMoment& now);

/// The moment the local day of `now` began.
SystemTime startOfDay(const LocalMoment& now);

/// Four decimal numbers 0-255 separated by dots, without blanks, signs or leading zeros.
bool isDottedIpv4(std::string_view text);

/// A name with a "-" whose part before the first "-" is a dotted IPv4 address: the log files of this host
/// and of others that share the directory.
bool isLogFileName(std::string_view name);

/// The regular files of `directory` with log file names last modified before `limit`, by name. Links,
/// sub-directories and other names are never listed. An unreadable directory lists nothing.
std::vector<std::filesystem::path> expiredLogFiles(const std::filesystem::path& directory, SystemTime limit);

/// The bytes one day's log file may hold. Lines that would pass it are dropped, after one line that
/// says where the log stopped, so that a flood of lines keeps the start of the day and cannot fill the disk.
inline constexpr std::uintmax_t kMaxDailyLogBytes = 256ull * 1024 * 1024;

/// The log file the trace output goes to. Not thread-safe: one owner thread.
class DailyLogFile {
public:
  enum class Result { Kept, Opened, Failed };

  explicit DailyLogFile(std::uintmax_t maxBytes = kMaxDailyLogBytes);
  DailyLogFile(const DailyLogFile&) = delete;
  DailyLogFile& operator=(const DailyLogFile&) = delete;
  ~DailyLogFile();

  /// Keeps the open file when it has `path`; otherwise detaches the trace output from it and closes it,
  /// then opens `path` for appending (created when missing) and makes it the trace output. What the file
  /// already holds counts towards its bound.
  Result open(const std::filesystem::path& path);
  /// Detaches the trace output from the open file and closes it; nothing when none is open.
  void close();

  bool isOpen() const { return m_stream != nullptr; }
  const std::filesystem::path& path() const { return m_path; }

private:
  class BoundedLines;

  std::uintmax_t m_maxBytes;
  std::unique_ptr<BoundedLines> m_lines;
  std::unique_ptr<std::ostream> m_stream;
  std::filesystem::path m_path;
};

}  // namespace platform::daily_log
