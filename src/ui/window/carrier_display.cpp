// Carrier and squelch on the panel: the loss reports of the carrier scan put a channel's button back to
// idle (unless a new carrier report came meanwhile), and a station's squelch-on report from another
// terminal counts as a carrier report for the station's channel buttons.
#include "ui/window/main_window.h"

#include "call/my_endpoint.h"
#include "engine/link_settings.h"
#include "foundation/globals.h"
#include "foundation/radio_channel_groups.h"
#include "foundation/radiostation_accessors.h"
#include "foundation/record_text.h"
#include "foundation/station_list.h"
#include "ui/panel/blink_mode.h"
#include "ui/panel/call_button.h"
#include "ui/panel/call_state.h"
#include "ui/panel/operator_page.h"
#include "ui/window/information_texts.h"

#include <fmt/format.h>

#include <chrono>
#include <ctime>

namespace ui {

namespace {

using foundation::RadioChannelGroups;

/// Local time as "hh:mm:ss  d.M.yyyy", with milliseconds after the seconds when `millisecond` is given.
std::string LocalTimeText(std::time_t seconds, int millisecond = -1) {
  std::tm local{};
  localtime_r(&seconds, &local);
  // The default of -1 leaves the fraction out, while 0 is a real value and prints ".000"; 7 prints
  // ".007".
  const std::string fraction = millisecond >= 0 ? fmt::format(".{:03}", millisecond) : std::string();
  // Day and month are not padded. tm_mon counts from 0 and tm_year from 1900, hence the additions.
  return fmt::format("{:02}:{:02}:{:02}{}  {}.{}.{}", local.tm_hour, local.tm_min, local.tm_sec, fraction,
                     local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
}

std::string CurrentTimeText() {
  // Seconds and milliseconds come from one clock reading, so the fraction belongs to the second
  // shown.
  const auto now = std::chrono::system_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return LocalTimeText(std::chrono::system_clock::to_time_t(now), static_cast<int>(ms));
}

/// A station as its description followed by its id in parentheses.
std::string StationText(const std::string& station) {
  return foundation::Radiostation_GetDescription(station) + " (" + station + ")";
}

}  // namespace

void CCorvaneDlg::OnCarrierLost(const foundation::INTERFACE_CHANNEL_MSG& r) {
  const int channel = static_cast<int>(r.channel);
  const std::string device(foundation::fieldText(r.szDevice));
  // The message carries channel and device separately, so the address is put together again to
  // serve as the key for the carrier table and the button lookup.
  const std::string address = engine::CLinkSettings::MakeChannelAddress(channel, device);
  // Written before the table is checked, so in test mode a loss is shown even when a newer carrier
  // report leaves the button untouched.
  if (foundation::g_bTerminalTestMode != 0)
    foundation::PostInfoString(DialogQueue(), texts::kCarrierLost, LocalTimeText(r.stamp.seconds), channel, device);
  // A carrier report that came after the scan keeps the channel as it is.
  if (CarrierDetect_Contains(address)) return;
  OperatorPage* page = nullptr;
  CallButton* button = Button_FindByAddress(address, nullptr, &page);
  if (button == nullptr) return;
  const std::uint32_t state = button->GetState();
  // For a channel of group 1 or 2, an unavailable button is left alone and a connected one only
  // stops blinking, since the call outlasts the carrier. Any other state becomes idle.
  if (RadioChannelGroups::IsGroup1Channel(channel, device) || RadioChannelGroups::IsGroup2Channel(channel, device)) {
    if (state != kStateUnavailable) {
      Button_SetBlinkMode(button->buttonId, kBlinkSteady);
      if (state != kStateConnected) button->SetState(kStateIdle);
    }
    // The tab stops blinking only when no button on the page blinks any more. This button's own
    // mode is reset first; otherwise it could still be counted here.
    if (page != nullptr && page->GetBlinkingButtons().empty()) Page_SetTabBlink(page->GetPageId(), kBlinkSteady);
    return;
  }
  if (state == kStateUnavailable) return;
  // On the remaining channels a marked button keeps its state and blinking, but the block below is
  // lifted for it too.
  if (state != kStateMarked) {
    Button_SetBlinkMode(button->buttonId, kBlinkSteady);
    if (state != kStateConnected) button->SetState(kStateIdle);
  }
  button->SetBlocked(false);
}

void CCorvaneDlg::OnRemoteCarrierLost(const std::string& address) {
  if (foundation::g_bTerminalTestMode != 0) {
    // An address in neither group leaves the side null, and no text is written.
    const char* side = RadioChannelGroups::IsRemoteGroup1Address(address)   ? "приемнике"
                       : RadioChannelGroups::IsRemoteGroup2Address(address) ? "передатчике"
                                                                            : nullptr;
    if (side != nullptr)
      foundation::PostInfoString(DialogQueue(), texts::kSquelchOff, CurrentTimeText(), side,
                                 StationText(foundation::Radiostation_GetIdfOnControl(address)));
  }
  CallButton* button = Button_FindByAddress(address, nullptr, nullptr);
  if (button == nullptr) return;
  // Blinking ends whatever the state; marked and connected buttons then keep their state and the
  // others become idle.
  Button_SetBlinkMode(button->buttonId, kBlinkSteady);
  const std::uint32_t state = button->GetState();
  if (state != kStateMarked && state != kStateConnected) button->SetState(kStateIdle);
}

void CCorvaneDlg::OnSquelchOn(const foundation::RADIO_RECEIVE_MSG& r) {
  const std::string station(foundation::fieldText(r.szStationId));
  // Only the low byte tells the kind of channel, so 0x0101 counts as 1, the receiver.
  const bool receiver = (r.channelKind & 0xFF) == 1;
  if (foundation::g_bTerminalTestMode != 0)
    foundation::PostInfoString(DialogQueue(), texts::kSquelchOn, CurrentTimeText(),
                               receiver ? "приёмнике" : "передатчике", StationText(station));
  // Zero means carrier detection is off. An entry made now would have no hold time and would be
  // reported lost after the 300 ms margin alone.
  if (CarrierDetectTime() == 0) return;
  std::vector<CallButton*> buttons;
  if (receiver)
    buttons = Button_GetListByRadiostation(station);
  else if ((r.channelKind & 0xFF) == 2)
    buttons = Button_GetListByRadiostationTransmitter(station);
  // Each button found gets its entry in the carrier table, but only a connected one blinks. A kind
  // other than 1 or 2 leaves the list empty, and nothing happens.
  for (CallButton* button : buttons) {
    CarrierDetect_Touch(button->GetFullAddress());
    if (button->GetState() == kStateConnected) Button_SetBlinkMode(button->buttonId, kBlink125);
  }
}

}  // namespace ui
