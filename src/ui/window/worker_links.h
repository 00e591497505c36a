// ui/window/worker_links.h - How the main window's workers reach each other: the link thread asks the
// notify thread through NotifyLink, the notify thread asks the link thread through LinkStateQueries.
//
// The link thread is created before the notify thread (which needs it), so NotifyLink is handed the notify
// thread once it exists; both are resumed only after that.
#pragma once

#include "engine/ports/notify_port.h"
#include "notify/link_queries.h"
#include "platform/config_store.h"

#include <atomic>

namespace engine {
class CLinkThread;
}

namespace notify {
class CNotifyThread;
}

namespace ui {

class NotifyLink final : public engine::NotifyPort {
public:
  explicit NotifyLink(foundation::Queue& notifyQueue) : m_queue(notifyQueue) {}

  /// User-interface thread, before the link thread runs.
  void SetThread(notify::CNotifyThread* thread) { m_thread = thread; }

  foundation::Queue& NotifyQueue() override { return m_queue; }
  bool IsBusy() override;
  bool IsHostBusy(const std::string& address) override;
  bool IsForwardingAllowed(const std::string& target) override;
  bool IsRadioReceiverIdle(const std::string& station) override;
  bool IsRadiostationFree(const std::string& station, std::uint8_t priority) override;
  bool IsRadiostationUsedByOtherHost(const std::string& station) override;
  std::vector<std::uint32_t> GetRadiostationUsers(const std::string& station) override;
  int UpdateHostState(const std::string& host) override;
  void HostNameMap_Add(std::uint32_t host, const std::string& name) override;
  std::vector<std::string> HostNameMap_RemoveHost(std::uint32_t host) override;
  void HostNameMap_Remove(std::uint32_t host, const std::string& name) override;

private:
  foundation::Queue& m_queue;
  std::atomic<notify::CNotifyThread*> m_thread{nullptr};
};

/// The notify thread's questions to the link thread. The up time is the one the link thread's
/// housekeeping counts and writes to "RunTime"; a station's state and flags come from the link thread's
/// station table, which any thread may read. Without a link thread every station answers "no state"
/// (7, no flags).
class LinkStateQueries final : public notify::LinkQueries {
public:
  explicit LinkStateQueries(platform::ConfigStore& store) : m_store(store) {}

  /// User-interface thread: after the link thread is created and before it is destroyed.
  void SetLinkThread(engine::CLinkThread* thread) { m_thread = thread; }

  std::uint32_t GetUpTime() override;
  int GetRadiostationState(const std::string& station) override;
  int GetRadiostationFlags(const std::string& station) override;

private:
  platform::ConfigStore& m_store;
  std::atomic<engine::CLinkThread*> m_thread{nullptr};
};

}  // namespace ui
