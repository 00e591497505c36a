// Incoming and cleared calls on the panel: the button that takes a call (or every general-answer button),
// the answer handed back to the link thread, and the buttons and page tabs put back when a call ends.
#include "ui/window/main_window.h"

#include "engine/journal.h"
#include "engine/link_settings.h"
#include "foundation/channel_address.h"
#include "foundation/message_codes.h"
#include "foundation/msg_time.h"
#include "foundation/number_plan.h"
#include "foundation/record_text.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"
#include "ui/panel/blink_mode.h"
#include "ui/panel/call_button.h"
#include "ui/panel/call_state.h"
#include "ui/panel/operator_page.h"
#include "ui/panel/operator_sheet.h"
#include "ui/panel/tab_bar.h"
#include "ui/window/button_references.h"

#include <fmt/printf.h>

#include <algorithm>

namespace ui {

namespace {

// The function number of the general-answer buttons, which ring for callers that have no button of
// their own.
constexpr std::uint32_t kGeneralAnswerFunction = 3;

constexpr const char* kIncomingText = "%s\nВходящий вызов\nАбонент: %s\n\n";
// The only text here with three places: the time, the caller and the party that forwarded the
// call. The others take the time and the party.
constexpr const char* kForwardedText = "%s\nВходящий вызов\nАбонент: %s\nПереадресован с абонента: %s\n\n";
constexpr const char* kUrgentText = "%s\nЭкстренный вызов\nАбонент: %s\n\n";
constexpr const char* kCancelledText = "%s\nОтмена входящего вызова\nАбонент: %s\n\n";

/// The part of an address after its first "$" (all of it without one).
std::string LookupAddress(std::string_view address) {
  const auto dollar = address.find('$');
  // "a$b" gives "b". Buttons are looked up by this form, and m_NoButtonCallers holds it too.
  return std::string(dollar == std::string_view::npos ? address : address.substr(dollar + 1));
}

// The parameter type accepts only arrays of exactly 128 characters, so a field of another size
// does not compile.
std::string Text(const char (&field)[128]) { return std::string(foundation::fieldText(field)); }

/// The request of a button: its properties, not from a press.
foundation::USER_REQUEST_MSG ButtonRequest(CallButton& button) {
  foundation::USER_REQUEST_MSG request{};
  button.GetButtonProperty(request.property);
  // Cleared after GetButtonProperty has filled the record, so that a value written there by the
  // button cannot remain.
  request.property.fromButton = 0;
  return request;
}

bool PageHasState(const OperatorPage& page, std::initializer_list<std::uint32_t> states) {
  for (const std::uint32_t state : states)
    if (!page.GetButtonsByState(state).empty()) return true;
  // An empty list of states also ends here, with false.
  return false;
}

}  // namespace

std::string CCorvaneDlg::CallerLabel(const std::string& address) const {
  const std::string lookup = LookupAddress(address);
  // The number plan comes first; only when it gives no number is the label built from the gateway.
  std::string label = foundation::NumberPlan::ConvertIp2Number(lookup);
  if (!label.empty()) return label;
  return GatewayPartyLabel(lookup);
}

std::string CCorvaneDlg::GatewayPartyLabel(const std::string& address) const {
  std::string number;
  std::string gateway;
  // An address that does not split, or has no gateway part, is shown unchanged.
  if (!foundation::SplitAddress(address, number, gateway) || gateway.empty()) return address;
  // The gateways are named straight: the city gateway by "DefaultCityGatewayName", the exchange gateway
  // by "DefaultAtcGatewayName".
  const platform::ConfigStore& store = m_env.store;
  // Starts as the gateway's own address, so a gateway that matches neither setting is still shown.
  // Number 123 on the city gateway, with the name set to "City", gives "123 [City]".
  std::string name = gateway;
  if (gateway == store.getString("EndPointParameters", "DefaultCityGateway"))
    name = store.getString("EndPointParameters", "DefaultCityGatewayName");
  else if (gateway == store.getString("EndPointParameters", "DefaultAtcGateway"))
    name = store.getString("EndPointParameters", "DefaultAtcGatewayName");
  return number + " [" + name + "]";
}

// Posts the text, queues the call and then takes one of three ways: the caller's own button, an
// immediate request for a local channel without a button, or the general-answer buttons.
void CCorvaneDlg::Connection_Incoming(const foundation::INCOMING_CALL_PROPERTY_MSG& r) {
  const std::string address = Text(r.szAddress);
  const std::string time = foundation::GetMsgTime(r);
  // A listening call is only kept out of the information texts; the queue and the buttons below
  // still handle it.
  if (!r.callData.bListeningCall) {
    if (r.callData.bCallDataText)
      engine::PostInfoText(DialogQueue(), fmt::sprintf(kForwardedText, time, foundation::NumberPlan::ConvertIp2Name(address),
                                                       foundation::NumberPlan::ConvertIp2Name(Text(r.callData.szCallDataText))));
    else
      engine::PostInfoText(DialogQueue(), fmt::sprintf(kIncomingText, time, CallerLabel(address)));
  }
  foundation::BUTTON_ATTACH_MSG answer = AnswerRecord(r);
  // Done before the ways part, so each of them leaves the call in the queue;
  // Button_ConnectionCleared takes it out by its token.
  m_handlers->IncomingQueue_AddCall(r);

  const std::string lookup = LookupAddress(address);
  OperatorPage* page = nullptr;
  if (CallButton* button = Button_FindByAddress(lookup, nullptr, &page)) {
    answer.request = ButtonRequest(*button);
    // A button of type 1 with automatic answer sends the call request at once and its state is not
    // touched here. Otherwise the button starts to ring and is merely attached to the call.
    if (answer.request.property.type == 1 && answer.request.property.autoAnswer != 0) {
      LinkQueue().Post(foundation::DIALOG_CALL_REQUEST, sizeof answer, &answer);
      if (page != nullptr) Page_SetTabBlink(page->GetPageId(), kBlink125);
    } else {
      button->SetState(kStateIncoming);
      Button_SetBlinkMode(button->buttonId, kBlink250);
      LinkQueue().Post(foundation::ATTACH_BUTTON_TO_CALL, sizeof answer, &answer);
      if (page != nullptr) Page_SetTabBlink(page->GetPageId(), kBlink250);
    }
    return;
  }
  // A local channel without a button is requested directly; the general-answer buttons do not ring
  // and the caller is not remembered.
  if (foundation::IsLocalChannelAddress(lookup)) {
    LinkQueue().Post(foundation::DIALOG_CALL_REQUEST, sizeof answer, &answer);
    return;
  }
  for (CallButton* general : Button_GetListByFunction(kGeneralAnswerFunction)) {
    general->SetState(kStateIncoming);
    Button_SetBlinkMode(general->buttonId, kBlink500);
  }
  // No button supplies the audio devices here, so the currently set receive and transmit devices
  // go into the request.
  SetCallDevices(answer.request.property, engine::CLinkSettings::GetCurrentReciveDevice(),
                 engine::CLinkSettings::GetCurrentTransmitDevice());
  LinkQueue().Post(foundation::ATTACH_BUTTON_TO_CALL, sizeof answer, &answer);
  // Each address is kept once, however often it calls. The list decides when the general-answer
  // buttons stop ringing, so the entry must have the same form that Connection_Cleared passes on.
  if (std::find(m_NoButtonCallers.begin(), m_NoButtonCallers.end(), lookup) == m_NoButtonCallers.end())
    m_NoButtonCallers.push_back(lookup);
}

void CCorvaneDlg::Connection_LineIncoming(const foundation::INCOMING_CALL_PROPERTY_MSG& r) {
  const std::string address = Text(r.szAddress);
  // The text shows what stands before "@", so "555@line" appears as "555", while the button is
  // looked up by the part after "$".
  engine::PostInfoText(DialogQueue(),
                       fmt::sprintf(kIncomingText, foundation::GetMsgTime(r), address.substr(0, address.find('@'))));
  CallButton* button = Button_FindByAddress(LookupAddress(address), nullptr, nullptr);
  // Without a button only the text remains: nothing is attached and the general-answer buttons do
  // not ring.
  if (button == nullptr) return;
  foundation::BUTTON_ATTACH_MSG answer = AnswerRecord(r);
  answer.request = ButtonRequest(*button);
  // Must follow the assignment above, which replaces the whole request and would wipe a stamp set
  // earlier.
  foundation::GetTimeStamp(&answer.request.stamp);
  button->SetState(kStateIncoming);
  Button_SetBlinkMode(button->buttonId, kBlink250);
  LinkQueue().Post(foundation::ATTACH_BUTTON_TO_CALL, sizeof answer, &answer);
}

void CCorvaneDlg::Connection_IncomingAlert(const foundation::INCOMING_CALL_PROPERTY_MSG& r) {
  const std::string address = Text(r.szAddress);
  const foundation::CALL_PROPERTY_DATA& data = r.callData;
  // Forwarding is tested first, so a forwarded line call still gets its text although the next
  // branch would silence it.
  if (data.bCallDataText) {
    engine::PostInfoText(DialogQueue(), fmt::sprintf(kForwardedText, foundation::GetMsgTime(r),
                                                     foundation::NumberPlan::ConvertIp2Name(address),
                                                     foundation::NumberPlan::ConvertIp2Name(Text(data.szCallDataText))));
  } else if (data.bAnsweringSide && (data.bLineCall || data.bGgsLineCall)) {
    // Leaves the method altogether, so the simplex handling below is skipped as well.
    return;
  } else {
    engine::PostInfoText(DialogQueue(), fmt::sprintf(kIncomingText, foundation::GetMsgTime(r),
                                                     foundation::NumberPlan::ConvertIp2Name(address)));
  }
  if (!data.bSimplexCall) return;
  OperatorPage* page = nullptr;
  CallButton* button = Button_FindByAddress(LookupAddress(address), nullptr, &page);
  // Only the answering side of a simplex call marks its button.
  if (button == nullptr || !data.bAnsweringSide) return;
  button->SetState(kStateIncoming);
  Button_SetBlinkMode(button->buttonId, kBlink125);
  if (page != nullptr) Page_SetTabBlink(page->GetPageId(), kBlink125);
  // The block lasts until Button_ConnectionCleared or Button_Release lifts it.
  button->SetBlocked(true);
}

// Posts the text only; neither a button nor the queue is touched.
void CCorvaneDlg::Connection_IncomingQueued(const foundation::INCOMING_CALL_PROPERTY_MSG& r) {
  engine::PostInfoText(DialogQueue(), fmt::sprintf(kUrgentText, foundation::GetMsgTime(r),
                                                   foundation::NumberPlan::ConvertIp2Name(Text(r.szAddress))));
}

void CCorvaneDlg::Connection_Cleared(const foundation::CONNECTION_CLEARED_PROPERTY_MSG& c) {
  const std::string address = Text(c.szAddress);
  engine::PostInfoText(DialogQueue(), fmt::sprintf(kCancelledText, foundation::GetMsgTime(c), CallerLabel(address)));
  // The token identifies the call in the queue, the address finds its button.
  Button_ConnectionCleared(Text(c.szToken), LookupAddress(address));
}

void CCorvaneDlg::Button_ConnectionCleared(const std::string& token, const std::string& address) {
  // Comes before the button lookup, so a call without a button leaves the queue too.
  m_handlers->IncomingQueue_RemoveCall(token);
  OperatorPage* page = nullptr;
  CallButton* button = Button_FindByAddress(address, nullptr, &page);
  if (button == nullptr) {
    std::erase(m_NoButtonCallers, address);
    // With two such callers waiting, the first one cleared leaves the general-answer buttons
    // ringing; the second empties the list and returns them to idle.
    if (m_NoButtonCallers.empty())
      for (CallButton* general : Button_GetListByFunction(kGeneralAnswerFunction)) {
        Button_SetBlinkMode(general->buttonId, kBlinkSteady);
        general->SetState(kStateIdle);
      }
    return;
  }
  Button_SetBlinkMode(button->buttonId, kBlinkSteady);
  const std::uint32_t state = button->GetState();
  if (state != kStateUnavailable) {
    // A button still incoming or simplex-answered becomes marked, while a connected one, for
    // example, becomes idle. An unavailable button skips this and stays unavailable.
    button->SetState(state == kStateIncoming || state == kStateSimplexAnswered ? kStateMarked : kStateIdle);
    button->SetBlocked(false);
  }
  if (button->GetType() == 2) button->SwitchOff();
  if (page == nullptr) return;
  // Runs after the button has its new state, so the ended call no longer counts. With a connected
  // or held button left the tab shows connected, and it goes on blinking only if another call is
  // still incoming.
  if (!PageHasState(*page, {kStateConnected, kStateHeld})) {
    Page_SetTabState(page->GetPageId(), kStateReady);
    Page_SetTabBlink(page->GetPageId(), kBlinkSteady);
  } else if (!PageHasState(*page, {kStateIncoming})) {
    Page_SetTabState(page->GetPageId(), kStateConnected);
    Page_SetTabBlink(page->GetPageId(), kBlinkSteady);
  } else {
    Page_SetTabState(page->GetPageId(), kStateConnected);
    Page_SetTabBlink(page->GetPageId(), kBlink250);
  }
}

void CCorvaneDlg::Button_Release(std::uint32_t id, const std::string& address) {
  OperatorSheet* panel = nullptr;
  OperatorPage* page = nullptr;
  CallButton* button = nullptr;
  // A special id is a weak key, so the address is tried first and the id second; for an ordinary
  // id the order is reversed.
  if (foundation::IsSpecialButtonId(id)) {
    button = Button_FindByAddress(address, &panel, &page);
    if (button == nullptr) button = Button_FindById(id, &panel, &page);
  } else {
    button = Button_FindById(id, &panel, &page);
    if (button == nullptr) button = Button_FindByAddress(address, &panel, &page);
  }
  if (button == nullptr) {
    // A call without a button has only its entry in the list to clear; the host state and the tabs
    // are not touched.
    std::erase(m_NoButtonConnections, address);
    return;
  }
  Button_SetBlinkMode(button->buttonId, kBlinkSteady);
  const std::uint32_t state = button->GetState();
  if (state == kStateUnavailable) {
    button->SwitchOff();
    // Set again after SwitchOff, so the button ends up unavailable whatever SwitchOff does to its
    // state.
    button->SetState(kStateUnavailable);
  } else {
    if (state == kStateSimplexAnswered) {
      // Without the setting the button becomes idle; with it set, the simplex call stays visible
      // as marked.
      const bool asNoAnswer = m_env.store.getBoolean("EndPointParameters", "SimplexCallAsNoAnswer", false);
      button->SetState(asNoAnswer ? kStateMarked : kStateIdle);
    } else if (state != kStateBusyElsewhere && state != kStateMarked) {
      // Busy elsewhere and marked are kept, since they do not describe the call being released.
      button->SetState(kStateIdle);
    }
    button->SwitchOff();
    button->SetBlocked(false);
  }
  // Placed before the page test, which may return, so the update is requested for every release
  // that found a button.
  m_workers.Notify().UpdateHostState(address);
  if (page == nullptr || PageHasState(*page, {kStateConnected, kStateHeld, kStateIncoming, kStateSimplexAnswered}))
    return;
  // Reached only when no button of the page is connected, held, incoming or simplex-answered; the
  // default page timer restarts only then.
  Page_SetTabBlink(page->GetPageId(), kBlinkSteady);
  Page_SetTabState(page->GetPageId(), kStateReady);
  panel->tabBar().RestartDefaultPageTimer();
}

void CCorvaneDlg::Connection_ButtonRelease(const foundation::CONNECTION_CLEARED_PROPERTY_MSG& c) {
  // Passes both keys, and Button_Release decides which to try first.
  Button_Release(c.request.property.buttonId, Text(c.szAddress));
}

}  // namespace ui
