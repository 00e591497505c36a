// The lists of call buttons the handlers ask for: by USB device, by the devices of a radio station, by a
// station's channels and by external line, over every panel in creation order.
#include "ui/window/main_window.h"

#include "foundation/channel_address.h"
#include "foundation/config_text.h"
#include "foundation/number_plan.h"
#include "foundation/radio_channel_groups.h"
#include "foundation/radiostation_accessors.h"
#include "platform/trace.h"
#include "ui/panel/call_button.h"
#include "ui/panel/operator_sheet.h"

#include <algorithm>

namespace ui {

namespace {

// Dropping null lets callers pass a lookup's result straight in. A button found again keeps its
// first position.
void AppendOnce(std::vector<CallButton*>& buttons, CallButton* button) {
  if (button != nullptr && std::find(buttons.begin(), buttons.end(), button) == buttons.end())
    buttons.push_back(button);
}

}  // namespace

// Joins the panels' own lists in the order of m_PagePanels, keeping each panel's order within it.
std::vector<CallButton*> CCorvaneDlg::Button_GetListByDevice(const std::string& device) const {
  CTRACE(5, "CCorvaneDlg::Button_GetListByDevice - ENTER");
  std::vector<CallButton*> buttons;
  for (const auto& [id, sheet] : m_PagePanels) {
    const auto found = sheet->Button_GetListByDevice(device);
    buttons.insert(buttons.end(), found.begin(), found.end());
  }
  CTRACE(5, "CCorvaneDlg::Button_GetListByDevice - EXIT");
  return buttons;
}

// Starts with the buttons that name the device as an additional device, then adds those at the
// addresses of the allowed stations that use it. An input device leads to the group 1 address, an
// output device to the control and group 2 addresses.
std::vector<CallButton*> CCorvaneDlg::Button_GetListByStationDevice(const std::string& device) const {
  std::vector<CallButton*> buttons;
  for (const auto& [id, sheet] : m_PagePanels) {
    const auto found = sheet->Button_GetListByAdditionalDevice(device);
    buttons.insert(buttons.end(), found.begin(), found.end());
  }
  using foundation::RadioChannelGroups;
  const auto appendAt = [&](const std::string& address) {
    // A station may lack one of these addresses, and an address may have no button; neither adds
    // anything to the list.
    if (!address.empty()) AppendOnce(buttons, Button_FindByAddress(address, nullptr, nullptr));
  };
  // Stored device names are compared as the monitor reports them: trimmed and in lower case.
  const auto sameDevice = [&](const std::string& stored) {
    using namespace foundation::config_text;
    // Both sides are normalised, so a stored "USB Audio " matches "usb audio" and the caller need
    // not prepare its argument.
    return ToLowerAscii(Trim(stored)) == ToLowerAscii(Trim(device));
  };
  for (const std::string& station : foundation::Radiostation_GetAllowed()) {
    // The input and output checks are independent, so a station using one device for both
    // contributes all three addresses.
    if (sameDevice(foundation::Radiostation_GetInputDevice(station)))
      appendAt(RadioChannelGroups::GetGroup1FullAddress(station));
    if (sameDevice(foundation::Radiostation_GetOutputDevice(station))) {
      appendAt(RadioChannelGroups::GetControlFullAddress(station));
      appendAt(RadioChannelGroups::GetGroup2FullAddress(station));
    }
  }
  return buttons;
}

// Finds the station's control device, takes the buttons of that device from all panels and keeps
// those whose address has one of `channels`. With channels 1 and 3 wanted and buttons on channels
// 1, 2 and 3, the first and third are returned in the order they were found.
std::vector<CallButton*> CCorvaneDlg::stationButtons(const std::string& station,
                                                     std::initializer_list<int> channels) const {
  // Only the device is used from this call; the channel it also reports plays no part, as the
  // callers name the channels they want.
  int controlChannel = 0;
  const std::string device = foundation::RadioChannelGroups::GetControlDevice(station, controlChannel);
  std::vector<CallButton*> buttons;
  // A station without a control device has no buttons to offer, and an empty name must not reach
  // the device lookup.
  if (device.empty()) return buttons;
  for (CallButton* button : Button_GetListByDevice(device)) {
    int channel = 0;
    std::string onDevice;
    // The channel is compared only after the address has parsed, so the initial 0 is never taken
    // for a real channel.
    if (foundation::ParseChannelAddress(button->GetFullAddress(), channel, onDevice) &&
        std::find(channels.begin(), channels.end(), channel) != channels.end())
      buttons.push_back(button);
  }
  return buttons;
}

// Each button is tested once against the whole set, so two equal channel numbers do not list it
// twice.
std::vector<CallButton*> CCorvaneDlg::Button_GetListOfRadiostation(const std::string& station) const {
  using foundation::RadioChannelGroups;
  return stationButtons(
      station, {RadioChannelGroups::GetControlChannel(station), RadioChannelGroups::GetGroup1ChannelOf(station),
                RadioChannelGroups::GetGroup2ChannelOf(station)});
}

// Group 1 is the channel that Button_GetListByStationDevice ties to the station's input device.
std::vector<CallButton*> CCorvaneDlg::Button_GetListByRadiostation(const std::string& station) const {
  return stationButtons(station, {foundation::RadioChannelGroups::GetGroup1ChannelOf(station)});
}

// Group 2 is one of the two channels tied to the station's output device; the control channel has
// its own lookup.
std::vector<CallButton*> CCorvaneDlg::Button_GetListByRadiostationTransmitter(const std::string& station) const {
  return stationButtons(station, {foundation::RadioChannelGroups::GetGroup2ChannelOf(station)});
}

std::vector<CallButton*> CCorvaneDlg::Button_GetListByRadiostationControl(const std::string& station) const {
  return stationButtons(station, {foundation::RadioChannelGroups::GetControlChannel(station)});
}

std::vector<CallButton*> CCorvaneDlg::Button_GetListByExternalLine(const std::string& line) const {
  std::vector<CallButton*> buttons;
  for (const auto& [id, sheet] : m_PagePanels) {
    const auto found = sheet->Button_GetListByExternalLine(line);
    buttons.insert(buttons.end(), found.begin(), found.end());
  }
  return buttons;
}

// The buttons assigned to the line come first, and the one whose own address is `line` goes last.
// Without such a button the result equals the plain lookup.
std::vector<CallButton*> CCorvaneDlg::Button_GetListByExternalLineEx(const std::string& line) const {
  std::vector<CallButton*> buttons = Button_GetListByExternalLine(line);
  if (CallButton* button = Button_FindByAddress(line, nullptr, nullptr)) buttons.push_back(button);
  return buttons;
}

}  // namespace ui
