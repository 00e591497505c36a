/*
 * Turns the trace settings into the level and options of the process-wide trace module and keeps
 * its output in a dated log file. InitTrace applies the settings first and opens the file
 * afterwards, so the banner of a new file is already written under them. The log directory is
 * worked out anew on each use, for opening as well as for pruning, so a changed setting takes
 * effect at the next call.
 */
#include "ui/window/trace_setup.h"

#include "foundation/host_address.h"
#include "platform/trace.h"

#include <sys/utsname.h>

#include <chrono>
#include <string>
#include <system_error>

namespace ui {

namespace {

namespace trace = platform::trace;
namespace daily_log = platform::daily_log;

constexpr std::chrono::hours kRetention{31 * 24};
constexpr unsigned kAllOptions = trace::Blocks | trace::DateAndTime | trace::Timestamp | trace::Thread |
                                 trace::ThreadAddress | trace::TraceLevel | trace::FileAndLine;

void setOption(unsigned option, bool on) {
  if (on)
    trace::setOptions(option);
  else
    trace::clearOptions(option);
}

}  // namespace

TraceSetup::TraceSetup(platform::ConfigStore& store, TraceHost host) : m_store(store), m_host(std::move(host)) {
  if (m_host.programFile.empty()) m_host.programFile = daily_log::programFile();
}

std::string TraceSetup::hostAddress() const {
  std::string address = m_host.hostAddress ? m_host.hostAddress() : foundation::GetHostAddressString();
  return address.empty() ? std::string("0.0.0.0") : address;
}

std::filesystem::path TraceSetup::LogDirectory() const {
  return daily_log::logDirectory(m_store.getString("TraceParameters", "TraceFile"), m_host.programFile);
}

bool TraceSetup::InitTrace(const platform::Config& traceParameters) {
  if (traceParameters.getBoolean("TraceEnable", false)) {
    trace::setLevel(traceParameters.getInteger("TraceLevel", 1));
    setOption(trace::Blocks, traceParameters.getBoolean("TraceBlocks", false));
    trace::setOptions(trace::DateAndTime | trace::Timestamp);
    setOption(trace::Thread, traceParameters.getBoolean("TraceThreads", false));
    setOption(trace::ThreadAddress, traceParameters.getBoolean("TraceThreadAddresss", false));
    setOption(trace::TraceLevel, traceParameters.getBoolean("TraceLevelDisplay", false));
    setOption(trace::FileAndLine, traceParameters.getBoolean("TraceFileAndLine", false));
  } else {
    // Blocks keeps its state.
    trace::setLevel(0);
    trace::clearOptions(trace::Thread | trace::ThreadAddress | trace::TraceLevel | trace::FileAndLine);
    trace::setOptions(trace::DateAndTime | trace::Timestamp);
  }

  // The file is opened even with tracing switched off. One address serves both the file name and
  // the banner, so the two agree.
  const std::string address = hostAddress();
  const std::filesystem::path path = LogDirectory() / daily_log::logFileName(address, m_host.wallClock());
  switch (m_file.open(path)) {
    // A file that stays open gets no second banner; only Opened leaves the switch and reaches
    // writeBanner.
    case daily_log::DailyLogFile::Result::Kept:
      return true;
    case daily_log::DailyLogFile::Result::Failed:
      return false;
    case daily_log::DailyLogFile::Result::Opened:
      break;
  }
  writeBanner(address);
  return true;
}

void TraceSetup::writeBanner(const std::string& address) const {
  utsname system{};
  // When uname fails the structure is zeroed again, so the banner prints empty system fields
  // rather than partly filled ones.
  if (uname(&system) != 0) system = utsname{};
  CTRACE(0, "{}", std::string(81, '+'));
  CTRACE(0, "{}({}  {}) Version {} by {} on Unix {} ({}-{})", m_host.productName, address,
         m_store.getString("Parameters", "TerminalDescription"), m_host.version, m_host.manufacturer, system.sysname,
         system.release, system.machine);
}

bool TraceSetup::ResetTrace(const platform::Config& traceParameters) {
  trace::setLevel(traceParameters.getInteger("TraceLevel", 1));
  trace::clearOptions(kAllOptions);
  trace::setStream(nullptr);
  m_file.close();
  return true;
}

void TraceSetup::CloseTraceFile() { m_file.close(); }

void TraceSetup::DeleteExpiredLogFiles() {
  // Counting from midnight makes the limit the same all day: on 31 July at any hour it is 30 June,
  // 00:00.
  const daily_log::SystemTime limit = daily_log::startOfDay(m_host.wallClock()) - kRetention;
  for (const std::filesystem::path& file : daily_log::expiredLogFiles(LogDirectory(), limit)) {
    const std::string name = file.string();
    CTRACE(0, "Превышено время хранения лог-файла: {}", name);
    std::error_code error;
    // The error_code overload reports a failure instead of throwing, so the loop goes on to the
    // next file. It also returns false without an error when the file is already gone; the message
    // then ends at the name.
    if (std::filesystem::remove(file, error))
      CTRACE(0, "Удален лог-файл: {}", name);
    else
      CTRACE(0, "Ошибка удаления лог-файла: {}{}", name, error ? ": " + error.message() : std::string());
  }
}

}  // namespace ui
