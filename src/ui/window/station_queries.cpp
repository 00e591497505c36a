/*
 * Answers questions about stations from a list of button marks guarded by one mutex. Replace swaps
 * in a whole new list and Update changes one entry in place. The queries first turn a station's
 * name into a device and channel, or into a full address, and then search the list under the lock.
 * The helpers ending in Locked expect the caller to hold the mutex, and the pointers they return
 * into the list may be used only while it is held.
 */
#include "ui/window/station_queries.h"

#include "foundation/channel_address.h"
#include "foundation/radio_channel_groups.h"

#include <algorithm>

namespace ui {

namespace {

using foundation::RadioChannelGroups;

bool OnChannel(const StationButtonMark& button, int& channel, std::string& device) {
  return foundation::ParseChannelAddress(button.addressKey, channel, device);
}

}  // namespace

void StationQueries::Replace(std::vector<StationButtonMark> buttons) {
  // The filtering works on the caller's list before the lock is taken, so readers wait only for
  // the swap. The old entries leave in the parameter and are freed after the lock is released.
  std::erase_if(buttons, [](const StationButtonMark& button) {
    int channel = 0;
    std::string device;
    return !OnChannel(button, channel, device);
  });
  std::lock_guard lock(m_StationQueryLock);
  m_buttons.swap(buttons);
}

// Changes the first entry with this id; an id that Replace left out is ignored.
void StationQueries::Update(std::uint32_t id, std::uint32_t state, bool selected) {
  std::lock_guard lock(m_StationQueryLock);
  for (StationButtonMark& button : m_buttons)
    if (button.id == id) {
      button.state = state;
      button.selected = selected;
      return;
    }
}

ReceiveChannel ReceiveChannelOf(const std::string& station) {
  ReceiveChannel receive;
  int controlChannel = 0;
  receive.device = RadioChannelGroups::GetControlDevice(station, controlChannel);
  // Only the device is taken from the control lookup; its channel number is dropped in favour of
  // the group 1 channel.
  receive.channel = RadioChannelGroups::GetGroup1ChannelOf(station);
  return receive;
}

const StationButtonMark* StationQueries::firstReceiveButtonLocked(const ReceiveChannel& receive) const {
  if (receive.device.empty() || receive.channel == 0) return nullptr;
  for (const StationButtonMark& button : m_buttons) {
    int channel = 0;
    std::string onDevice;
    if (OnChannel(button, channel, onDevice) && onDevice == receive.device && channel == receive.channel) return &button;
  }
  return nullptr;
}

// A full address match anywhere in the list wins over a key match. If the first button matches by
// key and the fourth by full address, the fourth is returned.
const StationButtonMark* StationQueries::findByAddressLocked(const std::string& address) const {
  if (address.empty()) return nullptr;
  const auto byFull = std::find_if(m_buttons.begin(), m_buttons.end(),
                                   [&](const StationButtonMark& button) { return button.fullAddress == address; });
  if (byFull != m_buttons.end()) return &*byFull;
  const auto byKey = std::find_if(m_buttons.begin(), m_buttons.end(),
                                  [&](const StationButtonMark& button) { return button.addressKey == address; });
  return byKey != m_buttons.end() ? &*byKey : nullptr;
}

// The station's settings are read before the lock: the settings take a lock of their own.
bool StationQueries::IsRadiostationActive(const std::string& station) const {
  const ReceiveChannel receive = ReceiveChannelOf(station);
  std::lock_guard lock(m_StationQueryLock);
  const StationButtonMark* button = firstReceiveButtonLocked(receive);
  return button != nullptr && button->state == 2;
}

bool StationQueries::IsRadiostationSelected(const std::string& station) const {
  const ReceiveChannel receive = ReceiveChannelOf(station);
  std::lock_guard lock(m_StationQueryLock);
  const StationButtonMark* button = firstReceiveButtonLocked(receive);
  return button != nullptr && button->selected;
}

std::string StationQueries::GetSelectedRadiostation(const std::vector<std::string>& stations) const {
  for (const std::string& station : stations) {
    const std::string address = RadioChannelGroups::GetGroup1FullAddress(station);
    // Taken anew for each station, so the address lookup above runs unlocked and an Update may
    // fall between two stations.
    std::lock_guard lock(m_StationQueryLock);
    const StationButtonMark* button = findByAddressLocked(address);
    if (button != nullptr && button->selected) return station;
  }
  return {};
}

}  // namespace ui
