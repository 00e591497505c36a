// engine/external_lines.cpp - The external lines: incoming and broken line calls, free and busy reports,
// the busy-then-free announcement, digits into line calls and the control devices' line timers.
#include "engine/external_lines.h"

#include "engine/call_back.h"
#include "engine/call_sets.h"
#include "engine/end_reasons.h"
#include "engine/journal.h"
#include "engine/link_settings.h"
#include "engine/link_timers.h"
#include "engine/one_shot_timers.h"
#include "engine/ports/endpoint_port.h"
#include "engine/ports/main_window_port.h"
#include "engine/ports/notify_port.h"
#include "engine/ports/usb_monitor_port.h"

#include "foundation/channel_address.h"
#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "foundation/msg_time.h"
#include "foundation/queue.h"
#include "foundation/radio_channel_groups.h"
#include "foundation/record_text.h"
#include "foundation/records.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"

#include <chrono>
#include <utility>

namespace engine {
namespace {

using namespace std::chrono_literals;

/// The channel on which a circular call holds a line device.
constexpr int kCircularCallChannel = 19;
/// The type of a switched-off call button.
constexpr int kButtonSwitchedOff = 4;
/// A "!" in the keypad text is a hook flash of this length.
constexpr unsigned kHookFlashMs = 500;
// The time between the busy and the free announcement of a released line.
constexpr auto kExternalLineFreeDelay = 1250ms;
/// Each digit sent into a line call is a tone this long, and the next follows this much later.
constexpr unsigned kLineDigitToneMs = 100;
// Counted from one digit's handler to the next, so a 100 ms tone leaves about 100 ms of silence
// before the following digit.
constexpr auto kLineDigitInterval = 200ms;

bool InTestMode() { return foundation::g_bTerminalTestMode.load() != 0; }

// The record starts zeroed because its whole size is posted, not just the name.
foundation::NAME_STATE_MSG LineName(const std::string& prefix) {
  foundation::NAME_STATE_MSG record{};
  foundation::copyText(record.szName, prefix);
  foundation::GetTimeStamp(&record.stamp);
  return record;
}

// Callers take an empty result to mean that the address is not on an external line; the number
// part is dropped.
std::string LinePrefixOf(const std::string& address) {
  std::string number;
  return foundation::GetExternalLinePrefix(address, number);
}

}  // namespace

// All but the two callbacks are held by reference or plain pointer, so the owner must keep those
// objects alive for as long as this one.
CExternalLines::CExternalLines(MainWindowPort& mainWindow, foundation::Queue& dialogQueue, NotifyPort& notify,
                               UsbMonitorPort* usbMonitor, const std::unique_ptr<EndPointPort>& endPoint,
                               CCallSets& callSets, COneShotTimers& oneShots, CCallBack& callBack, MakeRoom makeRoom,
                               ReleaseChannel releaseChannel)
    : m_MainDialog(mainWindow),
      m_DialogQueue(dialogQueue),
      m_Notify(notify),
      m_UsbMonitor(usbMonitor),
      m_EndPoint(endPoint),
      m_CallSets(callSets),
      m_OneShots(oneShots),
      m_CallBack(callBack),
      m_MakeRoom(std::move(makeRoom)),
      m_ReleaseChannel(std::move(releaseChannel)) {}

// The checks run from cheapest outcome to costliest: existing calls, then the button, then making
// room, and only then a new connection. For channel 3 of a device, the address with channel 19 is
// tested first and the one with channel 3 second, so one circular call blocks every channel of
// that device.
void CExternalLines::Connection_IncomingExternalCall(const foundation::INTERFACE_CHANNEL_MSG& record) {
  const int channel = static_cast<int>(record.channel);
  const std::string device(foundation::fieldText(record.szDevice));
  const std::string line = CLinkSettings::MakeChannelAddress(channel, device);

  // A line with a call, or a device that a circular call holds, takes no second call.
  if (m_CallSets.IsAddressInCalls(CLinkSettings::MakeChannelAddress(kCircularCallChannel, device))) {
    // This return and the next leave the channel key alone, unlike refuse below. The operator is
    // told only in test mode.
    if (InTestMode())
      PostInfoMessage(m_DialogQueue,
                      fmt::format("Отмена входящего соединения: установлено циркулярное соединение: Линия:{} "
                                  "Устройство:{}\n",
                                  channel, device));
    return;
  }
  if (m_CallSets.IsAddressInCalls(line)) {
    if (InTestMode())
      PostInfoMessage(m_DialogQueue, fmt::format("Отмена входящего соединения:соединение существует: Линия:{} "
                                                 "Устройство:{}\n",
                                                 channel, device));
    return;
  }

  // Used wherever the line call cannot be offered: it lets go of the channel and then logs the
  // refusal with the time taken from the record.
  const auto refuse = [&] {
    m_ReleaseChannel(channel, device);
    PostInfoString(m_DialogQueue, 205, foundation::GetMsgTime(record), channel, device);
  };
  // Zero means that no button belongs to the line. It is tested first, so the type is asked only
  // of a real button.
  const std::uint32_t button = m_MainDialog.Button_FindByAddress(line);
  if (button == 0 || m_MainDialog.Button_GetType(button) == kButtonSwitchedOff) {
    refuse();
    return;
  }
  // Hang-up mode 2 clears the first established call; any other mode, or no endpoint, holds it.
  // This comes before the new call is made.
  if (m_MainDialog.Button_GetAutoAnswer(button)) m_MakeRoom(m_EndPoint && m_EndPoint->GetTerminalHungoffMode() == 2);

  foundation::USER_REQUEST_MSG request{};
  std::string token;
  ConnectionLock call;
  // The simplex flag wins if both flags are set. Each branch also fills the token, which the offer
  // and the incoming queue need later.
  if (m_EndPoint && m_MainDialog.Button_GetProperty(button, request.property)) {
    if (request.property.simplex != 0)
      call = ConnectionLock(m_EndPoint->MakeSimplexCall(request, token));
    else if (request.property.duplexHandsetPtt != 0)
      call = ConnectionLock(m_EndPoint->MakeDuplexPttCall(request, token));
    else
      call = ConnectionLock(m_EndPoint->MakeCallLocked(request, token));
  }
  // An empty lock covers three cases: no endpoint, no button properties, or a call that could not
  // be made. All three release the channel.
  if (!call) {
    PostInfoMessage(m_DialogQueue,
                    fmt::format("Отмена входящего соединения:\nЛиния:{}\nУстройство:{}\n", channel, device));
    refuse();
    return;
  }

  // The connection stays locked from its creation until the reset below, so the control address
  // and button reference are set under the same lock.
  if (foundation::IsLocalGgsControl(line)) call->SetGgsControlAddress(line);
  foundation::INCOMING_CALL_PROPERTY_MSG offered{};
  foundation::copyText(offered.szToken, token);
  foundation::copyText(offered.szAddress, line);
  foundation::GetTimeStamp(&offered.stamp);
  PostToWindow(foundation::EXTERNAL_INCOMING_CALL_OFFERED, sizeof offered, &offered);
  m_MainDialog.SetLineConnectionButtonReference(*call, line);
  // The connection was last used just above, so the lock is dropped before the incoming queue is
  // changed.
  call.reset();
  m_CallSets.Incoming().Add(&request, token, line);
}

// Looks through the established, outgoing and incoming sets in turn without stopping at the first
// match, so one broken line can end a call in each of them. Lines that are not local loudspeaker
// control lines are left alone entirely.
void CExternalLines::Connection_ClearIncomingExternalCall(const foundation::INTERFACE_CHANNEL_MSG& record) {
  const std::string line = CLinkSettings::MakeChannelAddress(static_cast<int>(record.channel),
                                                             std::string(foundation::fieldText(record.szDevice)));
  if (!foundation::IsLocalGgsControl(line)) return;

  // Only simplex calls end with the line: a duplex call on it stays for the operator to end.
  const auto clearSimplex = [&](const std::string& token, const char* set) {
    bool simplex = false;
    // The lock lasts only for this statement, so ClearCall runs without it. A call that is already
    // gone leaves the flag false and is not cleared.
    if (ConnectionLock call = FindCall(m_EndPoint, token)) simplex = call->IsSimplexCall();
    if (simplex) {
      if (m_EndPoint) m_EndPoint->ClearCall(token, kEndedByLocalUser);
      CTRACE(0, "Connection_ClearIncomingExternalCall: ClearCall from {} Queue: {}", set, line);
    } else {
      CTRACE(0, "Connection_ClearIncomingExternalCall: Not Effected - NO SIMPLEX CALL: {}", line);
    }
  };
  bool found = false;
  std::string token;
  if (m_CallSets.Established().FindAddress(line, token)) {
    found = true;
    clearSimplex(token, "Established");
  }
  if (m_CallSets.Outgoing().FindAddress(line, token)) {
    found = true;
    // An outgoing call is cleared without the simplex test that the other two sets go through.
    if (m_EndPoint) m_EndPoint->ClearCall(token, kEndedByLocalUser);
    CTRACE(0, "Connection_ClearIncomingExternalCall: ClearCall from Outgoing Queue:{}", line);
  }
  if (m_CallSets.Incoming().FindAddress(line, token)) {
    found = true;
    // The lock taken by this test is gone before clearSimplex looks the call up again. A queued
    // token without a connection still counts as found, so the trace below stays silent.
    if (FindCall(m_EndPoint, token)) clearSimplex(token, "Incoming");
  }
  if (!found) CTRACE(0, "Connection_ClearIncomingExternalCall: call NOT found: {}", line);
  // Runs whatever the search found, so the line's shown state is refreshed even when no call was
  // cleared.
  m_Notify.UpdateHostState(line);
}

void CExternalLines::ExternalLine_OnFree(const foundation::INTERFACE_CHANNEL_MSG& record) {
  OnExternalLineState(record, true);
}

void CExternalLines::ExternalLine_OnBusy(const foundation::INTERFACE_CHANNEL_MSG& record) {
  OnExternalLineState(record, false);
}

// The call-back hears each report first, even for a line that is in a call; the tests after it
// limit only what reaches the main window.
void CExternalLines::OnExternalLineState(const foundation::INTERFACE_CHANNEL_MSG& record, bool free) {
  const int channel = static_cast<int>(record.channel);
  const std::string device(foundation::fieldText(record.szDevice));
  const std::string line = CLinkSettings::MakeChannelAddress(channel, device);
  m_CallBack.OnHostState(free, line);

  // A line in a call shows the call's state; the report itself is not passed on.
  if (m_CallSets.IsAddressInCalls(line)) {
    if (InTestMode())
      PostInfoMessage(m_DialogQueue, fmt::format("{} - соединение существует: Линия:{} Устройство:{}\n",
                                                 free ? "Отмена освобождения" : "Отмена занятости", channel, device));
    return;
  }
  using foundation::RadioChannelGroups;
  // Reports from other channels and devices end here without a message. The record is passed on
  // unchanged, and only the message code tells free from busy.
  if (RadioChannelGroups::IsGroup1Channel(channel, device) || RadioChannelGroups::IsGroup2Channel(channel, device) ||
      foundation::IsGgsControlDevice(device))
    PostToWindow(free ? foundation::INTERFACE_EXTERNAL_CHANNEL_FREE : foundation::INTERFACE_EXTERNAL_CHANNEL_BUSY,
                 sizeof record, &record);
}

// The text "12!3" sends 1, then 2, a 500 ms hook flash and then 3, with no timer between them,
// unlike the digits sent by OnExternalLineSendUserInput. One lock covers the whole text. Without
// an established call, or if its connection is gone, the text is dropped.
void CExternalLines::UserInput_Send(const std::string& text) {
  std::string token;
  if (!m_CallSets.Established().GetFirstToken(token)) return;
  const ConnectionLock call = FindCall(m_EndPoint, token);
  if (!call) return;
  for (const char c : text) {
    if (c == '!')
      call->SendUserInputTone('!', kHookFlashMs);
    else
      call->SendUserInput(std::string(1, c));
  }
  CTRACE(5, "User send input:{}\tToken:{}", text, token);
}

// The window gets a stamped record, while the notify thread gets the bare text with its closing
// zero: "9" is posted as 2 bytes.
void CExternalLines::AnnounceLineBusy(const std::string& prefix) {
  const foundation::NAME_STATE_MSG record = LineName(prefix);
  PostToWindow(foundation::EXTERNAL_LINE_BUSY_LOCAL, sizeof record, &record);
  PostToNotify(foundation::NOTIFY_EXT_LINE_BUSY, static_cast<std::uint32_t>(prefix.size() + 1), prefix.c_str());
}

void CExternalLines::ExternalLine_AnnounceBusy(const std::string& address) {
  const std::string prefix = LinePrefixOf(address);
  if (!prefix.empty()) AnnounceLineBusy(prefix);
}

// The timer's name carries the prefix, not the full address, and OnExternalLineFreeTimeout reads
// it back from there. An address without a prefix starts no timer and announces nothing.
void CExternalLines::ExternalLine_StartFreeTimer(const std::string& address) {
  const std::string prefix = LinePrefixOf(address);
  if (prefix.empty()) return;
  // The timer fires once: its expiry stops it, and the link thread then releases it.
  m_OneShots.AddOneShotTimer(std::make_unique<CMyTimer>(LinkTimerNotifier::OnExternalLineFreeTimeout, prefix),
                             kExternalLineFreeDelay);
  // Although the timer is already armed, free cannot overtake busy: its expiry is only posted to
  // the link queue, and this same thread handles it after the present call returns.
  AnnounceLineBusy(prefix);
}

// The second half of ExternalLine_StartFreeTimer: both receivers of the busy notice now get the
// matching free one.
void CExternalLines::OnExternalLineFreeTimeout(CMyTimer& timer) {
  const std::string& prefix = timer.GetName();
  CTRACE(5, "OnExternalLineFreeTimeout - 0\t{}", prefix);
  CTRACE(5, "OnExternalLineFreeTimeout - 1\t{}", prefix);
  PostToNotify(foundation::NOTIFY_EXT_LINE_FREE, static_cast<std::uint32_t>(prefix.size() + 1), prefix.c_str());
  const foundation::NAME_STATE_MSG record = LineName(prefix);
  PostToWindow(foundation::EXTERNAL_LINE_FREE_ON_HOST, sizeof record, &record);
}

// Owns the timer for the length of the call. With the name "123" it sends 1 and re-arms with "23",
// then sends 2 and re-arms with "3", then sends 3 and lets the timer go on return. An empty name
// sends nothing and ends the same way.
void CExternalLines::OnExternalLineSendUserInput(std::unique_ptr<CMyTimer> timer) {
  CTRACE(5, "Enter - OnExternalLineSendUserInput");
  // The digits are copied, but the token is a reference into the timer, so it must not be used
  // once the timer has been moved away.
  const std::string digits = timer->GetName();
  const std::string& token = timer->GetSecondText();
  bool more = false;
  if (ConnectionLock call = FindCall(m_EndPoint, token)) {
    if (!digits.empty()) call->SendUserInputIndicationTone(digits.front(), kLineDigitToneMs);
    more = digits.size() > 1;
  } else {
    CTRACE(5, "OnExternalLineSendUserInput: call {} is gone, digits \"{}\" dropped", token, digits);
  }
  // The connection lock has ended by now, so no call stays locked during the wait for the next
  // digit.
  if (more) {
    timer->SetName(digits.substr(1));
    m_OneShots.AddOneShotTimer(std::move(timer), kLineDigitInterval);
  }
  CTRACE(5, "Exit - OnExternalLineSendUserInput");
}

// Without a USB monitor the command is dropped. The device name in the record picks the control
// thread that receives it.
void CExternalLines::PostLineTimerCommand(const foundation::INTERFACE_CHANNEL_MSG& record, std::uint32_t code) {
  if (!m_UsbMonitor) return;
  const std::string device(foundation::fieldText(record.szDevice));
  m_UsbMonitor->PostToControlThread(device, code, sizeof record, &record);
}

void CExternalLines::LineTimer_Start(const foundation::INTERFACE_CHANNEL_MSG& record) {
  PostLineTimerCommand(record, foundation::USB_CARRIER_TEST_START);
}

// Stopping has no code named for it: the device is sent USB_LINE_FREE, with the same record layout
// as the start command.
void CExternalLines::LineTimer_Stop(const foundation::INTERFACE_CHANNEL_MSG& record) {
  PostLineTimerCommand(record, foundation::USB_LINE_FREE);
}

void CExternalLines::PostToWindow(std::uint32_t code, std::uint32_t size, const void* data) {
  m_DialogQueue.Post(code, size, data);
}

void CExternalLines::PostToNotify(std::uint32_t code, std::uint32_t size, const void* data) {
  m_Notify.NotifyQueue().Post(code, size, data);
}

}  // namespace engine
