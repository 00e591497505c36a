/*
 * Trace requests are passed on to a TraceSetup that is built by the first call that needs it and
 * then kept. Reload reads the settings once and hands the same object to the reset and then to the
 * init, so both work from one reading.
 */
#include "ui/window/window_trace.h"

namespace ui {

WindowTrace::WindowTrace(platform::ConfigStore& store, std::optional<TraceHost> host)
    : m_store(store), m_host(std::move(host)) {}

TraceSetup* WindowTrace::Setup() {
  if (!m_setup && m_host) m_setup = std::make_unique<TraceSetup>(m_store, *m_host);
  return m_setup.get();
}

bool WindowTrace::InitTrace(const platform::Config& traceParameters) {
  TraceSetup* setup = Setup();
  return setup ? setup->InitTrace(traceParameters) : true;
}

bool WindowTrace::ResetTrace(const platform::Config& traceParameters) {
  TraceSetup* setup = Setup();
  return setup ? setup->ResetTrace(traceParameters) : true;
}

void WindowTrace::DeleteExpiredLogFiles() {
  if (TraceSetup* setup = Setup()) setup->DeleteExpiredLogFiles();
}

void WindowTrace::CloseTraceFile() {
  // Tests m_setup instead of calling Setup(), so closing does not build a set-up when none has
  // been made yet.
  if (m_setup) m_setup->CloseTraceFile();
}

void WindowTrace::Reload() {
  const platform::Config traceParameters(m_store, "TraceParameters");
  ResetTrace(traceParameters);
  InitTrace(traceParameters);
  DeleteExpiredLogFiles();
}

}  // namespace ui
