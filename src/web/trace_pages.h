// web/trace_pages.h - The fields of the trace parameters page and of the loudspeaker gateway route page.
//
// The web service set-up creates each page, calls its builder here, lays the page out and publishes it.
// Both pages use the general fields, so their values are stored under the fields' names in the page's
// own section.
#pragma once

#include <functional>

namespace platform {
class Config;
}

namespace web {

class CMyConfigPage;

/// What building the trace page does to tracing itself, supplied by the main window.
struct TraceSettingsActions {
  /// Removes the log files whose retention has run out.
  std::function<void()> deleteExpiredLogFiles;
  /// Applies the settings of the given configuration and opens today's log file; false when it cannot.
  std::function<bool(platform::Config&)> initTrace;
};

/// Adds the log file path and the enable switch, and the level and option fields only while tracing is
/// enabled; then prunes the log files and applies the settings. Returns what applying them returns.
bool BuildTraceParametersPage(platform::Config& traceConfig, CMyConfigPage& page, const TraceSettingsActions& actions);

/// Adds the editable list of gateway IP addresses, stored as "<section> Array Size" and "<section> N" in
/// the configuration's section. Always true.
bool BuildGgsGatewayRoutePage(platform::Config& gatewayConfig, CMyConfigPage& page);

}  // namespace web
