// engine/call_back.h - CCallBack, the hosts and lines reported free, and the call-back when free that waits
// for one of them: the operator marks one busy subscriber or external number (function key 24 and its
// button); once the other terminals report it, or the line it leads to, free while this terminal is free, the
// main window is asked to call it. It also takes the notify thread's reports about other terminals (lost,
// state updated, busy, free) and passes them to the main window as the state of the call it has with that
// terminal, or as the terminal's own state when there is no call.
//
// Threads: link thread only.
#pragma once

#include "engine/free_name_list.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace foundation {
class Queue;
struct HOST_STATE_MSG;
struct USER_REQUEST_MSG;
}  // namespace foundation

namespace engine {

class CCallSets;
class CToneSignals;
class NotifyPort;
class UsbMonitorPort;

class CCallBack {
public:
  /// Reports the button of a request released, for the engine's own reason, to the main window and the
  /// notify thread.
  using ReleaseButton = std::function<void(const foundation::USER_REQUEST_MSG& request)>;

  /// Posts the marks, the calls and the terminals' reports to `dialogQueue`; asks `notify` whether this
  /// terminal is busy; `usbMonitor` may be none; `callSets` tells which terminals a call is with.
  CCallBack(foundation::Queue& dialogQueue, NotifyPort& notify, UsbMonitorPort* usbMonitor, CToneSignals& toneSignals,
            const CCallSets& callSets, ReleaseButton releaseButton);
  CCallBack(const CCallBack&) = delete;
  CCallBack& operator=(const CCallBack&) = delete;

  /// Function key 24 with a button: marks its address as awaited, or takes the mark back when that address
  /// was already awaited.
  void CallBack_Set(const foundation::USER_REQUEST_MSG& request);
  /// Takes the mark back when the request names the awaited address or none.
  void CallBack_Cancel(const foundation::USER_REQUEST_MSG& request);
  void OnLocalStateSent();

  /// A peer terminal or a line reported free or busy: the free list first, then the call-back.
  void OnHostState(bool free, const std::string& host);
  /// A line of another terminal reported free or busy: the free list first, then the call-back.
  void OnLineOfOtherHost(bool free, const std::string& name);
  /// A call to the awaited address was established: its mark goes and nothing is awaited any more.
  void OnCallEstablished(const std::string& address);
  /// The awaited address's own button was released: nothing is awaited any more.
  void ForgetAwaited(const std::string& address);

  // Another terminal's report (peer_host_events.cpp).
  void Host_Lost(const foundation::HOST_STATE_MSG& record);
  void Host_StateUpdate(const foundation::HOST_STATE_MSG& record);
  void Host_Busy(const foundation::HOST_STATE_MSG& record);
  void Host_Free(const foundation::HOST_STATE_MSG& record);

  bool IsFreeHostLine(const std::string& address) const;
  bool HasFreeHostLines() const { return !m_FreeHostLines.empty(); }
  /// The free hosts and lines in the order they were reported.
  std::vector<std::string> FreeHostLines() const { return m_FreeHostLines.names(); }

private:
  void CallBack_OnHostState(bool free, const std::string& host);
  void CallBack_OnExternalLine(int free, const std::string& line);
  /// Asks the main window to call the awaited address, when one is awaited.
  void CallBack_Call();
  /// Posts CALLBACK_MARK or CALLBACK_UNMARK with the address as a zero-terminated text.
  void PostCallBackMark(std::uint32_t code, const std::string& address);
  /// The released report of a call-back selection: the button's request, the engine's own reason.
  void ReportCallBackButton(const foundation::USER_REQUEST_MSG& request);

  foundation::Queue& m_DialogQueue;
  NotifyPort& m_Notify;
  UsbMonitorPort* m_UsbMonitor;
  CToneSignals& m_ToneSignals;
  const CCallSets& m_CallSets;
  ReleaseButton m_ReleaseButton;

  FreeNameList m_FreeHostLines;
  /// The address a call-back waits for; empty: none.
  std::string m_Function24Address;
};

}  // namespace engine
