// engine/call_back.cpp - Call-back when free: the operator marks one busy subscriber or external number
// (function key 24 and its button); once the other terminals report it, or the line it leads to, free
// while this terminal is free, the main window is asked to call it.
#include "engine/call_state_codes.h"
#include "engine/end_reasons.h"
#include "engine/link_thread.h"

#include "foundation/channel_address.h"
#include "foundation/host_address.h"
#include "foundation/message_codes.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"

#include <algorithm>

namespace engine {

void CLinkThread::CallBack_Set(const foundation::USER_REQUEST_MSG& request) {
  ReportCallBackButton(request);
  const std::string key = FormCallAddress(request);
  if (key.empty()) {
    CTRACE(2, "LinkThread: call-back asked for a button without an address");
    m_ToneSignals.SignalError();
    ReportCallBackButton(request);
    return;
  }
  if (key == m_Marks.callBackAddress) {
    // The same subscriber again takes the call-back back.
    PostCallBackMark(CALLBACK_UNMARK, m_Marks.callBackAddress);
    m_Marks.callBackAddress.clear();
    return;
  }
  PostCallBackMark(CALLBACK_UNMARK, m_Marks.callBackAddress);
  m_Marks.callBackAddress = key;
  PostCallBackMark(CALLBACK_MARK, m_Marks.callBackAddress);
  if (!m_Notify.IsBusy() && IsFreeHostLine(key)) CallBack_Call();
}

void CLinkThread::CallBack_Cancel(const foundation::USER_REQUEST_MSG& request) {
  ReportCallBackButton(request);
  const std::string key = FormCallAddress(request);
  if (key.empty() || (!m_Marks.callBackAddress.empty() && key == m_Marks.callBackAddress)) {
    PostCallBackMark(CALLBACK_UNMARK, m_Marks.callBackAddress);
    m_Marks.callBackAddress.clear();
    return;
  }
  CTRACE(2, "LinkThread: call-back cancel for {} while {} is awaited", key,
         m_Marks.callBackAddress.empty() ? std::string("nothing") : m_Marks.callBackAddress);
  m_ToneSignals.SignalError();
  ReportCallBackButton(request);
}

void CLinkThread::CallBack_Call() {
  if (m_Marks.callBackAddress.empty()) return;
  foundation::ADDRESS_MSG record{};
  foundation::copyText(record.szAddress, m_Marks.callBackAddress);
  foundation::GetTimeStamp(&record.stamp);
  CTRACE(3, "LinkThread: call-back calls {}", m_Marks.callBackAddress);
  PostToWindow(foundation::GENERATOR_CALL_START, sizeof record, &record);
}

void CLinkThread::CallBack_OnHostState(bool free, const std::string& host) {
  if (m_Marks.callBackAddress.empty()) return;
  if (host == m_Marks.callBackAddress) {
    if (free && !m_Notify.IsBusy()) CallBack_Call();
    return;
  }
  // This terminal itself became free: the awaited subscriber may have been free all along.
  if (foundation::IsHostAddress(host) && free && IsFreeHostLine(m_Marks.callBackAddress)) CallBack_Call();
}

void CLinkThread::CallBack_OnExternalLine(int free, const std::string& line) {
  if (m_Marks.callBackAddress.empty()) return;
  std::string number;
  const std::string prefix = foundation::GetExternalLinePrefix(m_Marks.callBackAddress, number);
  if (!prefix.empty() && prefix == line && free != 0 && !m_Notify.IsBusy()) CallBack_Call();
}

void CLinkThread::OnLocalStateSent() {
  if (m_UsbMonitor == nullptr) return;
  CTRACE(5, "LinkThread: local state sent; {} loudspeaker-line terminal devices",
         m_UsbMonitor->GetGgsTerminalDeviceNames().size());
}

void CLinkThread::PostCallBackMark(std::uint32_t code, const std::string& address) {
  PostToWindow(code, static_cast<std::uint32_t>(address.size() + 1), address.c_str());
}

void CLinkThread::ReportCallBackButton(const foundation::USER_REQUEST_MSG& request) {
  Connection_NotifyReleased({}, &request, kEngineReport, 1, 0);
}

bool CLinkThread::IsFreeHostLine(const std::string& address) const {
  return m_FreeHostLines.contains(address);
}

}  // namespace engine
