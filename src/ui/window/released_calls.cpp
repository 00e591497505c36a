// Released calls and unanswered transfers: the call's button goes back to idle and the information window
// says who was disconnected, why and after how long (or that a listening call or a station channel
// ended); a dial without a button that failed shows its reason on the dialer; a transferred call that
// nobody took is written again and answered: through its party's button, or without one on the general
// answer's devices.
#include "ui/window/main_window.h"

#include "engine/link_settings.h"
#include "foundation/channel_address.h"
#include "foundation/message_codes.h"
#include "foundation/msg_time.h"
#include "foundation/number_plan.h"
#include "foundation/radio_channel_groups.h"
#include "foundation/record_text.h"
#include "foundation/station_list.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"
#include "ui/dialogs/dlg_dialer.h"
#include "ui/dialogs/page_dialogs.h"
#include "ui/panel/call_button.h"
#include "ui/window/button_references.h"
#include "ui/window/call_end_texts.h"
#include "ui/window/information_texts.h"

namespace ui {

namespace {

using foundation::RadioChannelGroups;

std::string Text(const char (&field)[128]) { return std::string(foundation::fieldText(field)); }

/// A call the dialers placed without a button (no button shows its end) that never came through, for a
/// reason other than the operator's own clearing.
bool IsFailedDial(const foundation::CONNECTION_CLEARED_PROPERTY_MSG& c) {
  constexpr std::uint32_t kClearedByOperator = 0;
  const foundation::BUTTON_PROPERTY_MSG& property = c.request.property;
  return property.buttonId == 0 && foundation::fieldText(property.caption) == kTelephoneDialerKeyText &&
         c.duration == 0 && c.callEndReason != kClearedByOperator;
}

}  // namespace

void CCorvaneDlg::Connection_Released(const foundation::CONNECTION_CLEARED_PROPERTY_MSG& c) {
  Connection_ButtonRelease(c);
  const std::optional<std::string_view> reason = CallEndReasonText(c.callEndReason);
  if (!reason) return;
  const std::string time = foundation::GetMsgTime(c);
  const std::string address = Text(c.szAddress);
  const foundation::CALL_PROPERTY_DATA& data = c.callData;
  const std::string duration = CallDurationText(c.duration);
  if (data.bListeningCall) {
    if (data.bAnsweringSide) return;
    std::string name = foundation::NumberPlan::ConvertIp2Name(address);
    std::string host;
    if (name.empty() && !foundation::SplitAddress(address, name, host)) name = address;
    foundation::PostInfoString(DialogQueue(), texts::kListeningOff, time, duration, name);
    return;
  }
  if (data.bAnsweringSide && (data.bGgsLineCall || data.bLineCall)) return;
  const foundation::BUTTON_PROPERTY_MSG& property = c.request.property;
  if (property.isStation || RadioChannelGroups::IsRemoteRadioControlAddress(address)) {
    const std::string id = Text(property.stationId);
    const std::string description = id.empty() ? std::string() : foundation::Radiostation_GetDescription(id);
    if (id.empty() && description.empty()) return;
    const auto flagOr = [&](std::uint32_t flag, bool (*remote)(const std::string&)) {
      return flag != 0 || remote(address);
    };
    if (flagOr(property.isStationGroup1, RadioChannelGroups::IsRemoteGroup1Address))
      foundation::PostInfoString(DialogQueue(), texts::kReceiverOff, time, description);
    else if (flagOr(property.isStationGroup2, RadioChannelGroups::IsRemoteGroup2Address))
      foundation::PostInfoString(DialogQueue(), texts::kTransmitterOff, time, description);
    // A push-to-talk channel's end is written by the report of its transmit time.
    else if (!flagOr(property.isStationControl, RadioChannelGroups::IsRemoteGroup3Address))
      foundation::PostInfoString(DialogQueue(), texts::kConnectionReleased, time,
                                 foundation::NumberPlan::ConvertIp2Name(address), *reason, duration);
    return;
  }
  if (data.bSwitchAddress || c.bAudioPaired) return;
  std::string shown = foundation::NumberPlan::ConvertIp2Name(address);
  if (shown.empty()) shown = GatewayPartyLabel(address);
  foundation::PostInfoString(DialogQueue(), texts::kConnectionReleased, time, shown, *reason, duration);
  if (IsFailedDial(c)) {
    CTRACE(3, "Dial of {} failed: {}", shown, *reason);
    m_dialogs->Dialer().ShowDialFailure(shown, *reason);
  }
}

void CCorvaneDlg::Connection_TransferTimeout(const foundation::INCOMING_CALL_PROPERTY_MSG& r) {
  const std::string remote = Text(r.szAddress);
  const std::string caller = remote.substr(0, remote.find('@'));
  const std::size_t dollar = remote.find('$');
  const std::string address = dollar == std::string::npos ? remote : remote.substr(dollar + 1);
  foundation::PostInfoString(DialogQueue(), texts::kIncomingCall, foundation::GetMsgTime(r), caller);
  CallButton* button = Button_FindByAddress(address, nullptr, nullptr);
  if (button == nullptr) {
    // The transfer was agreed in the consultation call: the call is answered as the general answer key
    // would answer it, so that it never rings unseen until its party gives up. The address is the one the
    // link thread filed the offered call under.
    CTRACE(3, "Transfer time-out of {}: no button for the party; the call is answered on the intercom's devices",
           address);
    foundation::BUTTON_ATTACH_MSG answer = AnswerRecord(r);
    foundation::copyText(answer.szAddress, address);
    foundation::GetTimeStamp(&answer.request.stamp);
    SetCallDevices(answer.request.property, engine::CLinkSettings::GetCurrentReciveDevice(),
                   engine::CLinkSettings::GetCurrentTransmitDevice());
    LinkQueue().Post(foundation::DIALOG_CALL_REQUEST, sizeof answer, &answer);
    return;
  }
  foundation::USER_REQUEST_MSG request{};
  foundation::GetTimeStamp(&request.stamp);
  button->GetButtonProperty(request.property);
  request.property.fromButton = 0;
  LinkQueue().Post(foundation::USER_CALL_BEGIN, sizeof request, &request);
}

}  // namespace ui
