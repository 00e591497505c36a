// engine/forwarding.cpp - Call forwarding of this terminal: set from a call button while the forwarding key
// is pending, cancelled by the cancel key or the remote settings, announced to the other terminals, and the
// reports of calls the endpoint forwarded; and the engine's following of a forwarded call.
#include "engine/forwarding.h"

#include "engine/dialed_property.h"
#include "engine/journal.h"
#include "engine/link_thread.h"
#include "engine/ports/endpoint_port.h"
#include "engine/ports/notify_port.h"
#include "engine/tone_signals.h"
#include "foundation/channel_address.h"
#include "foundation/host_address.h"
#include "foundation/message_codes.h"
#include "foundation/msg_time.h"
#include "foundation/number_plan.h"
#include "foundation/queue.h"
#include "foundation/radio_channel_groups.h"
#include "foundation/record_text.h"
#include "platform/config_store.h"
#include "platform/trace.h"

#include <utility>

namespace engine {
namespace {

/// The button key of a request built for a number that has no call button.
constexpr const char* kDialerKey = "telephone dialer";

}  // namespace

CForwarding::CForwarding(platform::ConfigStore& config, foundation::Queue& dialogQueue, NotifyPort& notify,
                         const std::unique_ptr<EndPointPort>& endPoint, CToneSignals& toneSignals,
                         ReleaseButton releaseButton)
    : m_Config(config),
      m_DialogQueue(dialogQueue),
      m_Notify(notify),
      m_EndPoint(endPoint),
      m_ToneSignals(toneSignals),
      m_ReleaseButton(std::move(releaseButton)) {}

// The checks run before anything is posted or set, so a refused target changes neither the other
// terminals' view nor the endpoint. The configuration is not written here: each caller stores or
// clears its own settings according to the result.
bool CForwarding::Forwarding_Enable(const std::string& target) {
  std::string user, host;
  // SplitAddress needs user and host as outputs, but only its result counts here.
  if (foundation::SplitAddress(target, user, host) || foundation::IsLocalGgsControl(target) ||
      foundation::RadioChannelGroups::IsLocalRadioControlAddress(target)) {
    PostInfoString(m_DialogQueue, 210, foundation::GetCurrentTimeString());
    return false;
  }
  if (!m_Notify.IsForwardingAllowed(target)) {
    PostInfoString(m_DialogQueue, 197, foundation::GetCurrentTimeString());
    return false;
  }
  // Tested before the announcement, so the others never hear of a forwarding that no endpoint
  // carries out. This refusal leaves a trace line but no journal text.
  if (!m_EndPoint) {
    CTRACE(2, "Forwarding_Enable: no endpoint to forward calls to {}", target);
    return false;
  }
  // The length includes the terminating zero: a target of 12 characters is posted as 13 bytes.
  m_Notify.NotifyQueue().Post(foundation::NOTIFY_STATE_6, static_cast<std::uint32_t>(target.size() + 1),
                              target.c_str());
  m_EndPoint->EnableForwarding(target);
  return true;
}

// Unlike enabling, this works without an endpoint: the end is still announced, and the callers go
// on to clear their settings.
bool CForwarding::Forwarding_Disable() {
  m_Notify.NotifyQueue().Post(foundation::NOTIFY_STATE_7);
  if (m_EndPoint) m_EndPoint->DisableForwarding();
  return true;
}

void CForwarding::Forwarding_SetFromButton(const foundation::USER_REQUEST_MSG& request) {
  // The pressed button only named the target: it is released on the display.
  m_ReleaseButton(request);
  // A number without a gateway is converted to an address; with one, "205" and "gw1" become
  // "205@gw1", the form that Forwarding_Enable checks for and refuses.
  const std::string number(foundation::fieldText(request.property.address));
  const std::string gateway(foundation::fieldText(request.property.gateway));
  const std::string target =
      gateway.empty() ? foundation::NumberPlan::ConvertNumber2Ip(number) : number + "@" + gateway;
  // After a refusal the stored settings stay as they were, and the error tone comes on top of the
  // journal text.
  if (!Forwarding_Enable(target)) {
    m_ToneSignals.SignalError();
    return;
  }
  // The number is stored as the button gives it, not the converted target. A local setting
  // replaces a remote one, so the remote flag is cleared with it.
  m_Config.setInteger("RunTime", "LocalForwardingEnable", 1);
  m_Config.setString("RunTime", "LocalForwardingNumber", number);
  m_Config.setBoolean("EndPointParameters", "RemoteForwardingEnable", false);
}

void CForwarding::Forwarding_Cancel() {
  Forwarding_Disable();
  m_Config.setInteger("RunTime", "LocalForwardingEnable", 0);
  m_Config.setString("RunTime", "LocalForwardingNumber", "");
  m_Config.setBoolean("EndPointParameters", "RemoteForwardingEnable", false);
}

// Only writes the journal line, with the remote side as a number and the destination as a name; no
// call or setting changes.
void CForwarding::Connection_ReportForwarded(const foundation::FORWARD_CALL_PROPERTY_MSG& record) {
  const std::string remote(foundation::fieldText(record.szRemoteAddress));
  const std::string destination(foundation::fieldText(record.szForwardParty));
  PostInfoString(m_DialogQueue, 187, foundation::GetCurrentTimeString(),
                 foundation::NumberPlan::ConvertIp2Number(remote), foundation::NumberPlan::ConvertIp2Name(destination));
}

void CForwarding::SyncRemoteForwarding(const std::optional<RemoteForwarding>& change) {
  if (!change) return;
  if (change->enable != 0) {
    const std::string address = foundation::NumberPlan::ConvertNumber2Ip(change->number);
    // Without an endpoint this is empty, so a usable address passes the comparison below and is
    // then refused by Forwarding_Enable.
    const std::string current = m_EndPoint ? m_EndPoint->GetForwardingAddress() : std::string();
    // Forwarding_Enable stands last because it has effects: an empty number or the address already
    // in force must not be announced again. On success the remote setting takes over and the local
    // one is cleared.
    if (!address.empty() && address != current && Forwarding_Enable(address)) {
      m_Config.setInteger("RunTime", "LocalForwardingEnable", 0);
      m_Config.setString("RunTime", "LocalForwardingNumber", "");
    } else {
      m_Config.setBoolean("EndPointParameters", "RemoteForwardingEnable", false);
    }
  } else if (Forwarding_Disable()) {
    m_Config.setInteger("RunTime", "LocalForwardingEnable", 0);
    m_Config.setString("RunTime", "LocalForwardingNumber", "");
  }
}

void CLinkThread::Connection_FollowForwarding(const foundation::FORWARD_CALL_PROPERTY_MSG& record) {
  const std::string destination(foundation::fieldText(record.szForwardParty));
  PostInfoString(m_Ports.dialogQueue, 189, foundation::GetCurrentTimeString(), ConvertIp2Name(destination));
  // A call forwarded back to this terminal would call itself.
  if (foundation::IsHostAddress(destination)) {
    PostInfoString(m_Ports.dialogQueue, 197, foundation::GetCurrentTimeString());
    return;
  }

  foundation::USER_REQUEST_MSG request{};
  foundation::GetTimeStamp(&request.stamp);
  // Zero means no button has this address. A button's own property is preferred; otherwise, or if
  // it cannot be read, the request is filled from the bare address under the dialer key.
  const std::uint32_t button = m_Ports.mainWindow.Button_FindByAddress(destination);
  if (button == 0 || !m_Ports.mainWindow.Button_GetProperty(button, request.property))
    FillDialedProperty(request.property, destination, kDialerKey, m_EndPoint.get());

  ConnectionBeginOptions options;
  options.originatingText = std::string(foundation::fieldText(record.szOrigin));
  // Zero means no call was begun; the journal then names the raw destination.
  if (Connection_Begin(request, options) == 0)
    PostInfoString(m_Ports.dialogQueue, 190, foundation::GetCurrentTimeString(), destination);
}

}  // namespace engine
