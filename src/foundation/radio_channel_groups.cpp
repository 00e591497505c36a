/*
 * Translates between channels, groups and station indexes, and derives a station's channel
 * addresses from its stored Control. The number maps rest on kChannelMap and on the ranges in
 * groupOf and GetStationIndexOfChannel; these describe one layout and must change together.
 * Station lookups parse Control, require a control channel, turn it into a station index and take
 * the wanted group's channel for that index. The predicates and stationChannel hold ConfigMutex
 * and take it again in nested calls, which its recursive type allows.
 */
#include "foundation/radio_channel_groups.h"

#include "foundation/channel_address.h"
#include "foundation/host_address.h"
#include "foundation/config_text.h"
#include "foundation/globals.h"
#include "foundation/radiostation_accessors.h"
#include "foundation/station_list.h"

#include <fmt/format.h>

#include <array>
#include <mutex>

namespace foundation {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

struct StationChannels {
  int receive, transmit, control, selfListening;
};

// Station index 1..8 -> its channel in each of the four groups.
constexpr std::array<StationChannels, 8> kChannelMap = {{
    {1, 6, 11, 28},
    {2, 7, 12, 29},
    {3, 8, 13, 30},
    {4, 9, 14, 31},
    {5, 10, 15, 32},
    {19, 22, 25, 33},
    {20, 23, 26, 34},
    {21, 24, 27, 35},
}};

// None stands for channels outside the four groups, 16-18 among them; channelOf answers 0 for it.
enum class Group { Receive, Transmit, Control, SelfListening, None };

int channelOf(int index, Group group) {
  // Tested before the table is indexed, so the 0 that GetStationIndexOfChannel gives for an
  // unassigned channel becomes channel 0 and not an access at -1.
  if (index < 1 || index > 8) return 0;
  const StationChannels& s = kChannelMap[index - 1];
  switch (group) {
    case Group::Receive: return s.receive;
    case Group::Transmit: return s.transmit;
    case Group::Control: return s.control;
    case Group::SelfListening: return s.selfListening;
    case Group::None: break;
  }
  return 0;
}

// Groups 1-3 consist of two ranges each, five channels for stations 1-5 and three for stations
// 6-8, while self-listening is one run of eight. Channel 23, for example, lies in 22-24 and is a
// transmit channel.
Group groupOf(int channel) {
  if ((channel >= 1 && channel <= 5) || (channel >= 19 && channel <= 21)) return Group::Receive;
  if ((channel >= 6 && channel <= 10) || (channel >= 22 && channel <= 24)) return Group::Transmit;
  if ((channel >= 11 && channel <= 15) || (channel >= 25 && channel <= 27)) return Group::Control;
  if (channel >= 28 && channel <= 35) return Group::SelfListening;
  return Group::None;
}

// A case-sensitive substring test: other text may stand before or after the words.
bool isRadioControlDevice(const std::string& device) { return device.find("radio control") != std::string::npos; }

bool inGroup(int channel, const std::string& device, Group group) {
  Lock lock(ConfigMutex);
  return isRadioControlDevice(device) && groupOf(channel) == group;
}

// The parser passed in decides whether local or remote addresses are accepted; an address it
// refuses is in no group. The lock covers both the parsing and the test, and inGroup takes it a
// second time.
template <class Parser>
bool addressInGroup(const std::string& address, Parser parse, Group group) {
  Lock lock(ConfigMutex);
  int channel = 0;
  std::string device;
  return parse(address, channel, device) && inGroup(channel, device, group);
}

bool parseLocal(const std::string& a, int& c, std::string& d) { return ParseLocalChannelAddress(a, c, d); }
bool parseRemote(const std::string& a, int& c, std::string& d) { return ParseRemoteChannelAddress(a, c, d); }

// The station's channel in a group, with the device of its Control; channel 0 when Control does not
// parse or is not a control channel.
int stationChannel(const std::string& station, Group group, std::string& device) {
  Lock lock(ConfigMutex);
  const std::string control = Radiostation_GetControl(station);
  int channel = 0;
  std::string parsedDevice;
  if (control.empty() || !ParseChannelAddress(control, channel, parsedDevice)) return 0;
  // Handed out before the group test, so a Control that parses but names no control channel still
  // yields its device together with channel 0. GetGroup1Device and GetGroup2Device rely on this.
  device = parsedDevice;
  if (groupOf(channel) != Group::Control) return 0;
  // With control channel 26 the station index is 7, so Receive gives 20, Transmit 23 and
  // SelfListening 34.
  return channelOf(RadioChannelGroups::GetStationIndexOfChannel(channel), group);
}

// Channel 0 must give an empty text even though `device` may be filled by then; otherwise callers
// would get an address beginning with "0*".
std::string groupAddress(const std::string& station, Group group) {
  std::string device;
  const int channel = stationChannel(station, group, device);
  return channel == 0 ? std::string() : fmt::format("{}*{}", channel, device);
}

std::string withStationIp(const std::string& address, const std::string& station) {
  // An empty address stays empty, so callers can still test for "no channel" after the host part
  // would have been added.
  if (address.empty()) return {};
  return address + "@" + config_text::FormatIpv4(Radiostation_GetIp(station));
}

}  // namespace

