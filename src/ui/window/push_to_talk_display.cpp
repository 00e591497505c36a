// Push-to-talk, the foot pedal and function indicators on the panel: a key that keys stations presses
// their control buttons silently, keys loudspeaker lines through the function-10 buttons, and lights the
// buttons it names; an unavailable station is never pressed, and the error signal sounds once instead.
#include "ui/window/main_window.h"

#include "foundation/config_text.h"
#include "foundation/message_codes.h"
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
using foundation::config_text::SplitDropEmpty;

/// The element of a push-to-talk list that keys the loudspeaker lines.
constexpr std::string_view kLoudspeakerLines = "GGS";

constexpr std::uint32_t kLoudspeakerLineFunction = 10;
constexpr std::uint32_t kListeningMixerFunction = 16;

/// Shows the button lit (connected and pressed) or back to idle.
void ShowIndicator(CallButton& button, bool on) {
  button.SetState(on ? kStateConnected : kStateIdle);
  if (on)
    button.SwitchOn();
  else
    button.SwitchOff();
}

/// The pedal button's address: elements each closed by "+", else (without a "+") joined by "*".
std::vector<std::string> PedalAddresses(const std::string& text) {
  return SplitDropEmpty(text, text.find('+') != std::string::npos ? '+' : '*');
}

}  // namespace

void CCorvaneDlg::OnPttChanged(const std::string& list, bool pressed) {
  bool error = false;
  for (const std::string& element : SplitDropEmpty(list, ';')) {
    if (element == kLoudspeakerLines) {
      for (CallButton* button : Button_GetListByFunction(kLoudspeakerLineFunction)) {
        foundation::USER_REQUEST_MSG request{};
        button->GetButtonProperty(request.property);
        request.property.fromButton = 1;
        foundation::GetTimeStamp(&request.stamp);
        if (pressed)
          button->SwitchOn();
        else
          button->SwitchOff();
        DispatchQueue().Post(pressed ? foundation::BUTTON_DOWN_SILENT : foundation::BUTTON_UP_SILENT, sizeof request,
                             &request);
      }
      continue;
    }
    const std::string control = RadioChannelGroups::GetControlFullAddress(element);
    CallButton* button = Button_FindByAddress(control.empty() ? element : control, nullptr, nullptr);
    if (button == nullptr) continue;
    if (button->GetState() == kStateUnavailable) {
      error = true;
    } else if (control.empty()) {
      Button_SetBlinkMode(button->buttonId, kBlinkSteady);
      ShowIndicator(*button, pressed);
    } else if (pressed) {
      button->SimulatePress(false);
    } else {
      button->SimulateRelease(false);
    }
  }
  if (error) LinkQueue().Post(foundation::PLAY_ERROR_SOUND);
}

void CCorvaneDlg::OnPttPedal(const foundation::USER_REQUEST_MSG& request, bool down) {
  const std::string text(foundation::fieldText(request.property.address));
  for (const std::string& address : PedalAddresses(text)) {
    CallButton* button = Button_FindByAddress(address, nullptr, nullptr);
    if (button == nullptr) continue;
    if (down)
      button->SimulatePress(true);
    else
      button->SimulateRelease(false);
  }
}

void CCorvaneDlg::OnPttPedalStations(bool on) {
  for (const std::string& station : engine::CLinkThread::GetPttPedalStations()) {
    const std::string control = RadioChannelGroups::GetControlFullAddress(station);
    CallButton* button = control.empty() ? nullptr : Button_FindByAddress(control, nullptr, nullptr);
    if (button == nullptr) continue;
    if (on)
      button->SimulatePress(true);
    else
      button->SimulateRelease(true);
  }
}

void CCorvaneDlg::OnFunctionIndicator(std::uint32_t function, bool on) {
  for (CallButton* button : Button_GetListByFunction(function)) {
    Button_SetBlinkMode(button->buttonId, kBlinkSteady);
    ShowIndicator(*button, on);
  }
}

void CCorvaneDlg::OnListeningMixerState(std::uint32_t id) {
  for (CallButton* button : Button_GetListByFunction(kListeningMixerFunction)) {
    if (button->buttonId != id) continue;
    Button_SetBlinkMode(id, kBlinkSteady);
    ShowIndicator(*button, false);
  }
}

}  // namespace ui
