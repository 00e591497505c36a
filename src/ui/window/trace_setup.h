// ui/window/trace_setup.h - Applies the trace settings of "TraceParameters", keeps the trace output in
// one log file a day and deletes the log files older than 31 days. Builds without Qt.
//
// User-interface thread only; the trace module itself lets every thread go on writing while the output
// moves from one day's file to the next.
#pragma once

#include "foundation/product_info.h"
#include "platform/config_store.h"
#include "platform/daily_log.h"

#include <filesystem>
#include <functional>
#include <string>

namespace ui {

/// What the trace set-up reads of the host and the program; tests pin each.
struct TraceHost {
  platform::daily_log::WallClock wallClock = platform::daily_log::localNow;
  /// This host's dotted IPv4 address; empty: the terminal's own (0.0.0.0 while it has none).
  std::function<std::string()> hostAddress;
  /// The program file, whose directory holds the log files when "TraceFile" is empty; empty: the
  /// running program's.
  std::filesystem::path programFile;
  /// The service information the banner of each log file shows.
  std::string productName = foundation::kProductName;
  std::string version = foundation::ProductVersion();
  std::string manufacturer = foundation::kManufacturerName;
};

class TraceSetup {
public:
  /// `store` holds "TraceFile" of "TraceParameters" and the terminal description of "Parameters".
  explicit TraceSetup(platform::ConfigStore& store, TraceHost host = {});

  /// Applies the level and options of `traceParameters` and opens today's log file, or keeps it when it
  /// is open already; a newly opened file begins with a line of "+" and the banner. False when the file
  /// cannot be opened.
  bool InitTrace(const platform::Config& traceParameters);
  /// Sets the configured level, clears every option, detaches the trace output and closes the log file.
  /// Always true.
  bool ResetTrace(const platform::Config& traceParameters);
  /// Deletes the log files of the log directory last modified more than 31 days before today began.
  void DeleteExpiredLogFiles();
  /// Detaches the trace output from the open log file and closes it; nothing when none is open.
  void CloseTraceFile();

  /// The open log file; empty when none is open.
  const std::filesystem::path& LogFilePath() const { return m_file.path(); }
  /// The directory of the log files, as the settings name it now.
  std::filesystem::path LogDirectory() const;

private:
  std::string hostAddress() const;
  void writeBanner(const std::string& address) const;

  platform::ConfigStore& m_store;
  TraceHost m_host;
  platform::daily_log::DailyLogFile m_file;
};

}  // namespace ui
