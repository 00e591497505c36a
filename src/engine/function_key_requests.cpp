// engine/function_key_requests.cpp - Requests routed to the established-call handling: the main window's
// answer of an offered call, listening and mix-listening calls, and the clearing of the calls of a
// detached USB device.
#include "engine/end_reasons.h"
#include "engine/link_thread.h"

#include "foundation/message_codes.h"
#include "foundation/number_plan.h"
#include "foundation/radio_channel_groups.h"
#include "platform/trace.h"

namespace engine {
namespace {

using foundation::fieldText;
using foundation::RadioChannelGroups;

}  // namespace

void CLinkThread::Connection_AnswerRequest(const foundation::BUTTON_ATTACH_MSG& record) {
  const std::string address(fieldText(record.szAddress));
  std::string token;
  if (!m_CallSets.Incoming().FindAddress(address, token)) {
    CTRACE(3, "LinkThread: the call of {} is no longer offered; nothing to answer", address);
    return;
  }
  const bool radioChannel =
      RadioChannelGroups::IsLocalGroup1Address(address) || RadioChannelGroups::IsLocalGroup2Address(address);
  if (!radioChannel && record.request.property.simplex == 0) EstablishedCall_FirstHold();
  if (m_EndPoint) m_EndPoint->AnswerCall(token, &record.request);
}

int CLinkThread::Connection_BeginMixListening(const foundation::USER_REQUEST_MSG& request) {
  ConnectionBeginOptions options;
  options.mixListening = true;
  return Connection_Begin(request, options);
}

int CLinkThread::Connection_BeginListening(const foundation::USER_REQUEST_MSG& request) {
  const std::string number(fieldText(request.property.address));
  const std::string_view gateway = fieldText(request.property.gateway);
  const std::string address = gateway.empty() ? foundation::NumberPlan::ConvertNumber2Ip(number) : number + "@" + std::string(gateway);

  std::string token;
  const bool listening = m_CallSets.OutgoingListening().FindAddress(address, token);
  if (listening && m_CallSets.Established().FindAddress(address, token)) {
    m_ToneSignals.SignalError();
  } else if (listening) {
    // A second press ends the listening call.
    return m_EndPoint && m_EndPoint->ClearCall(token, kEndedByLocalUser) ? 1 : 0;
  }
  if (m_CallSets.HasAddress(CallSet::IncomingListening, address)) {
    // The other side listens to this terminal: it cannot be listened to in turn.
    Connection_NotifyReleased(address, &request, kEndedBySecurityDenial, 1, 0);
    return 0;
  }
  ConnectionBeginOptions options;
  options.listening = true;
  return Connection_Begin(request, options);
}

void CLinkThread::Connection_DeviceDetached(const foundation::ADDRESS_MSG& record) {
  const std::string device(fieldText(record.szAddress));
  if (device.empty()) {
    // Every address contains the empty text: an unnamed device must not take every call with it.
    CTRACE(1, "LinkThread: detach of a device without a name ignored");
    return;
  }
  for (const CallSet set :
       {CallSet::Established, CallSet::Held, CallSet::RemoteHold, CallSet::Incoming, CallSet::Outgoing}) {
    foundation::CCallTokenQueue& calls = m_CallSets.CallsOf(set);
    std::string token;
    while (calls.FindContaining(device, token)) {
      CTRACE(2, "LinkThread: device {} detached; its call {} is cleared", device, token);
      if (m_EndPoint) m_EndPoint->ClearCall(token, kEndedByLocalUser);
      calls.DeleteAsToken(token);
    }
  }
}

}  // namespace engine
