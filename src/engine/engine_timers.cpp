// engine/engine_timers.cpp - Reverse mute, a held call joined with an established one by the call layer, the
// refresh of a line or host state after a release, the delayed offer of a transferred call and the
// gatekeeper request. Timer expiries reach these handlers on the link thread.
#include "engine/link_thread.h"

#include "engine/call_state_codes.h"

#include "foundation/channel_address.h"
#include "foundation/message_codes.h"
#include "foundation/record_text.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"

namespace engine {

void CLinkThread::Connection_TokenPair(const foundation::TOKEN_PAIR_MSG& record) {
  const std::string own(foundation::fieldText(record.szToken));
  const std::string other(foundation::fieldText(record.szPairedToken));
  std::string held, established;
  if (!m_CallSets.Held().Find(own, held) || !m_CallSets.Established().Find(other, established)) return;
  RetrieveCall(own);
  Connection_NotifyReleased(established, nullptr, 0, 0, 0);
  Connection_NotifyReleased(held, nullptr, 0, 0, 0);
  for (foundation::CCallTokenQueue* calls : {&m_CallSets.Established(), &m_CallSets.Held()}) {
    calls->DeleteAsToken(own);
    calls->DeleteAsToken(other);
  }
  m_Ports.notify.UpdateHostState(established);
  if (m_CallSets.Established().IsEmpty()) {
    PostToWindow(NO_ACTIVE_CALLS);
    PostToNotify(foundation::TERMINAL_FREE);
  }
  m_ExternalLines.ExternalLine_AnnounceBusy(established);
  m_ExternalLines.ExternalLine_AnnounceBusy(held);
}

void CLinkThread::OnRefreshBusyState(CMyTimer& timer) {
  CTRACE(5, "Enter - OnRefreshBusyState");
  const std::string& address = timer.GetName();
  int channel = 0;
  std::string device;
  if (foundation::ParseLocalChannelAddress(address, channel, device)) {
    foundation::INTERFACE_CHANNEL_MSG busy{};
    busy.event = 1;
    busy.channel = static_cast<std::uint32_t>(channel);
    foundation::copyText(busy.szDevice, device);
    foundation::GetTimeStamp(&busy.stamp);
    PostToWindow(foundation::INTERFACE_EXTERNAL_CHANNEL_BUSY, sizeof busy, &busy);
  } else {
    PostToNotify(foundation::NOTIFY_UPDATE_HOST_STATE, static_cast<std::uint32_t>(address.size() + 1), address.c_str());
  }
  CTRACE(5, "Exit - OnRefreshBusyState");
}

void CLinkThread::OnTransferTimeout(CTransferTimeoutTimer& timer) {
  CTRACE(5, "Enter - OnTransferTimeout");
  // A transferred call cleared during the wait is not offered: nothing would end its ring-in.
  const std::string token(foundation::fieldText(timer.record().szToken));
  if (!m_EndPoint || !m_EndPoint->HasConnection(token)) {
    CTRACE(3, "OnTransferTimeout: the transferred call {} ended while it waited; it is not offered", token);
  } else {
    m_CallSets.Incoming().Add(&timer.record());
    PostToWindow(foundation::INCOMING_TRANSFER_TIMEOUT, sizeof timer.record(), &timer.record());
  }
  CTRACE(5, "Exit - OnTransferTimeout");
}

void CLinkThread::OnGkRequest() {
  CTRACE(5, "Enter - OnGkRequest");
  if (m_EndPoint) m_EndPoint->GatekeeperRequest();
  CTRACE(5, "Exit - OnGkRequest");
}

}  // namespace engine
