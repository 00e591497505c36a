/*
 * Builds call requests and answer records from copies of the button records, so no index lock is
 * held while a request is filled. ConnectionButtonRequest always yields a request, falling back to
 * chosen devices, while RefreshButtonRequest changes its argument only when a button is found.
 */
#include "ui/window/button_references.h"

#include "foundation/channel_address.h"
#include "foundation/record_text.h"
#include "foundation/time_stamp.h"

#include <cstring>

namespace ui {

void SetCallDevices(foundation::BUTTON_PROPERTY_MSG& property, const std::string& speaker,
                    const std::string& microphone) {
  foundation::copyText(property.speaker, speaker);
  foundation::copyText(property.additionalSpeaker, speaker);
  foundation::copyText(property.microphone, microphone);
  foundation::copyText(property.additionalMicrophone, microphone);
  property.connectSpeaker = property.connectMicrophone = 1;
  property.secondSpeakerEnabled = property.secondMicrophoneEnabled = 1;
}

foundation::BUTTON_ATTACH_MSG AnswerRecord(const foundation::INCOMING_CALL_PROPERTY_MSG& call) {
  // Zero-initialised, so every field not copied below stays zero.
  foundation::BUTTON_ATTACH_MSG answer{};
  // The sizes are those of the answer's fields, so the call's token and address fields must be at
  // least as long.
  std::memcpy(answer.szToken, call.szToken, sizeof answer.szToken);
  std::memcpy(answer.szAddress, call.szAddress, sizeof answer.szAddress);
  answer.stamp = call.stamp;
  return answer;
}

foundation::USER_REQUEST_MSG ConnectionButtonRequest(const ButtonIndex& index, const std::string& address,
                                                     const std::function<CallDevices()>& devices) {
  foundation::USER_REQUEST_MSG request{};
  foundation::GetTimeStamp(&request.stamp);
  if (const auto record = index.GetPropertyByAddress(address)) {
    request.property = *record;
  } else {
    foundation::BUTTON_PROPERTY_MSG& property = request.property;
    std::string user;
    std::string host;
    // For "21@gw" the address becomes "21" and the gateway "gw"; if the split fails, both keep
    // their zeroed, empty state.
    if (foundation::SplitAddress(address, user, host)) {
      foundation::copyText(property.address, user);
      foundation::copyText(property.gateway, host);
    }
    // An empty `devices` function gives empty device names, yet SetCallDevices still sets all four
    // connection flags.
    const CallDevices chosen = devices ? devices() : CallDevices{};
    SetCallDevices(property, chosen.speaker, chosen.microphone);
  }
  // Cleared after both branches, because a record copied from the index may carry a press flag of
  // its own.
  request.property.fromButton = 0;
  return request;
}

bool RefreshButtonRequest(const ButtonIndex& index, foundation::USER_REQUEST_MSG& request) {
  // Joins the two fields into the form the index searches: "21" with gateway "gw" gives "21@gw",
  // and without a gateway it stays "21".
  std::string address(foundation::fieldText(request.property.address));
  const std::string_view gateway = foundation::fieldText(request.property.gateway);
  if (!gateway.empty()) address.append("@").append(gateway);
  const std::uint32_t id = request.property.buttonId;
  std::optional<foundation::BUTTON_PROPERTY_MSG> record;
  if (!foundation::IsSpecialButtonId(id)) record = index.GetProperty(id);
  // Reached for special ids and also for an ordinary id no longer in the index, so a button now
  // listed under another id is still found by its address.
  if (!record) record = index.GetPropertyByAddress(address);
  if (!record) return false;
  // The replacement is built apart and assigned whole, so nothing of the old request survives in
  // it.
  foundation::USER_REQUEST_MSG fresh{};
  foundation::GetTimeStamp(&fresh.stamp);
  fresh.property = *record;
  fresh.property.fromButton = 0;
  request = fresh;
  return true;
}

}  // namespace ui