int RadioChannelGroups::GetGroup1Channel(int stationIndex) { return channelOf(stationIndex, Group::Receive); }
int RadioChannelGroups::GetGroup2Channel(int stationIndex) { return channelOf(stationIndex, Group::Transmit); }
int RadioChannelGroups::GetGroup3Channel(int stationIndex) { return channelOf(stationIndex, Group::Control); }
int RadioChannelGroups::GetGroup4Channel(int stationIndex) { return channelOf(stationIndex, Group::SelfListening); }

// Within each range the channels repeat per station, every 5 up to 15 and every 3 from 19 to 27.
// Channel 13 gives 12 % 5 + 1 = 3, channel 24 gives 5 % 3 + 6 = 8, and channel 31 gives 31 - 27 =
// 4.
int RadioChannelGroups::GetStationIndexOfChannel(int channel) {
  if (channel >= 1 && channel <= 15) return (channel - 1) % 5 + 1;
  if (channel >= 19 && channel <= 27) return (channel - 19) % 3 + 6;
  if (channel >= 28 && channel <= 35) return channel - 27;
  return 0;
}

// Self-listening channels have a station index too, so the group has to be tested first to keep
// them at 0.
int RadioChannelGroups::GetControlChannelOfChannel(int channel) {
  const Group group = groupOf(channel);
  if (group != Group::Receive && group != Group::Transmit && group != Group::Control) return 0;
  return GetGroup3Channel(GetStationIndexOfChannel(channel));
}

// The group comes from `channel` and the station from `controlChannel`. For 7 and 25 the group is
// Transmit and the station index is 6, which gives channel 22.
int RadioChannelGroups::GetCorrespondingChannel(int channel, int controlChannel) {
  const Group group = groupOf(channel);
  if (group != Group::Receive && group != Group::Transmit && group != Group::Control) return 0;
  if (groupOf(controlChannel) != Group::Control) return 0;
  return channelOf(GetStationIndexOfChannel(controlChannel), group);
}

bool RadioChannelGroups::IsGroup1Channel(int channel, const std::string& device) {
  return inGroup(channel, device, Group::Receive);
}
bool RadioChannelGroups::IsGroup2Channel(int channel, const std::string& device) {
  return inGroup(channel, device, Group::Transmit);
}
bool RadioChannelGroups::IsGroup3Channel(int channel, const std::string& device) {
  return inGroup(channel, device, Group::Control);
}
bool RadioChannelGroups::IsGroup4Channel(int channel, const std::string& device) {
  return inGroup(channel, device, Group::SelfListening);
}

bool RadioChannelGroups::IsLocalGroup1Address(const std::string& address) {
  return addressInGroup(address, parseLocal, Group::Receive);
}
bool RadioChannelGroups::IsLocalGroup2Address(const std::string& address) {
  return addressInGroup(address, parseLocal, Group::Transmit);
}
bool RadioChannelGroups::IsLocalGroup3Address(const std::string& address) {
  return addressInGroup(address, parseLocal, Group::Control);
}
bool RadioChannelGroups::IsRemoteGroup1Address(const std::string& address) {
  return addressInGroup(address, parseRemote, Group::Receive);
}
bool RadioChannelGroups::IsRemoteGroup2Address(const std::string& address) {
  return addressInGroup(address, parseRemote, Group::Transmit);
}
bool RadioChannelGroups::IsRemoteGroup3Address(const std::string& address) {
  return addressInGroup(address, parseRemote, Group::Control);
}

bool RadioChannelGroups::IsLocalRadioControlAddress(const std::string& address) {
  Lock lock(ConfigMutex);
  // Each predicate parses the address anew; the outer lock keeps other holders of ConfigMutex out
  // between the three tests.
  return IsLocalGroup1Address(address) || IsLocalGroup2Address(address) || IsLocalGroup3Address(address);
}

