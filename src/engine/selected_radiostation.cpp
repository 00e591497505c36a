// engine/selected_radiostation.cpp - The operator's selected radio station: chosen and cleared from a call
// button, its receive volume raised while other stations receive at the same time; and the station levels
// sent to the radio-control devices.
#include "engine/station_board.h"

#include "engine/ports/usb_monitor_port.h"
#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "foundation/queue.h"
#include "foundation/radiostation_accessors.h"
#include "foundation/radiostation_cfg.h"
#include "foundation/records.h"
#include "foundation/time_stamp.h"

#include <algorithm>

namespace engine {
namespace {

// Factor on the station's own volume: 1.0 becomes 1.5. A volume of 1.6 would become 2.4, which the
// limit below cuts to 2.0.
constexpr double kSelectedRaise = 1.5;
/// The highest raised volume where receive volumes are kept per station.
constexpr double kStationVolumeLimit = 2.0;

}  // namespace

// Works as a toggle: with "A" selected, choosing "B" posts "A" and then "B", while choosing "A"
// again clears the selection and posts "A" and then an empty text. An empty choice while "A" is
// selected changes nothing and posts "A" once.
void CStationBoard::SelectRadiostation(const foundation::USER_REQUEST_MSG& request) {
  if (request.property.isStation == 0) return;
  const std::string chosen(foundation::fieldText(request.property.stationId));
  const std::string current = GetSelectedRadiostation();
  if (chosen == current || !chosen.empty()) {
    // Must come before the selection changes: the volume is applied only to the station selected
    // at that moment, so afterwards the old station would keep its raised volume.
    ApplySelectedRadiostationVolume(0, current);
    SetSelectedRadiostation(chosen == current ? std::string() : chosen);
    m_DialogQueue.Post(foundation::RADIOSTATION_SELECTED, static_cast<std::uint32_t>(current.size() + 1),
                       current.c_str());
  }
  const std::string selected = GetSelectedRadiostation();
  m_DialogQueue.Post(foundation::RADIOSTATION_SELECTED, static_cast<std::uint32_t>(selected.size() + 1),
                     selected.c_str());
}

// The volume is computed from the station's receive volume on each call, so repeated raises do not
// add up and raise 0 restores the plain value.
void CStationBoard::ApplySelectedRadiostationVolume(int raise, const std::string& station) {
  if (station.empty() || station != GetSelectedRadiostation()) return;
  double volume = 1.0;
  foundation::Radiostation_GetReciveVolume(station, volume);
  const bool perStation = foundation::g_VolumeOnControlConfigKey.load() != 0;
  if (raise != 0) {
    volume *= kSelectedRaise;
    // The limit holds only for volumes kept per station; the input gain set further down gets the
    // raised value uncapped.
    if (perStation) volume = std::min(volume, kStationVolumeLimit);
  }
  if (perStation) {
    int channel = 0;
    const std::string device = foundation::RadioChannelGroups::GetGroup1Device(station, channel);
    // Channel 0 counts as no channel, and then nothing is sent.
    if (channel != 0) SendRadiostationVolume(static_cast<std::uint32_t>(channel), device, volume);
    return;
  }
  const std::string input = foundation::Radiostation_GetInputDevice(station);
  if (!input.empty() && m_UsbMonitor) m_UsbMonitor->SetInputGain(input, volume);
}

// True means the record was posted, or that posting failed while g_ButtonControlEnable is 0, where
// the failure does not count. Without a monitor the result is false whatever that switch says.
bool CStationBoard::SendRadiostationVolume(std::uint32_t channel, const std::string& device, double level) {
  if (!m_UsbMonitor) return false;
  foundation::RADIOSTATION_VOLUME_MSG record{};
  record.kind = 5;
  record.channel = channel;
  foundation::copyText(record.szDevice, device);
  record.level = level;
  foundation::GetTimeStamp(&record.stamp);
  if (m_UsbMonitor->PostToControlThread(device, foundation::USB_RADIOSTATION_VOLUME, sizeof record, &record)) return true;
  return foundation::g_ButtonControlEnable.load() == 0;
}

}  // namespace engine
