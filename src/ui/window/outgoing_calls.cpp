// Outgoing calls on the panel: the calling button shows pressed and idle until the call comes through,
// and the information window names the party called.
#include "ui/window/main_window.h"

#include "foundation/number_plan.h"
#include "foundation/record_text.h"
#include "foundation/time_stamp.h"
#include "ui/panel/blink_mode.h"
#include "ui/panel/call_button.h"
#include "ui/panel/call_state.h"
#include "ui/window/information_texts.h"

namespace ui {

void CCorvaneDlg::Connection_Outgoing(const foundation::USER_REQUEST_MSG& request) {
  const foundation::BUTTON_PROPERTY_MSG& property = request.property;
  std::string address(foundation::fieldText(property.address));
  const std::string_view gateway = foundation::fieldText(property.gateway);
  if (!gateway.empty()) address.append("@").append(gateway);
  std::string party = foundation::NumberPlan::ConvertIp2Number(address);
  if (party.empty()) party = foundation::fieldText(property.address);
  foundation::PostInfoString(DialogQueue(), texts::kOutgoingCall, foundation::GetCurrentTimeString(), party);

  const std::uint32_t id = property.buttonId;
  CallButton* button = nullptr;
  if (foundation::IsSpecialButtonId(id)) {
    button = Button_FindByAddress(address, nullptr, nullptr);
    if (button == nullptr) button = Button_FindById(id, nullptr, nullptr);
  } else {
    button = Button_FindById(id, nullptr, nullptr);
    if (button == nullptr) button = Button_FindByAddress(address, nullptr, nullptr);
  }
  if (button == nullptr) return;
  Button_SetBlinkMode(button->buttonId, kBlinkSteady);
  button->SetState(kStateIdle);
  button->SetBlocked(false);  // a new call is not the simplex call answered before
  if (!button->IsOn()) button->SwitchOn();
}

}  // namespace ui
