// engine/bss_selection.cpp - Best-signal selection on the link thread: switching a "bss" group's units
// and its voter on and off, routing the units' level reports to the voter, and switching the group's
// receive channels to the station the voter selects.
#include "engine/radio_groups.h"

#include "engine/journal.h"
#include "engine/link_settings.h"
#include "engine/ports/main_window_port.h"
#include "engine/ports/usb_monitor_port.h"
#include "engine/test_mode_line.h"

#include "foundation/channel_address.h"
#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "foundation/radio_channel_groups.h"
#include "foundation/radiostation_accessors.h"
#include "foundation/station_list.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"

#include <algorithm>
#include <chrono>

namespace engine {
namespace {

using foundation::RadioChannelGroups;

/// Hang, early-decision and reset times of a group's voter, in milliseconds.
constexpr std::uint32_t kVoterTimesMs = 200;
// Has to match kCandidateConfig of the voter, which takes any other state for an unused channel.
constexpr std::uint32_t kCandidateChannel = 2;
constexpr std::uint32_t kUnusedChannel = 3;

/// The voter configuration of the units and the station indexes (1..8) the group uses on each; more than
/// kBssMaxDevices units are left out with a trace line.
foundation::BSS_CONFIG_MSG VoterConfig(const std::map<std::string, std::vector<int>>& units) {
  foundation::BSS_CONFIG_MSG config{};
  config.hangTime = config.earlyDecisionTime = config.resetTime = kVoterTimesMs;
  for (const auto& [device, indexes] : units) {
    // The map is ordered by unit name, so beyond the limit the units with the later names are
    // dropped, each with its own trace line.
    if (config.count == foundation::kBssMaxDevices) {
      CTRACE(1, "Best-signal group on more than {} units: unit {} left out", foundation::kBssMaxDevices, device);
      continue;
    }
    foundation::BSS_DEVICE_CHANNELS& entry = config.devices[config.count++];
    foundation::copyText(entry.szDevice, device);
    std::fill(std::begin(entry.channelState), std::end(entry.channelState), kUnusedChannel);
    // Station indexes start at 1 and the states at 0: index 3 sets channelState[2]. An index of 0
    // must not get here; RadioGroup_SwitchBss filters it out.
    for (const int index : indexes) entry.channelState[index - 1] = kCandidateChannel;
  }
  return config;
}

}  // namespace

// Sends every member of the group its on or off command, collects the station indexes by unit on
// the way, and then restarts or stops the group's voter from that map. The result is the number
// and the members, each followed by a semicolon, such as 500;A;B; and it is empty when the number
// has no members.
std::string CRadioGroups::RadioGroup_SwitchBss(int on, const std::string& number) {
  const std::vector<std::string> members = CLinkSettings::GetRadioGroupTokens(number);
  if (members.empty()) return {};
  const std::string group = CLinkSettings::GetRadioGroupIdf(number);
  std::map<std::string, std::vector<int>> units;
  std::string stations;
  for (const std::string& station : members) {
    const auto started = std::chrono::steady_clock::now();
    Radiostation_SwitchBss(on, station, group);
    int channel = 0;
    const std::string device = RadioChannelGroups::GetControlDevice(station, channel);
    const int index = RadioChannelGroups::GetStationIndexOfChannel(channel);
    // A member without a unit or a station index still got its command but is no candidate for the
    // voter.
    if (!device.empty() && index != 0) units[device].push_back(index);
    stations += station + ";";
    CTRACE(0, "Радиостанция: {}\tФункция BSS: {}\tВремя: {}", station, on != 0 ? "включена" : "выключена",
           std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
  }
  if (!units.empty()) {
    // Stopped in both cases: switching on again replaces the voter by one with the present units
    // and stations.
    m_RadioGroupVoters.StopVoter(group);
    if (on != 0) m_RadioGroupVoters.StartVoter(group, VoterConfig(units));
  }
  return number + ";" + stations;
}

std::string CRadioGroups::Radiostation_SwitchBss(int on, const std::string& station, const std::string& group) {
  int channel = 0;
  const std::string device = RadioChannelGroups::GetControlDevice(station, channel);
  SendBssCommand(static_cast<std::uint32_t>(channel), device, on, group);
  return station;
}

bool CRadioGroups::SendBssCommand(std::uint32_t channel, const std::string& device, int on, const std::string& group) {
  if (!m_UsbMonitor) return false;
  foundation::BSS_COMMAND_MSG command{};
  command.kind = on != 0 ? 6 : 7;
  command.channel = channel;
  foundation::copyText(command.szDevice, device);
  foundation::copyText(command.szGroupId, group);
  foundation::GetTimeStamp(&command.stamp);
  if (m_UsbMonitor->PostToControlThread(device, foundation::USB_STATION_VOTING, sizeof command, &command)) return true;
  // A command that could not be posted still counts as sent while g_ButtonControlEnable is zero.
  return foundation::g_ButtonControlEnable.load() == 0;
}

// Turns a voter's report back into a station: the selected channel gives unit and index, the unit
// gives the group, and unit and index together give the control address under which the station is
// looked up. The group is then switched and the outcome, good or bad, goes to the dialog queue as
// a text.
void CRadioGroups::Bss_OnSelection(const foundation::BSS_SELECTION_MSG& record) {
  std::string device;
  int index = 0;
  // Keeps the loop inside the record's device array whatever count the message carries.
  const std::uint32_t count = std::min<std::uint32_t>(record.count, foundation::kBssMaxDevices);
  for (std::uint32_t i = 0; i < count; ++i)
    for (int k = 0; k < 8; ++k)
      if (record.devices[i].channelState[k] == Pelvar_proxy::Selected) {
        device = std::string(foundation::fieldText(record.devices[i].szDevice));
        // Back to indexes from 1, the reverse of VoterConfig; 0 is left to mean that no channel
        // was selected.
        index = k + 1;
      }
  if (index == 0) return;
  const std::optional<std::string> group = m_RadioGroupVoters.GroupOfUnit(device);
  if (!group) return;

  const std::string address = fmt::format("{}*{}", RadioChannelGroups::GetGroup3Channel(index), device);
  const std::string station = foundation::Radiostation_GetIdfOnControl(address);
  const bool selected = Bss_SelectStation(*group, station);
  const std::string time = foundation::GetCurrentTimeString();
  const std::string description = foundation::Radiostation_GetDescription(station);
  PostInfoMessage(m_DialogQueue,
                  selected ? fmt::format("{} Для группы {} выбрана р/с: {} ({}) : {}\n\n", time, *group, description,
                                         station, address)
                           : fmt::format("{} Ошибка выбора для группы {} р/с: {} ({}) : {}\n\n", time, *group,
                                         description, station, address));
}

// Passes press 1 for the selected station and 0 for the group's other members, skipping members
// whose button is not active. With no active member nothing is switched and no notice is posted.
bool CRadioGroups::Bss_SelectStation(const std::string& group, const std::string& station) {
  bool switched = false;
  for (const std::string& member : CLinkSettings::GetRadioGroupTokensOnIdf(group))
    if (m_MainDialog.Button_IsRadiostationActive(member))
      switched = Radiostation_SwitchGroup1Channel(member == station ? 1 : 0, member);
  if (!switched) return false;
  foundation::RADIO_GROUP_SELECTION_MSG notice{};
  foundation::GetTimeStamp(&notice.stamp);
  foundation::copyText(notice.szGroupId, group);
  foundation::copyText(notice.szStationId, station);
  m_DialogQueue.Post(foundation::RADIO_GROUP_STATION_SELECTED, sizeof notice, &notice);
  return true;
}

bool CRadioGroups::Radiostation_SwitchGroup1Channel(int press, const std::string& station) {
  int channel = 0;
  std::string device;
  foundation::ParseLocalChannelAddress(RadioChannelGroups::GetGroup1Address(station), channel, device);
  m_TestModeLine.TimingReaction();
  return m_ChannelKey(press, channel, device) != 0;
}

// `group` is the group's identifier, as Bss_SelectStation uses it, not its number. The station
// must match exactly; a group without members gives false.
bool CLinkSettings::IsRadioGroupMember(const std::string& group, const std::string& station) {
  const std::vector<std::string> members = GetRadioGroupTokensOnIdf(group);
  return std::find(members.begin(), members.end(), station) != members.end();
}

}  // namespace engine
