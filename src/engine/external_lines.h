// engine/external_lines.h - CExternalLines, the external telephone and loudspeaker lines: an incoming line
// call becomes a call offered through the line's call button, a broken loudspeaker line clears its simplex
// calls, line free and busy reports reach the call-back and the main window, the busy-then-free
// announcement of a released line, keypad digits into the current call or one by one into a line call,
// and the line timers of the control devices.
//
// Threads: link thread only. Its timers' notifiers only post the expiry to the link queue.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace foundation {
class Queue;
struct INTERFACE_CHANNEL_MSG;
}  // namespace foundation

namespace engine {

class CCallBack;
class CCallSets;
class CMyTimer;
class COneShotTimers;
class ConnectionLock;
class EndPointPort;
class MainWindowPort;
class NotifyPort;
class UsbMonitorPort;

class CExternalLines {
public:
  /// Makes room for an answered line call: clears (true) or holds (false) the first established call.
  using MakeRoom = std::function<void(bool clear)>;
  /// Releases a channel key of a line device.
  using ReleaseChannel = std::function<int(int channel, const std::string& device)>;

  /// Posts to the main window through `mainWindow` and `dialogQueue` and to the notify thread through
  /// `notify`; `usbMonitor` (may be none) takes the line timers; `endPoint` is the owner's slot of the
  /// endpoint, read at every use; the timers run on `oneShots`.
  CExternalLines(MainWindowPort& mainWindow, foundation::Queue& dialogQueue, NotifyPort& notify,
                 UsbMonitorPort* usbMonitor, const std::unique_ptr<EndPointPort>& endPoint, CCallSets& callSets,
                 COneShotTimers& oneShots, CCallBack& callBack, MakeRoom makeRoom, ReleaseChannel releaseChannel);
  CExternalLines(const CExternalLines&) = delete;
  CExternalLines& operator=(const CExternalLines&) = delete;

  void Connection_IncomingExternalCall(const foundation::INTERFACE_CHANNEL_MSG& record);
  void Connection_ClearIncomingExternalCall(const foundation::INTERFACE_CHANNEL_MSG& record);
  void ExternalLine_OnFree(const foundation::INTERFACE_CHANNEL_MSG& record);
  void ExternalLine_OnBusy(const foundation::INTERFACE_CHANNEL_MSG& record);
  void LineTimer_Start(const foundation::INTERFACE_CHANNEL_MSG& record);
  void LineTimer_Stop(const foundation::INTERFACE_CHANNEL_MSG& record);
  /// Sends the keypad text into the first established call; "!" is a hook flash.
  void UserInput_Send(const std::string& text);

  /// A released line call: its line is announced busy now and free once the free timer runs out.
  void ExternalLine_StartFreeTimer(const std::string& address);
  void ExternalLine_AnnounceBusy(const std::string& address);
  void OnExternalLineFreeTimeout(CMyTimer& timer);
  /// Sends the first digit of the timer's name into the call its second text names, and re-arms the timer
  /// with the rest; the timer is released when nothing is left or the call is gone.
  void OnExternalLineSendUserInput(std::unique_ptr<CMyTimer> timer);

private:
  /// A line's free or busy report: the free-line list, the call-back, and the main window for a station or
  /// loudspeaker-line channel that is in no call.
  void OnExternalLineState(const foundation::INTERFACE_CHANNEL_MSG& record, bool free);
  void AnnounceLineBusy(const std::string& prefix);
  void PostLineTimerCommand(const foundation::INTERFACE_CHANNEL_MSG& record, std::uint32_t code);
  void PostToWindow(std::uint32_t code, std::uint32_t size, const void* data);
  void PostToNotify(std::uint32_t code, std::uint32_t size, const void* data);

  MainWindowPort& m_MainDialog;
  foundation::Queue& m_DialogQueue;
  NotifyPort& m_Notify;
  UsbMonitorPort* m_UsbMonitor;
  const std::unique_ptr<EndPointPort>& m_EndPoint;
  CCallSets& m_CallSets;
  COneShotTimers& m_OneShots;
  CCallBack& m_CallBack;
  MakeRoom m_MakeRoom;
  ReleaseChannel m_ReleaseChannel;
};

}  // namespace engine
