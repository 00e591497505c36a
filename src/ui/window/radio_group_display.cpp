// Radio groups on the panel: a group worked as a whole lights its group button and presses or releases
// its stations' receive or transmit buttons silently, labelled with the group; the station the group's
// voter selected carries the selection mark; and the auto-redial mark of a subscriber's button.
#include "ui/window/main_window.h"

#include "foundation/config_text.h"
#include "foundation/info_message.h"
#include "foundation/message_codes.h"
#include "foundation/number_plan.h"
#include "foundation/radio_channel_groups.h"
#include "foundation/record_text.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"
#include "ui/panel/blink_mode.h"
#include "ui/panel/call_button.h"
#include "ui/panel/call_state.h"

namespace ui {

namespace {

using foundation::RadioChannelGroups;
using Str = std::string_view;

constexpr foundation::InfoText<Str, Str> kAutoRedialOn{"{}\nРежим автодозвона ВКЛЮЧЕН\nАбонент: {}\n\n"};
constexpr foundation::InfoText<Str, Str> kAutoRedialOff{"{}\nРежим автодозвона ВЫКЛЮЧЕН\nАбонент: {}\n\n"};

enum class RadioGroupButtons { Receive, ReceiveThenTransmit, Transmit };

/// The radio group handlers: the group button's look, then each station's buttons pressed or released.
void onRadioGroup(CCorvaneDlg& w, const std::string& list, bool on, RadioGroupButtons kind, bool labels) {
  const std::vector<std::string> elements = foundation::config_text::SplitDropEmpty(list, ';');
  if (elements.size() < 2) return;
  const std::string group = engine::CLinkThread::GetRadioGroupIdf(elements.front());
  if (group.empty()) return;
  if (CallButton* groupButton = w.Button_FindByAddress(elements.front(), nullptr, nullptr)) {
    w.Button_SetBlinkMode(groupButton->buttonId, kBlinkSteady);
    groupButton->SetState(on ? kStateConnected : kStateIdle);
    if (on)
      groupButton->SwitchOn();
    else
      groupButton->SwitchOff();
    w.Button_ResetPageTab(groupButton->buttonId);
  }

  bool error = false;
  // A station shown unavailable is never pressed from here: the error signal sounds instead.
  const auto press = [&](CallButton& button) {
    if (button.GetState() == kStateUnavailable)
      error = true;
    else if (on)
      button.SimulatePress(false);
    else
      button.SimulateRelease(false);
    button.update();
  };
  const std::string label = on ? group : std::string();
  // The transmit handler's list names the group first and its stations after it; the others treat every
  // element as a station, which finds no buttons for the group's own number.
  const std::size_t first = kind == RadioGroupButtons::ReceiveThenTransmit ? 1 : 0;
  for (std::size_t i = first; i < elements.size(); ++i) {
    const std::string& station = elements[i];
    CallButton* receive = kind == RadioGroupButtons::Transmit
                              ? nullptr
                              : w.Button_FindByAddress(RadioChannelGroups::GetGroup1FullAddress(station), nullptr, nullptr);
    CallButton* transmit = kind == RadioGroupButtons::Receive
                               ? nullptr
                               : w.Button_FindByAddress(RadioChannelGroups::GetGroup2FullAddress(station), nullptr, nullptr);
    if (receive != nullptr) {
      if (labels && kind == RadioGroupButtons::Receive) {
        receive->SetVnsText(label);
        if (!on) receive->SetSelected(false);
      }
      if (labels && kind == RadioGroupButtons::ReceiveThenTransmit) receive->SetRtrText(label);
      press(*receive);
    }
    if (transmit != nullptr && (kind == RadioGroupButtons::Transmit || transmit->GetState() != kStateUnavailable)) {
      if (labels) transmit->SetRtrText(label);
      press(*transmit);
    }
  }
  if (error) w.LinkQueue().Post(foundation::PLAY_ERROR_SOUND);
}

}  // namespace

void CCorvaneDlg::OnRadioGroupReceive(const std::string& list, bool on) {
  onRadioGroup(*this, list, on, RadioGroupButtons::Receive, true);
}

void CCorvaneDlg::OnRadioGroupTransmit(const std::string& list, bool on) {
  onRadioGroup(*this, list, on, RadioGroupButtons::ReceiveThenTransmit, true);
}

void CCorvaneDlg::OnRadioGroupReceivePress(const std::string& list, bool on) {
  onRadioGroup(*this, list, on, RadioGroupButtons::Receive, false);
}

void CCorvaneDlg::OnRadioGroupTransmitPress(const std::string& list, bool on) {
  onRadioGroup(*this, list, on, RadioGroupButtons::Transmit, false);
}

void CCorvaneDlg::Button_SelectRadiostation(const std::string& group, const std::string& station) {
  for (const std::string& member : engine::CLinkThread::GetRadioGroupTokensOnIdf(group)) {
    CallButton* button = Button_FindByAddress(RadioChannelGroups::GetGroup1FullAddress(member), nullptr, nullptr);
    if (button == nullptr) continue;
    button->SetSelected(member == station);
  }
}

void CCorvaneDlg::OnAutoRedial(const std::string& address, bool on) {
  CallButton* button = Button_FindByAddress(address, nullptr, nullptr);
  if (button == nullptr) return;
  button->SetAutoMark(on);
  foundation::PostInfoString(DialogQueue(), on ? kAutoRedialOn : kAutoRedialOff, foundation::GetCurrentTimeString(),
                             foundation::NumberPlan::ConvertIp2Name(address));
}

void CCorvaneDlg::Button_SwitchOn(const foundation::USER_REQUEST_MSG& request) {
  const foundation::BUTTON_PROPERTY_MSG& property = request.property;
  const std::string_view address = foundation::fieldText(property.address);
  const std::string_view gateway = foundation::fieldText(property.gateway);
  std::string full(address);
  if (!gateway.empty()) full.append("@").append(gateway);
  CTRACE(5, "Enter - Button_SwitchOn\t{}@{}", address, gateway);
  Button_ConnectionEstablished(full, nullptr);
  CTRACE(5, "Exit - Button_SwitchOn\t{}@{}", address, gateway);
}

}  // namespace ui
