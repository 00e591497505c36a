// Held and retrieved calls on the panel: the call's button turns blue while held and green again when
// retrieved; a call without a button shows its state on the release keys. A hold that failed makes the
// button (or every release key) blink as held until the button error timer makes it steady again.
#include "ui/window/main_window.h"

#include "engine/journal.h"
#include "foundation/channel_address.h"
#include "foundation/host_address.h"
#include "foundation/number_plan.h"
#include "foundation/record_text.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"
#include "ui/panel/blink_mode.h"
#include "ui/panel/call_button.h"
#include "ui/panel/call_state.h"
#include "ui/window/stamp_text.h"

#include <fmt/printf.h>

#include <algorithm>

namespace ui {

namespace {

// The function number under which the release keys are looked up; they stand in for a call that
// has no button.
constexpr std::uint32_t kReleaseFunction = 4;

// postHoldText passes exactly two strings, the time and the party's name, so a format given to it
// must hold two %s in that order. The format is a plain pointer there, so a mismatch shows only at
// run time.
constexpr const char* kHeldText = "%s\nСоединение переведено в режим удержания\nАбонент:%s\n\n";
constexpr const char* kRetrievedText = "%s\nСоединение переведено в режим разговора\nАбонент:%s\n\n";
constexpr const char* kRemoteHeldText = "%s\nСоединение переведено в режим удержания удаленным пользователем\nАбонент:%s\n\n";
constexpr const char* kRemoteRetrievedText =
    "%s\nСоединение переведено в режим разговора удаленным пользователем\nАбонент:%s\n\n";
constexpr const char* kHoldFailedText = "%s\nСоединение не может быть переведено в режим удержания\nАбонент:%s\n\n";
constexpr const char* kConferenceHeldText = "%s\nКонференция '%s' переведена в режим удержания\n\n";
constexpr const char* kConferenceRetrievedText = "%s\nКонференция '%s' переведена в режим разговора\n\n";

/// The record's remote address after its first "$" (all of it without one).
std::string RemoteAddress(const foundation::HOLD_STATE_PROPERTY_MSG& r) {
  const std::string text(foundation::fieldText(r.szAddress));
  const auto dollar = text.find('$');
  // Only the first "$" counts: "a$b$c" gives "b$c", and "b" comes back unchanged.
  return dollar == std::string::npos ? text : text.substr(dollar + 1);
}

/// Writes a hold event's text with the current time and the party's name; the party's address.
std::string postHoldText(CCorvaneDlg& w, const char* format, const foundation::HOLD_STATE_PROPERTY_MSG& r) {
  const std::string address = RemoteAddress(r);
  engine::PostInfoText(w.DialogQueue(), fmt::sprintf(format, foundation::GetCurrentTimeString(),
                                                     foundation::NumberPlan::ConvertIp2Name(address)));
  // The address is returned unconverted, because the button helpers test its form; the converted
  // name is only for the text.
  return address;
}

// Changes only the state; a blink mode set earlier on the keys stays as it is.
void setReleaseKeysState(CCorvaneDlg& w, std::uint32_t state) {
  for (CallButton* key : w.Button_GetListByFunction(kReleaseFunction)) key->SetState(state);
}

// Shows a local hold. The button is looked up by id, and the address is consulted only when that
// lookup finds nothing.
void Button_Held(CCorvaneDlg& w, const std::string& address, std::uint32_t id) {
  if (CallButton* button = w.Button_FindById(id, nullptr, nullptr)) {
    button->SetState(kStateHeld);
    button->SwitchOff();
    // Other connections without a button are shown on the release keys, so these turn held too,
    // even though this call has its own button. Their blinking is stopped first.
    if (!w.NoButtonConnections().empty())
      for (CallButton* key : w.Button_GetListByFunction(kReleaseFunction)) {
        w.Button_SetBlinkMode(key->buttonId, kBlinkSteady);
        key->SetState(kStateHeld);
      }
  } else if (!foundation::IsHostAddress(address)) {
    // Reached without a button and only for an address that is not a host address; for a host
    // address the panel stays unchanged.
    setReleaseKeysState(w, kStateHeld);
  }
}

// The counterpart of Button_Held, with the same fallback to the release keys, but a call with its
// own button leaves those keys alone.
void Button_Retrieved(CCorvaneDlg& w, const std::string& address, std::uint32_t id) {
  if (CallButton* button = w.Button_FindById(id, nullptr, nullptr)) {
    button->SetState(kStateConnected);
    button->SwitchOn();
  } else if (!foundation::IsHostAddress(address)) {
    setReleaseKeysState(w, kStateConnected);
  }
}

void Button_RemoteHeld(CCorvaneDlg& w, const std::string& address, std::uint32_t id, bool releaseLook) {
  if (CallButton* button = w.Button_FindById(id, nullptr, nullptr)) {
    button->SetState(kStateHeld);
    // The state becomes held in either case; switching off needs both the caller's flag and a
    // local channel address.
    if (releaseLook && foundation::IsLocalChannelAddress(address)) button->SwitchOff();
  } else {
    // Unlike Button_Held, this fallback does not look at the address, so a host address also
    // changes the release keys.
    setReleaseKeysState(w, kStateHeld);
  }
}

// The address is not used and stays unnamed; the parameter keeps the signature in line with the
// other helpers.
void Button_RemoteRetrieved(CCorvaneDlg& w, const std::string&, std::uint32_t id) {
  if (CallButton* button = w.Button_FindById(id, nullptr, nullptr)) {
    w.Button_SetBlinkMode(button->buttonId, kBlinkSteady);
    button->SetState(kStateConnected);
    button->SwitchOn();
  } else {
    setReleaseKeysState(w, kStateConnected);
  }
}

}  // namespace

void CCorvaneDlg::OnConnectionHeld(const foundation::HOLD_STATE_PROPERTY_MSG& r) {
  // The argument is evaluated before the call, so the text is posted before the button changes.
  // The handlers below rely on the same nesting.
  Button_Held(*this, postHoldText(*this, kHeldText, r), r.request.property.buttonId);
}

void CCorvaneDlg::OnConferenceHeld(const foundation::HOLD_STATE_PROPERTY_MSG& r) {
  // For a conference, the name converted from the record's address fills the quoted place in the
  // text.
  Button_Held(*this, postHoldText(*this, kConferenceHeldText, r), r.request.property.buttonId);
}

void CCorvaneDlg::OnConnectionRetrieved(const foundation::HOLD_STATE_PROPERTY_MSG& r) {
  Button_Retrieved(*this, postHoldText(*this, kRetrievedText, r), r.request.property.buttonId);
}

void CCorvaneDlg::OnConferenceRetrieved(const foundation::HOLD_STATE_PROPERTY_MSG& r) {
  Button_Retrieved(*this, postHoldText(*this, kConferenceRetrievedText, r), r.request.property.buttonId);
}

void CCorvaneDlg::OnConnectionRemoteHeld(const foundation::HOLD_STATE_PROPERTY_MSG& r) {
  Button_RemoteHeld(*this, postHoldText(*this, kRemoteHeldText, r), r.request.property.buttonId, true);
}

void CCorvaneDlg::OnConnectionRemoteHeld2(const foundation::HOLD_STATE_PROPERTY_MSG& r) {
  // Differs from OnConnectionRemoteHeld only in the flag: the button turns held but is never
  // switched off here.
  Button_RemoteHeld(*this, postHoldText(*this, kRemoteHeldText, r), r.request.property.buttonId, false);
}

void CCorvaneDlg::OnConnectionRemoteRetrieved(const foundation::HOLD_STATE_PROPERTY_MSG& r) {
  Button_RemoteRetrieved(*this, postHoldText(*this, kRemoteRetrievedText, r), r.request.property.buttonId);
}

void CCorvaneDlg::OnHoldFailed(const foundation::HOLD_STATE_PROPERTY_MSG& r) {
  const std::string address(foundation::fieldText(r.szAddress));
  // Keeps what stands before "@": "12@gate" gives "12". Without "@" find returns npos and substr
  // yields the whole address. The time in this text comes from the record's stamp, not from the
  // current clock.
  const std::string caller = address.substr(0, address.find('@'));
  engine::PostInfoText(DialogQueue(), fmt::sprintf(kHoldFailedText, ClockDateText(r.stamp), caller));
  Button_HoldFailed(r.request.property.buttonId);
}

void CCorvaneDlg::Button_HoldFailed(std::uint32_t id) {
  std::vector<CallButton*> marked;
  if (CallButton* button = Button_FindById(id, nullptr, nullptr)) {
    // Only the call's own button is switched off; release keys standing in for it just change
    // state and blink.
    button->SwitchOff();
    marked.push_back(button);
  } else {
    marked = Button_GetListByFunction(kReleaseFunction);
  }
  // Each button is entered in m_errorButtons as it starts blinking, so the timer started after the
  // loop knows all of them. With no button and no release keys the loop does nothing.
  for (CallButton* button : marked) {
    button->SetState(kStateHeld);
    m_errorButtons.Add(button->buttonId);
    Button_SetBlinkMode(button->buttonId, kBlink125);
  }
  // Every button of this failure blinks for a full second before the first of them is made steady.
  m_errorButtons.Start();
}

}  // namespace ui
