// Each dialer posts the request a press (or release) of a call button for the number would post, so the
// dispatch thread places or clears the call as for that press.
#include "ui/window/window_dialers.h"

#include "call/my_endpoint.h"
#include "engine/link_settings.h"
#include "foundation/message_codes.h"
#include "platform/trace.h"
#include "ui/panel/call_button.h"

namespace ui {

// Both queues are held by reference and must outlive the dialers.
WindowDialers::WindowDialers(foundation::Queue& linkQueue, foundation::Queue& dispatchQueue, DialerLinks links)
    : m_linkQueue(linkQueue), m_dispatchQueue(dispatchQueue), m_links(std::move(links)) {}

void WindowDialers::DialViaAtcGateway(const std::string& number) { dial(DialOperation::ViaAtcGateway, number); }

void WindowDialers::DialViaCityGateway(const std::string& number) { dial(DialOperation::ViaCityGateway, number); }

void WindowDialers::DialNumber(const std::string& number) { dial(DialOperation::Number, number); }

void WindowDialers::OnGeneratorCallStart(const std::string& address) { dial(DialOperation::GeneratorStart, address); }

void WindowDialers::OnGeneratorCallStop(const std::string& address) { dial(DialOperation::GeneratorStop, address); }

// All five public dialers end here and differ only in the operation. PlanDial turns it into a
// plan, and the plan decides on the click, the emptied dial string, the alias, the button's look
// and the message code.
void WindowDialers::dial(DialOperation operation, const std::string& number) {
  call::CMyEndPoint* endPoint = m_links.endPoint();
  DialGateways gateways;
  // Only the two gateway operations need the endpoint. A plain number or a generator call goes on
  // without one, with default gateways and an empty alias.
  if (endPoint != nullptr) {
    const call::EndPointSettings settings = endPoint->GetSettings();
    // Filled by position, so the order must match the members of DialGateways.
    gateways = {settings.atcGateway, settings.atcGatewayPrefix, settings.cityGateway, settings.cityGatewayPrefix};
  } else if (operation == DialOperation::ViaAtcGateway || operation == DialOperation::ViaCityGateway) {
    CTRACE(2, "Dialling {} through a gateway refused: there is no endpoint to name the gateway", number);
    return;
  }
  const DialPlan plan = PlanDial(operation, number, gateways);
  if (plan.clickSound) m_linkQueue.Post(foundation::KEY_CLICK_SOUND);
  // The plan is already made, so emptying the dial string cannot change what is dialled.
  if (plan.clearsDialString) m_links.clearDialString();
  const std::string alias = plan.ownAlias && endPoint != nullptr ? endPoint->GetFirstLocalAliasName() : std::string();
  foundation::USER_REQUEST_MSG request = BuildDialRequest(plan, alias, engine::CLinkSettings::GetCurrentReciveDevice(),
                                                          engine::CLinkSettings::GetCurrentTransmitDevice());
  if (CallButton* button = m_links.findButton(plan.lookupKey)) {
    // The party has a button: its own request goes, and the button shows the call.
    button->GetButtonProperty(request.property);
    if (plan.pressedLook)
      button->SwitchOn();
    else
      button->SwitchOff();
  }
  CTRACE(4, "Dialler: {:#06x} for {} ({})", plan.code, plan.lookupKey, plan.keyText);
  // Posted last, because a button found above may still have changed the request.
  m_dispatchQueue.Post(plan.code, sizeof request, &request);
}

}  // namespace ui
