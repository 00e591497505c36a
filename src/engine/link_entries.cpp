// engine/link_entries.cpp - The engine's request and event handlers that are not built yet. Each says
// in the trace that the request it was given is not handled, and does nothing else.
#include "engine/link_thread.h"

#include "foundation/globals.h"
#include "platform/trace.h"

namespace engine {

void CLinkThread::NotHandled(std::string_view entry, int level) {
  CTRACE(level, "CLinkThread::{}: request not handled", entry);
}

// Entry points of later parts that the release and clearing of calls reach.

// Timer expiries, on the link thread.
void CLinkThread::OnStartRadiostationFreqRequest(CMyTimer&) { NotHandled("OnStartRadiostationFreqRequest"); }

}  // namespace engine
