// ui/window/window_trace.h - WindowTrace, the main window's tracing from "TraceParameters" into one log file
// a day: the start-up, the day change and the web service's trace page set it up through here. Without a
// trace host every call does nothing and reports success.
#pragma once

#include "platform/config_store.h"
#include "ui/window/trace_setup.h"

#include <memory>
#include <optional>

namespace ui {

class WindowTrace {
public:
  WindowTrace(platform::ConfigStore& store, std::optional<TraceHost> host);

  bool InitTrace(const platform::Config& traceParameters);
  bool ResetTrace(const platform::Config& traceParameters);
  void DeleteExpiredLogFiles();
  void CloseTraceFile();
  /// The day changed: the settings are applied afresh, the new day's file opened and old files deleted.
  void Reload();
  /// The trace set-up, made on first use; null without a trace host.
  TraceSetup* Setup();

private:
  platform::ConfigStore& m_store;
  std::optional<TraceHost> m_host;
  std::unique_ptr<TraceSetup> m_setup;
};

}  // namespace ui