bool RadioChannelGroups::IsRemoteRadioControlAddress(const std::string& address) {
  Lock lock(ConfigMutex);
  return IsRemoteGroup1Address(address) || IsRemoteGroup2Address(address) || IsRemoteGroup3Address(address);
}

int RadioChannelGroups::GetControlChannel(const std::string& station) {
  Lock lock(ConfigMutex);
  // GetControlDevice leaves its argument alone when Control does not parse, so this 0 is the
  // answer in that case.
  int channel = 0;
  GetControlDevice(station, channel);
  return channel;
}

std::string RadioChannelGroups::GetControlDevice(const std::string& station, int& channel) {
  Lock lock(ConfigMutex);
  const std::string control = Radiostation_GetControl(station);
  int parsed = 0;
  std::string device;
  if (control.empty() || !ParseChannelAddress(control, parsed, device)) return {};
  // Written only after a successful parse; callers that need a defined value on failure must set
  // `channel` beforehand.
  channel = parsed;
  return device;
}

int RadioChannelGroups::GetGroup1ChannelOf(const std::string& station) {
  std::string device;
  return stationChannel(station, Group::Receive, device);
}

int RadioChannelGroups::GetGroup2ChannelOf(const std::string& station) {
  std::string device;
  return stationChannel(station, Group::Transmit, device);
}

int RadioChannelGroups::GetGroup4ChannelOf(const std::string& station) {
  std::string device;
  return stationChannel(station, Group::SelfListening, device);
}

std::string RadioChannelGroups::GetGroup1Address(const std::string& station) {
  return groupAddress(station, Group::Receive);
}

std::string RadioChannelGroups::GetGroup2Address(const std::string& station) {
  return groupAddress(station, Group::Transmit);
}

std::string RadioChannelGroups::GetGroup1Device(const std::string& station, int& channel) {
  std::string device;
  // Unlike in GetControlDevice, `channel` is assigned here in every case, 0 included.
  channel = stationChannel(station, Group::Receive, device);
  return device;
}

std::string RadioChannelGroups::GetGroup2Device(const std::string& station, int& channel) {
  std::string device;
  channel = stationChannel(station, Group::Transmit, device);
  return device;
}

std::string RadioChannelGroups::GetGroup1FullAddress(const std::string& station) {
  return withStationIp(GetGroup1Address(station), station);
}

std::string RadioChannelGroups::GetGroup2FullAddress(const std::string& station) {
  return withStationIp(GetGroup2Address(station), station);
}

std::string RadioChannelGroups::GetControlFullAddress(const std::string& station) {
  // A host part in Control gives way to the station's IP address, as in the other full forms.
  const std::string control = Radiostation_GetControl(station);
  // Without an "@" find returns npos and substr keeps the whole text; an empty Control stays empty
  // and gets no IP address.
  return withStationIp(control.substr(0, control.find('@')), station);
}

// Goes from the channel to its station, from there to the pair, and back to a channel of the same
// group. For channel 7 the control channel is 12; if the station found there has a pair controlled
// by channel 25, the result carries channel 22 and the pair's device. Each step that finds nothing
// ends the search with "".
std::string RadioChannelGroups::GetPairChannelAddress(const std::string& address) {
  int channel = 0;
  std::string device;
  if (!ParseLocalChannelAddress(address, channel, device)) return {};
  // 0 for self-listening channels and for 16-18, which therefore have no counterpart.
  const int control = GetControlChannelOfChannel(channel);
  if (control == 0) return {};
  const std::string station = Radiostation_GetIdfOnControl(fmt::format("{}*{}", control, device));
  if (station.empty()) return {};
  const std::string pair = Radiostation_GetPair(station);
  if (pair.empty()) return {};
  const std::string pairControl = Radiostation_GetControl(pair);
  int pairChannel = 0;
  std::string pairDevice;
  // The pair's Control must be a local address as well, because the result is written with this
  // host's address.
  if (!ParseLocalChannelAddress(pairControl, pairChannel, pairDevice)) return {};
  // Also 0 when the pair's Control names a channel that is not a control channel.
  const int corresponding = GetCorrespondingChannel(channel, pairChannel);
  if (corresponding == 0) return {};
  return fmt::format("{}*{}@{}", corresponding, pairDevice, GetHostAddressString());
}

}  // namespace foundation
