#include "platform/daily_log.h"

#include "platform/trace.h"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <system_error>

namespace platform::daily_log {

namespace {

constexpr std::int64_t kDay = 86400;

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
  std::string text(configured);
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return std::filesystem::path(text);
}

std::string logFileName(std::string_view hostAddress, const LocalMoment& now) {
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
  return SystemTime(std::chrono::seconds(localMidnight - now.zoneOffset.count()));
}

bool isDottedIpv4(std::string_view text) {
  int parts = 0;
  while (true) {
    const std::size_t dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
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
    if (!isLogFileName(entry.path().filename().string())) continue;
    // symlink_status: a link is judged as a link, never by what it points to.
    const std::filesystem::file_status status = std::filesystem::symlink_status(entry.path(), error);
    if (error || !std::filesystem::is_regular_file(status)) continue;
    const auto written = std::filesystem::last_write_time(entry.path(), error);
    if (error) continue;
    if (std::chrono::file_clock::to_sys(written) < limit) expired.push_back(entry.path());
  }
  std::sort(expired.begin(), expired.end());
  return expired;
}

DailyLogFile::Result DailyLogFile::open(const std::filesystem::path& path) {
  if (m_file && path == m_path) return Result::Kept;
  close();
  auto file = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::app);
  if (!*file) return Result::Failed;
  m_file = std::move(file);
  m_path = path;
  trace::setStream(m_file.get());
  return Result::Opened;
}

void DailyLogFile::close() {
  if (m_file) trace::setStream(nullptr);
  m_file.reset();
  m_path.clear();
}

}  // namespace platform::daily_log
