// engine/external_line_calls.cpp - Calls from external telephone and loudspeaker lines: an incoming line call
// becomes a call offered through the line's call button, a broken loudspeaker line clears its simplex calls,
// and line free and busy reports reach the call-back and the main window. Also the channel-address functions
// the panel and the station dialog use.
#include "engine/link_thread.h"

#include "engine/end_reasons.h"
#include "engine/journal.h"
#include "foundation/channel_address.h"
#include "foundation/config_text.h"
#include "foundation/globals.h"
#include "foundation/host_address.h"
#include "foundation/message_codes.h"
#include "foundation/msg_time.h"
#include "foundation/radio_channel_groups.h"
#include "foundation/record_text.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"

#include <cstdlib>
#include <mutex>

namespace engine {
namespace {

/// The channel on which a circular call holds a line device.
constexpr int kCircularCallChannel = 19;
/// The type of a switched-off call button.
constexpr int kButtonSwitchedOff = 4;

bool InTestMode() { return foundation::g_bTerminalTestMode.load() != 0; }

}  // namespace

void CLinkThread::Connection_IncomingExternalCall(const foundation::INTERFACE_CHANNEL_MSG& record) {
  const int channel = static_cast<int>(record.channel);
  const std::string device(foundation::fieldText(record.szDevice));
  const std::string line = MakeChannelAddress(channel, device);

  // A line with a call, or a device that a circular call holds, takes no second call.
  if (m_CallSets.IsAddressInCalls(MakeChannelAddress(kCircularCallChannel, device))) {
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

  const auto refuse = [&] {
    SendChannelRelease(channel, device);
    PostInfoString(m_DialogQueue, 205, foundation::GetMsgTime(record), channel, device);
  };
  const std::uint32_t button = m_MainDialog.Button_FindByAddress(line);
  if (button == 0 || m_MainDialog.Button_GetType(button) == kButtonSwitchedOff) {
    refuse();
    return;
  }
  if (m_MainDialog.Button_GetAutoAnswer(button)) {
    if (m_EndPoint && m_EndPoint->GetTerminalHungoffMode() == 2)
      EstablishedCall_FirstClear();
    else
      EstablishedCall_FirstHold();
  }

  foundation::USER_REQUEST_MSG request{};
  std::string token;
  ConnectionLock call;
  if (m_EndPoint && m_MainDialog.Button_GetProperty(button, request.property)) {
    if (request.property.simplex != 0)
      call = ConnectionLock(m_EndPoint->MakeSimplexCall(request, token));
    else if (request.property.duplexHandsetPtt != 0)
      call = ConnectionLock(m_EndPoint->MakeDuplexPttCall(request, token));
    else
      call = ConnectionLock(m_EndPoint->MakeCallLocked(request, token));
  }
  if (!call) {
    PostInfoMessage(m_DialogQueue,
                    fmt::format("Отмена входящего соединения:\nЛиния:{}\nУстройство:{}\n", channel, device));
    refuse();
    return;
  }

  if (foundation::IsLocalGgsControl(line)) call->SetGgsControlAddress(line);
  foundation::INCOMING_CALL_PROPERTY_MSG offered{};
  foundation::copyText(offered.szToken, token);
  foundation::copyText(offered.szAddress, line);
  foundation::GetTimeStamp(&offered.stamp);
  PostToWindow(foundation::EXTERNAL_INCOMING_CALL_OFFERED, sizeof offered, &offered);
  m_MainDialog.SetLineConnectionButtonReference(*call, line);
  call.reset();
  m_CallSets.Incoming().Add(&request, token, line);
}

void CLinkThread::Connection_ClearIncomingExternalCall(const foundation::INTERFACE_CHANNEL_MSG& record) {
  const std::string line =
      MakeChannelAddress(static_cast<int>(record.channel), std::string(foundation::fieldText(record.szDevice)));
  if (!foundation::IsLocalGgsControl(line)) return;

  // Only simplex calls end with the line: a duplex call on it stays for the operator to end.
  const auto clearSimplex = [&](const std::string& token, const char* set) {
    bool simplex = false;
    if (ConnectionLock call = FindCall(token)) simplex = call->IsSimplexCall();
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
    if (m_EndPoint) m_EndPoint->ClearCall(token, kEndedByLocalUser);
    CTRACE(0, "Connection_ClearIncomingExternalCall: ClearCall from Outgoing Queue:{}", line);
  }
  if (m_CallSets.Incoming().FindAddress(line, token)) {
    found = true;
    if (FindCall(token)) clearSimplex(token, "Incoming");
  }
  if (!found) CTRACE(0, "Connection_ClearIncomingExternalCall: call NOT found: {}", line);
  m_Notify.UpdateHostState(line);
}

void CLinkThread::ExternalLine_OnFree(const foundation::INTERFACE_CHANNEL_MSG& record) {
  OnExternalLineState(record, true);
}

void CLinkThread::ExternalLine_OnBusy(const foundation::INTERFACE_CHANNEL_MSG& record) {
  OnExternalLineState(record, false);
}

void CLinkThread::OnExternalLineState(const foundation::INTERFACE_CHANNEL_MSG& record, bool free) {
  const int channel = static_cast<int>(record.channel);
  const std::string device(foundation::fieldText(record.szDevice));
  const std::string line = MakeChannelAddress(channel, device);
  m_CallBack.OnHostState(free, line);

  // A line in a call shows the call's state; the report itself is not passed on.
  if (m_CallSets.IsAddressInCalls(line)) {
    if (InTestMode())
      PostInfoMessage(m_DialogQueue, fmt::format("{} - соединение существует: Линия:{} Устройство:{}\n",
                                                 free ? "Отмена освобождения" : "Отмена занятости", channel, device));
    return;
  }
  using foundation::RadioChannelGroups;
  if (RadioChannelGroups::IsGroup1Channel(channel, device) || RadioChannelGroups::IsGroup2Channel(channel, device) ||
      foundation::IsGgsControlDevice(device))
    PostToWindow(free ? foundation::INTERFACE_EXTERNAL_CHANNEL_FREE : foundation::INTERFACE_EXTERNAL_CHANNEL_BUSY,
                 sizeof record, &record);
}

bool CLinkSettings::SplitChannelAddress(const std::string& address, int& channel, std::string& rest) {
  std::lock_guard lock(foundation::ConfigMutex);
  const auto star = address.find('*');
  if (star == std::string::npos) return false;
  channel = std::atoi(address.substr(0, star).c_str());
  if (channel == 0) return false;
  rest = address.substr(star + 1);
  return true;
}

bool CLinkSettings::IsLocalNetworkAddress(const std::string& address, const std::string& mask) {
  std::lock_guard lock(foundation::ConfigMutex);
  const std::optional<std::uint32_t> host = foundation::hostAddress();
  std::uint32_t other = 0, bits = 0;
  // An address or mask that is no dotted IPv4 address names no network.
  if (!host || !foundation::config_text::ParseIpv4(address, other) || !foundation::config_text::ParseIpv4(mask, bits))
    return false;
  return (*host & bits) == (other & bits);
}

}  // namespace engine
