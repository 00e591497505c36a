// The main window's tracing: the start-up, the day change and the web service's trace page set it up
// through the window; the work is TraceSetup's.
#include "ui/window/main_window.h"

namespace ui {

TraceSetup* CCorvaneDlg::Trace() {
  if (!m_trace && m_env.trace) m_trace = std::make_unique<TraceSetup>(m_env.store, *m_env.trace);
  return m_trace.get();
}

bool CCorvaneDlg::InitTrace(const platform::Config& traceParameters) {
  TraceSetup* trace = Trace();
  return trace ? trace->InitTrace(traceParameters) : true;
}

bool CCorvaneDlg::ResetTrace(const platform::Config& traceParameters) {
  TraceSetup* trace = Trace();
  return trace ? trace->ResetTrace(traceParameters) : true;
}

void CCorvaneDlg::DeleteExpiredLogFiles() {
  if (TraceSetup* trace = Trace()) trace->DeleteExpiredLogFiles();
}

void CCorvaneDlg::CloseTraceFile() {
  if (m_trace) m_trace->CloseTraceFile();
}

void CCorvaneDlg::Trace_Reload() {
  const platform::Config traceParameters(m_env.store, "TraceParameters");
  ResetTrace(traceParameters);
  InitTrace(traceParameters);
  DeleteExpiredLogFiles();
}

}  // namespace ui
