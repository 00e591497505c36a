// engine/forwarding.h - CForwarding, call forwarding of this terminal: set from a call button while the
// forwarding key is pending, cancelled by the cancel key or the remote settings, announced to the other
// terminals, and the reports of calls the endpoint forwarded. Following a forwarded call places a new call,
// so that stays with the engine's call road (Connection_FollowForwarding).
//
// Threads: link thread only.
#pragma once

#include "engine/housekeeping.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace foundation {
class Queue;
struct FORWARD_CALL_PROPERTY_MSG;
struct USER_REQUEST_MSG;
}  // namespace foundation
namespace platform {
class ConfigStore;
}

namespace engine {

class CToneSignals;
class EndPointPort;
class NotifyPort;

class CForwarding {
public:
  /// Reports the button of a request released, for the engine's own reason, to the main window and the
  /// notify thread.
  using ReleaseButton = std::function<void(const foundation::USER_REQUEST_MSG& request)>;

  /// Keeps the forwarding settings in `config`; posts the journal to `dialogQueue` and the announcements
  /// to `notify`. `endPoint` is the owner's slot of the endpoint, read at every use as the owner makes and
  /// drops it.
  CForwarding(platform::ConfigStore& config, foundation::Queue& dialogQueue, NotifyPort& notify,
              const std::unique_ptr<EndPointPort>& endPoint, CToneSignals& toneSignals, ReleaseButton releaseButton);
  CForwarding(const CForwarding&) = delete;
  CForwarding& operator=(const CForwarding&) = delete;

  void Forwarding_Cancel();
  /// Forwards to the button's number, while the forwarding key is pending.
  void Forwarding_SetFromButton(const foundation::USER_REQUEST_MSG& request);
  /// Announces and sets forwarding to `target`. False for a target behind a gateway or on a local control
  /// channel, or one the other terminals do not allow (each with its journal text), and without an endpoint.
  bool Forwarding_Enable(const std::string& target);
  /// Announces the end of forwarding and ends it. Always true.
  bool Forwarding_Disable();
  void Connection_ReportForwarded(const foundation::FORWARD_CALL_PROPERTY_MSG& record);
  /// Applies a change of the remote forwarding setting (see CHousekeeping::TakeRemoteForwardingChange);
  /// none: nothing changed.
  void SyncRemoteForwarding(const std::optional<RemoteForwarding>& change);

private:
  platform::ConfigStore& m_Config;
  foundation::Queue& m_DialogQueue;
  NotifyPort& m_Notify;
  const std::unique_ptr<EndPointPort>& m_EndPoint;
  CToneSignals& m_ToneSignals;
  ReleaseButton m_ReleaseButton;
};

}  // namespace engine
