// ui/window/dial_requests.h - The requests of the main window's dialers and of the call generator: a dial
// becomes the same request a call button would post, either the request of the button that already has
// the address or one built from default values. Built here without widgets; the window fills the
// request from a button when it has one.
#pragma once

#include "foundation/button_records.h"

#include <cstdint>
#include <string>

namespace ui {

/// The exchange (ATC) and city gateways of the endpoint and the prefixes their numbers are dialled with.
struct DialGateways {
  std::string atcGateway;
  std::string atcPrefix;
  std::string cityGateway;
  std::string cityPrefix;
};

enum class DialOperation { ViaAtcGateway, ViaCityGateway, Number, GeneratorStart, GeneratorStop };

/// What one dialer operation does: the address and key text its request carries, the address of the
/// button that would stand for it, and the code it is posted with.
struct DialPlan {
  std::string address;
  std::string lookupKey;  // the full address of a button for the same party
  std::string keyText;    // the caption of a request built without a button
  std::string gateway;    // empty: none
  bool ownAlias = false;  // the endpoint's first alias goes into the request
  std::uint32_t code = 0;  // BUTTON_DOWN or BUTTON_UP
  bool clickSound = false;
  bool clearsDialString = false;
  bool pressedLook = true;  // the look a found button takes: pushed in, or released (the generator's stop)
};

inline constexpr const char* kTelephoneDialerKeyText = "telephone dialer";
inline constexpr const char* kCallGeneratorKeyText = "call generator";

/// The plan of `operation` for `number` (the record's address for the generator's two operations).
DialPlan PlanDial(DialOperation operation, const std::string& number, const DialGateways& gateways);

/// The request of a plan for which no button exists, stamped now: address, alias (when the plan wants
/// it), gateway and key text, button id, mode, type, function and state 0, `speaker` and `microphone`
/// connected, press flag 1; every other field zero. Texts are cut to 127 bytes.
foundation::USER_REQUEST_MSG BuildDialRequest(const DialPlan& plan, const std::string& alias,
                                              const std::string& speaker, const std::string& microphone);

}  // namespace ui
