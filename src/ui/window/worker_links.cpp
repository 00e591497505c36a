/*
 * Calls between the worker threads go through an atomic pointer that is null until the other
 * thread is set. Each method copies the pointer once, so the null test and the call use the same
 * value even if the setter runs in between. The copy does not keep the thread alive, so its owner
 * must not destroy it while a call may be running. Without a notify thread the answers are those
 * that hold nothing up: not busy, forwarding allowed, station free, no users.
 */
#include "ui/window/worker_links.h"

#include "engine/link_thread.h"
#include "notify/notify_thread.h"

namespace ui {

bool NotifyLink::IsBusy() {
  notify::CNotifyThread* thread = m_thread;
  return thread != nullptr && thread->IsBusy();
}

bool NotifyLink::IsHostBusy(const std::string& address) {
  notify::CNotifyThread* thread = m_thread;
  return thread != nullptr && thread->IsHostBusy(address);
}

// With no notify thread to object, forwarding is allowed. The test is therefore `== nullptr ||`,
// the reverse of the one in IsBusy; swapping them would refuse every target.
bool NotifyLink::IsForwardingAllowed(const std::string& target) {
  notify::CNotifyThread* thread = m_thread;
  return thread == nullptr || thread->IsForwardingAllowed(target);
}

bool NotifyLink::IsRadioReceiverIdle(const std::string& station) {
  notify::CNotifyThread* thread = m_thread;
  return thread == nullptr || thread->IsRadioReceiverIdle(station);
}

bool NotifyLink::IsRadiostationFree(const std::string& station, std::uint8_t priority) {
  notify::CNotifyThread* thread = m_thread;
  return thread == nullptr || thread->IsRadiostationFree(station, priority);
}

bool NotifyLink::IsRadiostationUsedByOtherHost(const std::string& station) {
  notify::CNotifyThread* thread = m_thread;
  return thread != nullptr && thread->IsRadiostationUsedByOtherHost(station);
}

std::vector<std::uint32_t> NotifyLink::GetRadiostationUsers(const std::string& station) {
  notify::CNotifyThread* thread = m_thread;
  return thread != nullptr ? thread->GetRadiostationUsers(station) : std::vector<std::uint32_t>{};
}

// Gives 1 only when the notify thread reports true; 0 covers both its false answer and a missing
// thread.
int NotifyLink::UpdateHostState(const std::string& host) {
  notify::CNotifyThread* thread = m_thread;
  return thread != nullptr && thread->UpdateHostState(host) ? 1 : 0;
}

void NotifyLink::HostNameMap_Add(std::uint32_t host, const std::string& name) {
  if (notify::CNotifyThread* thread = m_thread) thread->HostNameMap().Add(host, name);
}

std::vector<std::string> NotifyLink::HostNameMap_RemoveHost(std::uint32_t host) {
  notify::CNotifyThread* thread = m_thread;
  return thread != nullptr ? thread->HostNameMap().RemoveHost(host) : std::vector<std::string>{};
}

void NotifyLink::HostNameMap_Remove(std::uint32_t host, const std::string& name) {
  if (notify::CNotifyThread* thread = m_thread) thread->HostNameMap().Remove(host, name);
}

// Read from the store, so it works without a link thread. A missing entry gives 0, and a negative
// one is raised to 0 before the cast, which would otherwise turn -5 into 4294967291.
std::uint32_t LinkStateQueries::GetUpTime() {
  return static_cast<std::uint32_t>(std::max(0, m_store.getInteger("RunTime", "TerminalUpTime", 0)));
}

int LinkStateQueries::GetRadiostationState(const std::string& station) {
  engine::CLinkThread* thread = m_thread;
  return thread != nullptr ? thread->GetRadiostationState(station) : engine::CRadiostationState::kNoEntry;
}

int LinkStateQueries::GetRadiostationFlags(const std::string& station) {
  engine::CLinkThread* thread = m_thread;
  return thread != nullptr ? thread->GetRadiostationFlags(station) : 0;
}

}  // namespace ui
