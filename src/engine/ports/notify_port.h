// engine/ports/notify_port.h - What the engine uses of the notify thread (CNotifyThread): its queries,
// called from the link thread under the notify thread's own lock, and its queue.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace foundation {
class Queue;
}

namespace engine {

class NotifyPort {
public:
  virtual ~NotifyPort() = default;

  /// The notify thread's input queue (codes 0x84xx).
  virtual foundation::Queue& NotifyQueue() = 0;

  virtual bool IsBusy() = 0;
  virtual bool IsHostBusy(const std::string& address) = 0;
  virtual bool IsForwardingAllowed(const std::string& target) = 0;
  virtual bool IsRadioReceiverIdle(const std::string& station) = 0;
  virtual bool IsRadiostationFree(const std::string& station, std::uint8_t priority) = 0;
  virtual bool IsRadiostationUsedByOtherHost(const std::string& station) = 0;
  /// IPv4 addresses (network byte order, as stored) of the terminals using the station.
  virtual std::vector<std::uint32_t> GetRadiostationUsers(const std::string& station) = 0;
  /// Re-announces the host's state to the link queue; runs on the caller's thread.
  virtual int UpdateHostState(const std::string& host) = 0;

  // The per-host name lists.
  virtual void HostNameMap_Add(std::uint32_t host, const std::string& name) = 0;
  virtual std::vector<std::string> HostNameMap_RemoveHost(std::uint32_t host) = 0;
  virtual void HostNameMap_Remove(std::uint32_t host, const std::string& name) = 0;
};

}  // namespace engine
