/*
 * Turns a dialer or generator operation into a postable request in two steps: PlanDial settles
 * address, key text and code, and BuildDialRequest copies the plan's texts into a fresh record.
 * The posting code, click, clearing and pressed look stay in the plan for the caller to act on.
 * Neither step keeps state between calls.
 */
#include "ui/window/dial_requests.h"

#include "foundation/message_codes.h"
#include "foundation/record_text.h"
#include "foundation/time_stamp.h"

namespace ui {

DialPlan PlanDial(DialOperation operation, const std::string& number, const DialGateways& gateways) {
  DialPlan plan;
  plan.keyText = kTelephoneDialerKeyText;
  plan.ownAlias = true;
  plan.code = foundation::BUTTON_DOWN;
  switch (operation) {
    case DialOperation::ViaAtcGateway:
    case DialOperation::ViaCityGateway: {
      const bool atc = operation == DialOperation::ViaAtcGateway;
      plan.gateway = atc ? gateways.atcGateway : gateways.cityGateway;
      plan.address = (atc ? gateways.atcPrefix : gateways.cityPrefix) + number;
      // Prefix "9", number "123" and gateway "gw" give the address "9123" and the lookup key
      // "9123@gw".
      plan.lookupKey = plan.address + "@" + plan.gateway;
      plan.clickSound = true;
      // The exchange dialer keeps what was keyed so far; the city dialer starts afresh.
      plan.clearsDialString = !atc;
      break;
    }
    case DialOperation::Number:
      plan.address = plan.lookupKey = number;
      plan.clearsDialString = true;
      break;
    case DialOperation::GeneratorStart:
    case DialOperation::GeneratorStop:
      plan.address = plan.lookupKey = number;
      plan.keyText = kCallGeneratorKeyText;
      // The stop shares the start's address and lookup key, so both find the same button.
      if (operation == DialOperation::GeneratorStop) {
        plan.ownAlias = false;
        plan.code = foundation::BUTTON_UP;
        plan.pressedLook = false;
      }
      break;
  }
  return plan;
}

foundation::USER_REQUEST_MSG BuildDialRequest(const DialPlan& plan, const std::string& alias,
                                              const std::string& speaker, const std::string& microphone) {
  using foundation::copyText;
  // Value initialisation zeroes the record, so whatever is not set below, such as an unwanted
  // alias, stays empty or 0.
  foundation::USER_REQUEST_MSG request{};
  foundation::GetTimeStamp(&request.stamp);
  foundation::BUTTON_PROPERTY_MSG& property = request.property;
  copyText(property.address, plan.address);
  if (plan.ownAlias) copyText(property.alias, alias);
  copyText(property.gateway, plan.gateway);
  copyText(property.caption, plan.keyText);
  copyText(property.speaker, speaker);
  copyText(property.microphone, microphone);
  property.connectSpeaker = property.connectMicrophone = 1;
  property.fromButton = 1;
  return request;
}

}  // namespace ui
