// engine/link_entries.cpp - The engine's request and event handlers that are not built yet. Each says
// in the trace that the request it was given is not handled, and does nothing else.
#include "engine/link_thread.h"

#include "foundation/globals.h"
#include "platform/trace.h"

namespace engine {

void CLinkThread::NotHandled(std::string_view entry, int level) {
  CTRACE(level, "CLinkThread::{}: request not handled", entry);
}

// Group, hunting and call-back calls.
void CLinkThread::AutoHunting_Begin(const foundation::USER_REQUEST_MSG&) { NotHandled("AutoHunting_Begin"); }
void CLinkThread::AutoHunting_Cancel(const foundation::USER_REQUEST_MSG&) { NotHandled("AutoHunting_Cancel"); }
void CLinkThread::AutoHunting_Next() { NotHandled("AutoHunting_Next"); }

// Entry points of later parts that the release and clearing of calls reach.
bool CLinkThread::AutoHunting_IsCurrentMember(const std::string&) {
  NotHandled("AutoHunting_IsCurrentMember", 5);
  return false;
}

// Timer expiries, on the link thread.
void CLinkThread::OnStartRadiostationFreqRequest(CMyTimer&) { NotHandled("OnStartRadiostationFreqRequest"); }

}  // namespace engine
