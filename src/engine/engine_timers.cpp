// engine/engine_timers.cpp - Keypad digits into the current call, reverse mute, a held call joined with an
// established one by the call layer, the busy-then-free announcement of an external line, the refresh of
// a line or host state after a release, the delayed offer of a transferred call, digits sent one by one
// into a line call, the gatekeeper request, and the line timers of the control devices. Timer expiries
// reach these handlers on the link thread.
#include "engine/link_thread.h"

#include "engine/call_state_codes.h"

#include "foundation/channel_address.h"
#include "foundation/message_codes.h"
#include "foundation/record_text.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"

#include <chrono>
#include <exception>

namespace engine {
namespace {

using namespace std::chrono_literals;

/// A "!" in the keypad text is a hook flash of this length.
constexpr unsigned kHookFlashMs = 500;
constexpr auto kExternalLineFreeDelay = 1250ms;
/// Each digit sent into a line call is a tone this long, and the next follows this much later.
constexpr unsigned kLineDigitToneMs = 100;
constexpr auto kLineDigitInterval = 200ms;

foundation::NAME_STATE_MSG LineName(const std::string& prefix) {
  foundation::NAME_STATE_MSG record{};
  foundation::copyText(record.szName, prefix);
  foundation::GetTimeStamp(&record.stamp);
  return record;
}

std::string LinePrefixOf(const std::string& address) {
  std::string number;
  return foundation::GetExternalLinePrefix(address, number);
}

}  // namespace

void CLinkThread::UserInput_Send(const std::string& text) {
  std::string token;
  if (!m_CallSets.Established().GetFirstToken(token)) return;
  const ConnectionLock call = FindCall(token);
  if (!call) return;
  for (const char c : text) {
    if (c == '!')
      call->SendUserInputTone('!', kHookFlashMs);
    else
      call->SendUserInput(std::string(1, c));
  }
  CTRACE(5, "User send input:{}\tToken:{}", text, token);
}

void CLinkThread::SetReverseMuteOnCalls(int on, const char* operation) {
  std::vector<std::string> tokens;
  m_CallSets.Established().GetAllToken(tokens);
  for (const std::string& token : tokens) {
    try {
      if (const ConnectionLock call = FindCall(token)) call->SetReverseMute(on);
    } catch (const std::exception& error) {
      CTRACE(0, "Exception: {}()\t{}", operation, error.what());
    }
  }
}

void CLinkThread::ProcessReverseMuteEnable() { SetReverseMuteOnCalls(1, "ProcessReverseMuteEnable"); }
void CLinkThread::ProcessReverseMuteDisable() { SetReverseMuteOnCalls(0, "ProcessReverseMuteDisable"); }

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
  m_Notify.UpdateHostState(established);
  if (m_CallSets.Established().IsEmpty()) {
    PostToWindow(NO_ACTIVE_CALLS);
    PostToNotify(foundation::TERMINAL_FREE);
  }
  ExternalLine_AnnounceBusy(established);
  ExternalLine_AnnounceBusy(held);
}

void CLinkThread::AnnounceLineBusy(const std::string& prefix) {
  const foundation::NAME_STATE_MSG record = LineName(prefix);
  PostToWindow(foundation::EXTERNAL_LINE_BUSY_LOCAL, sizeof record, &record);
  PostToNotify(foundation::NOTIFY_EXT_LINE_BUSY, static_cast<std::uint32_t>(prefix.size() + 1), prefix.c_str());
}

void CLinkThread::ExternalLine_AnnounceBusy(const std::string& address) {
  const std::string prefix = LinePrefixOf(address);
  if (!prefix.empty()) AnnounceLineBusy(prefix);
}

void CLinkThread::ExternalLine_StartFreeTimer(const std::string& address) {
  const std::string prefix = LinePrefixOf(address);
  if (prefix.empty()) return;
  // The timer fires once: its expiry stops it, and the link thread then releases it.
  m_OneShots.AddOneShotTimer(std::make_unique<CMyTimer>(LinkTimerNotifier::OnExternalLineFreeTimeout, prefix),
                             kExternalLineFreeDelay);
  AnnounceLineBusy(prefix);
}

void CLinkThread::OnExternalLineFreeTimeout(CMyTimer& timer) {
  const std::string& prefix = timer.GetName();
  CTRACE(5, "OnExternalLineFreeTimeout - 0\t{}", prefix);
  CTRACE(5, "OnExternalLineFreeTimeout - 1\t{}", prefix);
  PostToNotify(foundation::NOTIFY_EXT_LINE_FREE, static_cast<std::uint32_t>(prefix.size() + 1), prefix.c_str());
  const foundation::NAME_STATE_MSG record = LineName(prefix);
  PostToWindow(foundation::EXTERNAL_LINE_FREE_ON_HOST, sizeof record, &record);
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

void CLinkThread::OnExternalLineSendUserInput(std::unique_ptr<CMyTimer> timer) {
  CTRACE(5, "Enter - OnExternalLineSendUserInput");
  const std::string digits = timer->GetName();
  const std::string& token = timer->GetSecondText();
  bool more = false;
  if (ConnectionLock call = FindCall(token)) {
    if (!digits.empty()) call->SendUserInputIndicationTone(digits.front(), kLineDigitToneMs);
    more = digits.size() > 1;
  } else {
    CTRACE(5, "OnExternalLineSendUserInput: call {} is gone, digits \"{}\" dropped", token, digits);
  }
  if (more) {
    timer->SetName(digits.substr(1));
    m_OneShots.AddOneShotTimer(std::move(timer), kLineDigitInterval);
  }
  CTRACE(5, "Exit - OnExternalLineSendUserInput");
}

void CLinkThread::OnGkRequest() {
  CTRACE(5, "Enter - OnGkRequest");
  if (m_EndPoint) m_EndPoint->GatekeeperRequest();
  CTRACE(5, "Exit - OnGkRequest");
}

void CLinkThread::PostLineTimerCommand(const foundation::INTERFACE_CHANNEL_MSG& record, std::uint32_t code) {
  if (!m_UsbMonitor) return;
  const std::string device(foundation::fieldText(record.szDevice));
  m_UsbMonitor->PostToControlThread(device, code, sizeof record, &record);
}

void CLinkThread::LineTimer_Start(const foundation::INTERFACE_CHANNEL_MSG& record) {
  PostLineTimerCommand(record, foundation::USB_CARRIER_TEST_START);
}

void CLinkThread::LineTimer_Stop(const foundation::INTERFACE_CHANNEL_MSG& record) {
  PostLineTimerCommand(record, foundation::USB_LINE_FREE);
}

}  // namespace engine
