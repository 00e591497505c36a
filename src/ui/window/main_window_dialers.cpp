// The main window's dialers and the call generator's calls: each posts the request a press (or release)
// of a call button for the number would post, so the dispatch thread places or clears the call as for
// that press.
#include "ui/window/main_window.h"

#include "call/my_endpoint.h"
#include "foundation/message_codes.h"
#include "platform/trace.h"
#include "ui/panel/call_button.h"

namespace ui {

void CCorvaneDlg::DialViaAtcGateway(const std::string& number) { dial(DialOperation::ViaAtcGateway, number); }

void CCorvaneDlg::DialViaCityGateway(const std::string& number) { dial(DialOperation::ViaCityGateway, number); }

void CCorvaneDlg::DialNumber(const std::string& number) { dial(DialOperation::Number, number); }

void CCorvaneDlg::OnGeneratorCallStart(const std::string& address) { dial(DialOperation::GeneratorStart, address); }

void CCorvaneDlg::OnGeneratorCallStop(const std::string& address) { dial(DialOperation::GeneratorStop, address); }

void CCorvaneDlg::dial(DialOperation operation, const std::string& number) {
  call::CMyEndPoint* endPoint = GetEndPoint();
  DialGateways gateways;
  if (endPoint != nullptr) {
    const call::EndPointSettings settings = endPoint->GetSettings();
    gateways = {settings.atcGateway, settings.atcGatewayPrefix, settings.cityGateway, settings.cityGatewayPrefix};
  } else if (operation == DialOperation::ViaAtcGateway || operation == DialOperation::ViaCityGateway) {
    CTRACE(2, "Dialling {} through a gateway refused: there is no endpoint to name the gateway", number);
    return;
  }
  const DialPlan plan = PlanDial(operation, number, gateways);
  if (plan.clickSound) m_LinkQueue.Post(foundation::KEY_CLICK_SOUND);
  if (plan.clearsDialString) ClearDialString();
  const std::string alias = plan.ownAlias && endPoint != nullptr ? endPoint->GetFirstLocalAliasName() : std::string();
  foundation::USER_REQUEST_MSG request = BuildDialRequest(plan, alias, engine::CLinkSettings::GetCurrentReciveDevice(),
                                                          engine::CLinkSettings::GetCurrentTransmitDevice());
  if (CallButton* button = Button_FindByAddress(plan.lookupKey, nullptr, nullptr)) {
    // The party has a button: its own request goes, and the button shows the call.
    button->GetButtonProperty(request.property);
    if (plan.pressedLook)
      button->SwitchOn();
    else
      button->SwitchOff();
  }
  CTRACE(4, "Dialler: {:#06x} for {} ({})", plan.code, plan.lookupKey, plan.keyText);
  m_DispatchQueue.Post(plan.code, sizeof request, &request);
}

}  // namespace ui
