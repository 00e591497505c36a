// Channels of this terminal's control devices and other terminals on the panel. A busy channel shows its
// button busy elsewhere or, for a radio channel that carries a call, blinks the button and its page while
// the carrier lasts; a free channel returns the button to idle. The button of another terminal is
// unavailable while the terminal is not heard, ready once it is, and busy elsewhere or idle as it reports.
#include "ui/window/main_window.h"

#include "call/my_endpoint.h"
#include "engine/journal.h"
#include "foundation/globals.h"
#include "foundation/radio_channel_groups.h"
#include "foundation/record_text.h"
#include "foundation/time_stamp.h"
#include "notify/address_text.h"
#include "platform/trace.h"
#include "ui/panel/blink_mode.h"
#include "ui/panel/call_button.h"
#include "ui/panel/call_state.h"
#include "ui/panel/operator_page.h"
#include "ui/window/stamp_text.h"

#include <fmt/printf.h>

namespace ui {

namespace {

using foundation::RadioChannelGroups;

constexpr const char* kChannelBusyText = "%s\nКанал занят: %0.2d\n  Устройство:%s\n\n";
constexpr const char* kChannelFreeText = "%s\nКанал свободен: %0.2d\n  Устройство:%s\n\n";
constexpr const char* kCarrierText = "%s\nОбнаружение несущей\nНомер канала:%0.2d\nУстройство:%s\n\n";
constexpr const char* kHostLostText = "%s\nТерминал %s недоступен\n\n";
constexpr const char* kHostAvailableText = "%s\nТерминал %s доступен\n\n";

bool TestMode() { return foundation::g_bTerminalTestMode.load() != 0; }

/// A receive or transmit channel of a radio-control device.
bool IsRadioChannel(int channel, const std::string& device) {
  return RadioChannelGroups::IsGroup1Channel(channel, device) || RadioChannelGroups::IsGroup2Channel(channel, device);
}

/// Busy elsewhere, unless a pending function marked the button.
void SetBusyElsewhere(CallButton& button) {
  if (button.GetState() != kStateMarked) button.SetState(kStateBusyElsewhere);
}

/// The button of the terminal the record names; `ip` gets its dotted address.
CallButton* hostButton(const CCorvaneDlg& w, const foundation::HOST_STATE_MSG& r, std::string& ip) {
  ip = notify::AddressText(r.address);
  return w.Button_FindByAddress(ip, nullptr, nullptr);
}

void Button_HostBusy(CCorvaneDlg& w, const std::string& address) {
  if (CallButton* button = w.Button_FindByAddress(address, nullptr, nullptr)) {
    const std::uint32_t state = button->GetState();
    if (state != kStateConnected && state != kStateSimplexAnswered) SetBusyElsewhere(*button);
  }
}

}  // namespace

int CCorvaneDlg::CarrierDetectTime() const {
  if (const call::CMyEndPoint* endPoint = m_workers.EndPoint()) return endPoint->GetSettings().carrierDetectTime;
  return m_env.store.getInteger("EndPointParameters", "CarrierDetectTime", 0);
}

bool CCorvaneDlg::CarrierDetect_Touch(const std::string& address) {
  m_carrier.SetHoldTime(CarrierDetectTime());
  return m_carrier.Touch(address);
}

void CCorvaneDlg::Button_ExternalChannelBusy(const foundation::INTERFACE_CHANNEL_MSG& r) {
  CTRACE(5, "Enter - Button_ExternalChannelBusy");
  const int channel = static_cast<int>(r.channel);
  const std::string device(foundation::fieldText(r.szDevice));
  const std::string address = engine::CLinkThread::MakeChannelAddress(channel, device);
  const std::string time = ClockDateText(r.stamp);
  const auto writeBusy = [&] {
    if (TestMode()) engine::PostInfoText(DialogQueue(), fmt::sprintf(kChannelBusyText, time, channel, device));
  };
  writeBusy();
  // A carrier already known: the report only keeps it alive.
  if (CarrierDetect_Contains(address)) {
    CarrierDetect_Touch(address);
    CTRACE(5, "Exit - Button_ExternalChannelBusy: carrier of {} refreshed", address);
    return;
  }
  OperatorPage* page = nullptr;
  CallButton* button = Button_FindByAddress(address, nullptr, &page);
  if (button == nullptr || button->GetState() == kStateUnavailable) {
    CTRACE(5, "Exit - Button_ExternalChannelBusy: no usable button for {}", address);
    return;
  }
  if (IsRadioChannel(channel, device)) {
    if (CarrierDetectTime() != 0) CarrierDetect_Touch(address);
    if (button->GetState() == kStateConnected) {
      Button_SetBlinkMode(button->buttonId, kBlink250);
      if (TestMode()) engine::PostInfoText(DialogQueue(), fmt::sprintf(kCarrierText, time, channel, device));
      if (page != nullptr) Page_SetTabBlink(page->GetPageId(), kBlink250);
    } else {
      writeBusy();
    }
  } else {
    if (button->GetState() != kStateConnected) SetBusyElsewhere(*button);
    writeBusy();
  }
  CTRACE(5, "Exit - Button_ExternalChannelBusy");
}

void CCorvaneDlg::Button_ExternalChannelFree(const foundation::INTERFACE_CHANNEL_MSG& r) {
  const int channel = static_cast<int>(r.channel);
  const std::string device(foundation::fieldText(r.szDevice));
  const std::string address = engine::CLinkThread::MakeChannelAddress(channel, device);
  if (TestMode())
    engine::PostInfoText(DialogQueue(), fmt::sprintf(kChannelFreeText, ClockDateText(r.stamp), channel, device));
  CallButton* button = Button_FindByAddress(address, nullptr, nullptr);
  if (button == nullptr || button->GetState() == kStateUnavailable) return;
  const std::uint32_t state = button->GetState();
  if (IsRadioChannel(channel, device)) {
    // With carrier detection on, the carrier table ends the carrier when its hold time runs out.
    if (CarrierDetectTime() != 0) return;
    Button_SetBlinkMode(button->buttonId, kBlinkSteady);
    if (state != kStateConnected) button->SetState(kStateIdle);
    return;
  }
  Button_SetBlinkMode(button->buttonId, kBlinkSteady);
  if (state != kStateConnected && state != kStateMarked) button->SetState(kStateIdle);
  button->SetBlocked(false);  // the simplex-answered mark goes with the call
}

void CCorvaneDlg::OnHostLost(const foundation::HOST_STATE_MSG& r) {
  std::string ip;
  CallButton* button = hostButton(*this, r, ip);
  if (button == nullptr) return;
  if (TestMode())
    engine::PostInfoText(DialogQueue(), fmt::sprintf(kHostLostText, foundation::FormatTimeStamp(r.stamp), ip));
  button->SetState(kStateUnavailable);
}

void CCorvaneDlg::OnHostStateUpdate(const foundation::HOST_STATE_MSG& r) {
  std::string ip;
  CallButton* button = hostButton(*this, r, ip);
  if (button == nullptr) return;
  if (TestMode())
    engine::PostInfoText(DialogQueue(), fmt::sprintf(kHostAvailableText, foundation::FormatTimeStamp(r.stamp), ip));
  if (button->GetState() != kStateUnavailable) return;
  button->SetState(kStateReady);
  Button_SetBlinkMode(button->buttonId, kBlinkSteady);
}

void CCorvaneDlg::OnTerminalBusy(const foundation::HOST_STATE_MSG& r) {
  Button_HostBusy(*this, notify::AddressText(r.address));
}

void CCorvaneDlg::OnTerminalFree(const foundation::HOST_STATE_MSG& r) {
  std::string ip;
  if (CallButton* button = hostButton(*this, r, ip)) {
    const std::uint32_t state = button->GetState();
    if (state != kStateConnected && state != kStateIncoming && state != kStateListening && state != kStateMarked)
      button->SetState(kStateIdle);
  }
}

void CCorvaneDlg::OnHostBusy(const foundation::HOST_STATE_MSG& r) {
  std::string ip;
  CallButton* button = hostButton(*this, r, ip);
  if (button != nullptr && button->GetState() != kStateConnected) Button_SetBlinkMode(button->buttonId, kBlink500);
}

void CCorvaneDlg::OnHostFree(const foundation::HOST_STATE_MSG& r) {
  std::string ip;
  CallButton* button = hostButton(*this, r, ip);
  if (button != nullptr && button->GetState() != kStateSimplexAnswered)
    Button_SetBlinkMode(button->buttonId, kBlinkSteady);
}

}  // namespace ui
