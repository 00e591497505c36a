// engine/forwarding.cpp - Call forwarding of this terminal: set from a call button while the forwarding key
// is pending, cancelled by the cancel key or the remote settings, announced to the other terminals, and the
// reports of calls the endpoint forwarded.
#include "engine/link_thread.h"

#include "engine/end_reasons.h"
#include "engine/journal.h"
#include "foundation/channel_address.h"
#include "foundation/host_address.h"
#include "foundation/message_codes.h"
#include "foundation/msg_time.h"
#include "foundation/radio_channel_groups.h"
#include "foundation/record_text.h"
#include "platform/trace.h"

namespace engine {
namespace {

/// The button key of a request built for a number that has no call button.
constexpr const char* kDialerKey = "telephone dialer";

}  // namespace

bool CLinkThread::Forwarding_Enable(const std::string& target) {
  std::string user, host;
  if (foundation::SplitAddress(target, user, host) || foundation::IsLocalGgsControl(target) ||
      foundation::RadioChannelGroups::IsLocalRadioControlAddress(target)) {
    PostInfoString(m_DialogQueue, 210, foundation::GetCurrentTimeString());
    return false;
  }
  if (!m_Notify.IsForwardingAllowed(target)) {
    PostInfoString(m_DialogQueue, 197, foundation::GetCurrentTimeString());
    return false;
  }
  if (!m_EndPoint) {
    CTRACE(2, "Forwarding_Enable: no endpoint to forward calls to {}", target);
    return false;
  }
  PostToNotify(foundation::NOTIFY_STATE_6, static_cast<std::uint32_t>(target.size() + 1), target.c_str());
  m_EndPoint->EnableForwarding(target);
  return true;
}

bool CLinkThread::Forwarding_Disable() {
  PostToNotify(foundation::NOTIFY_STATE_7);
  if (m_EndPoint) m_EndPoint->DisableForwarding();
  return true;
}

void CLinkThread::Forwarding_SetFromButton(const foundation::USER_REQUEST_MSG& request) {
  // The pressed button only named the target: it is released on the display.
  Connection_NotifyReleased({}, &request, kEngineReport, 1, 0);
  const std::string number(foundation::fieldText(request.property.address));
  const std::string gateway(foundation::fieldText(request.property.gateway));
  const std::string target = gateway.empty() ? ConvertNumber2Ip(number) : number + "@" + gateway;
  if (!Forwarding_Enable(target)) {
    m_ToneSignals.SignalError();
    return;
  }
  m_Config.setInteger("RunTime", "LocalForwardingEnable", 1);
  m_Config.setString("RunTime", "LocalForwardingNumber", number);
  m_Config.setBoolean("EndPointParameters", "RemoteForwardingEnable", false);
}

void CLinkThread::Forwarding_Cancel() {
  Forwarding_Disable();
  m_Config.setInteger("RunTime", "LocalForwardingEnable", 0);
  m_Config.setString("RunTime", "LocalForwardingNumber", "");
  m_Config.setBoolean("EndPointParameters", "RemoteForwardingEnable", false);
}

void CLinkThread::Connection_ReportForwarded(const foundation::FORWARD_CALL_PROPERTY_MSG& record) {
  const std::string remote(foundation::fieldText(record.szRemoteAddress));
  const std::string destination(foundation::fieldText(record.szForwardParty));
  PostInfoString(m_DialogQueue, 187, foundation::GetCurrentTimeString(), ConvertIp2Number(remote),
                 ConvertIp2Name(destination));
}

void CLinkThread::Connection_FollowForwarding(const foundation::FORWARD_CALL_PROPERTY_MSG& record) {
  const std::string destination(foundation::fieldText(record.szForwardParty));
  PostInfoString(m_DialogQueue, 189, foundation::GetCurrentTimeString(), ConvertIp2Name(destination));
  // A call forwarded back to this terminal would call itself.
  if (foundation::IsHostAddress(destination)) {
    PostInfoString(m_DialogQueue, 197, foundation::GetCurrentTimeString());
    return;
  }

  foundation::USER_REQUEST_MSG request{};
  foundation::GetTimeStamp(&request.stamp);
  const std::uint32_t button = m_MainDialog.Button_FindByAddress(destination);
  if (button == 0 || !m_MainDialog.Button_GetProperty(button, request.property))
    FillDialedProperty(request.property, destination, kDialerKey);

  ConnectionBeginOptions options;
  options.originatingText = std::string(foundation::fieldText(record.szOrigin));
  if (Connection_Begin(request, options) == 0)
    PostInfoString(m_DialogQueue, 190, foundation::GetCurrentTimeString(), destination);
}

void CLinkThread::SyncRemoteForwarding() {
  const std::optional<RemoteForwarding> change = m_Housekeeping.TakeRemoteForwardingChange();
  if (!change) return;
  if (change->enable != 0) {
    const std::string address = ConvertNumber2Ip(change->number);
    const std::string current = m_EndPoint ? m_EndPoint->GetForwardingAddress() : std::string();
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

}  // namespace engine
