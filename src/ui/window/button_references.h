// ui/window/button_references.h - The requests the call layer and the link thread take from the call
// buttons: the sound devices and flags of the button that stands for a call, or defaults for a call
// without one, and the answer record of an offered call. They read the copy of the buttons
// (ButtonIndex), so they run on any thread and never wait for the user-interface thread, whatever it
// does to the panels meanwhile.
#pragma once

#include "foundation/button_records.h"
#include "foundation/call_records.h"
#include "ui/window/button_index.h"

#include <functional>
#include <string>

namespace ui {

/// The devices a call without a button of its own talks on.
struct CallDevices {
  std::string speaker;
  std::string microphone;
};

/// Both speakers and both microphones on the given devices, all four connected.
void SetCallDevices(foundation::BUTTON_PROPERTY_MSG& property, const std::string& speaker,
                    const std::string& microphone);

/// The answer record of an offered call: token, address and stamp copied, no call data.
foundation::BUTTON_ATTACH_MSG AnswerRecord(const foundation::INCOMING_CALL_PROPERTY_MSG& call);

/// The request a connection keeps for `address`, stamped now with press flag 0: its button's, else one
/// whose address and gateway are the parts of `address` around its "@" (both empty without one) on the
/// devices `devices` gives (asked only then).
foundation::USER_REQUEST_MSG ConnectionButtonRequest(const ButtonIndex& index, const std::string& address,
                                                     const std::function<CallDevices()>& devices);

/// Rewrites `request` from the button it was made for, looked up by its address (with "@" and its gateway
/// when it has one) alone for a special id, else by its id and then by that address. The whole request is
/// replaced by the button's, stamped now with press flag 0; without a button it stays byte for byte as it
/// was. True when it was rewritten.
bool RefreshButtonRequest(const ButtonIndex& index, foundation::USER_REQUEST_MSG& request);

}  // namespace ui
