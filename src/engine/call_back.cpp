// engine/call_back.cpp - Call-back when free: the mark set and taken back by the operator, the free list
// kept from the other terminals' reports, and the call once the awaited address is free.
#include "engine/call_back.h"

#include "engine/call_state_codes.h"
#include "engine/link_settings.h"
#include "engine/ports/notify_port.h"
#include "engine/ports/usb_monitor_port.h"
#include "engine/tone_signals.h"

#include "foundation/channel_address.h"
#include "foundation/host_address.h"
#include "foundation/message_codes.h"
#include "foundation/queue.h"
#include "foundation/records.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"

#include <utility>

namespace engine {

CCallBack::CCallBack(foundation::Queue& dialogQueue, NotifyPort& notify, UsbMonitorPort* usbMonitor,
                     CToneSignals& toneSignals, const CCallSets& callSets, ReleaseButton releaseButton)
    : m_DialogQueue(dialogQueue),
      m_Notify(notify),
      m_UsbMonitor(usbMonitor),
      m_ToneSignals(toneSignals),
      m_CallSets(callSets),
      m_ReleaseButton(std::move(releaseButton)) {}

// Acts as a toggle over the one address that can be awaited. The button is reported released
// first, so it never stays pressed; what the operator sees from then on is the mark. An address
// that is new replaces the old one.
void CCallBack::CallBack_Set(const foundation::USER_REQUEST_MSG& request) {
  ReportCallBackButton(request);
  const std::string key = CLinkSettings::FormCallAddress(request);
  if (key.empty()) {
    CTRACE(2, "LinkThread: call-back asked for a button without an address");
    m_ToneSignals.SignalError();
    ReportCallBackButton(request);
    return;
  }
  if (key == m_Function24Address) {
    // The same subscriber again takes the call-back back.
    PostCallBackMark(CALLBACK_UNMARK, m_Function24Address);
    m_Function24Address.clear();
    return;
  }
  // The old mark is posted before the member is overwritten, because its text is the only record
  // of which button to unmark. With nothing awaited the post carries an empty string.
  PostCallBackMark(CALLBACK_UNMARK, m_Function24Address);
  m_Function24Address = key;
  PostCallBackMark(CALLBACK_MARK, m_Function24Address);
  // An address already on the free list may send no further report, so the call is asked for at
  // once. Otherwise the mark waits for OnHostState or OnLineOfOtherHost.
  if (!m_Notify.IsBusy() && IsFreeHostLine(key)) CallBack_Call();
}

void CCallBack::CallBack_Cancel(const foundation::USER_REQUEST_MSG& request) {
  ReportCallBackButton(request);
  const std::string key = CLinkSettings::FormCallAddress(request);
  // A request without an address cancels whatever is awaited. A request naming another address, or
  // any address while nothing is awaited, changes nothing and gets the error tone.
  if (key.empty() || (!m_Function24Address.empty() && key == m_Function24Address)) {
    PostCallBackMark(CALLBACK_UNMARK, m_Function24Address);
    m_Function24Address.clear();
    return;
  }
  CTRACE(2, "LinkThread: call-back cancel for {} while {} is awaited", key,
         m_Function24Address.empty() ? std::string("nothing") : m_Function24Address);
  m_ToneSignals.SignalError();
  ReportCallBackButton(request);
}

// Only posts the request and keeps the address awaited: the mark goes when OnCallEstablished sees
// the call succeed, so after a failed attempt the next free report asks again.
void CCallBack::CallBack_Call() {
  if (m_Function24Address.empty()) return;
  foundation::ADDRESS_MSG record{};
  foundation::copyText(record.szAddress, m_Function24Address);
  foundation::GetTimeStamp(&record.stamp);
  CTRACE(3, "LinkThread: call-back calls {}", m_Function24Address);
  m_DialogQueue.Post(foundation::GENERATOR_CALL_START, sizeof record, &record);
}

// The list must be updated before the call-back runs, since CallBack_OnHostState looks the awaited
// address up in it.
void CCallBack::OnHostState(bool free, const std::string& host) {
  if (free)
    m_FreeHostLines.add(host);
  else
    m_FreeHostLines.remove(host);
  CallBack_OnHostState(free, host);
}

void CCallBack::OnLineOfOtherHost(bool free, const std::string& name) {
  if (free)
    m_FreeHostLines.add(name);
  else
    m_FreeHostLines.remove(name);
  CallBack_OnExternalLine(free ? 1 : 0, name);
}

void CCallBack::CallBack_OnHostState(bool free, const std::string& host) {
  if (m_Function24Address.empty()) return;
  // A report about the awaited address is settled here whatever it says; a busy one leaves the
  // mark waiting.
  if (host == m_Function24Address) {
    if (free && !m_Notify.IsBusy()) CallBack_Call();
    return;
  }
  // This terminal itself became free: the awaited subscriber may have been free all along.
  if (foundation::IsHostAddress(host) && free && IsFreeHostLine(m_Function24Address)) CallBack_Call();
}

// The awaited address is an external number while the report names only a line, so the line prefix
// is cut from the address and compared. An address without such a prefix gives an empty one and
// never matches.
void CCallBack::CallBack_OnExternalLine(int free, const std::string& line) {
  if (m_Function24Address.empty()) return;
  std::string number;
  const std::string prefix = foundation::GetExternalLinePrefix(m_Function24Address, number);
  if (!prefix.empty() && prefix == line && free != 0 && !m_Notify.IsBusy()) CallBack_Call();
}

void CCallBack::OnCallEstablished(const std::string& address) {
  if (m_Function24Address.empty() || address != m_Function24Address) return;
  PostCallBackMark(CALLBACK_UNMARK, m_Function24Address);
  m_Function24Address.clear();
}

// Clears the address without posting CALLBACK_UNMARK, unlike OnCallEstablished; Connection_End
// uses it when the button of that address is released.
void CCallBack::ForgetAwaited(const std::string& address) {
  if (address == m_Function24Address) m_Function24Address.clear();
}

void CCallBack::OnLocalStateSent() {
  if (m_UsbMonitor == nullptr) return;
  CTRACE(5, "LinkThread: local state sent; {} loudspeaker-line terminal devices",
         m_UsbMonitor->GetGgsTerminalDeviceNames().size());
}

void CCallBack::PostCallBackMark(std::uint32_t code, const std::string& address) {
  // The size counts the terminating zero, so an empty address is still a valid one-byte text.
  m_DialogQueue.Post(code, static_cast<std::uint32_t>(address.size() + 1), address.c_str());
}

void CCallBack::ReportCallBackButton(const foundation::USER_REQUEST_MSG& request) { m_ReleaseButton(request); }

bool CCallBack::IsFreeHostLine(const std::string& address) const { return m_FreeHostLines.contains(address); }

}  // namespace engine
