// foundation/radio_channel_groups.h - The channel map of radio-control devices and the station channel
// addresses derived from a station's control channel.
//
// A radio-control device (its name contains "radio control") serves up to eight stations on 35
// channels; station index i owns one channel in each of four groups: receive, transmit, control and
// self-listening. Channels 16-18 belong to no station, and channel 0 always means "no channel".
#pragma once

#include <string>

namespace foundation {

/// The operations are static and touch no record; `CRadiostationCfg` derives from this class so that
/// they are also reachable as `CRadiostationCfg::GetGroup1Channel` and the like.
class RadioChannelGroups {
public:
  // Pure maps; they take no lock.
  static int GetGroup1Channel(int stationIndex);  // 0 outside 1..8
  static int GetGroup2Channel(int stationIndex);
  static int GetGroup3Channel(int stationIndex);
  static int GetGroup4Channel(int stationIndex);
  /// Station index 1..8 of a channel of any group; 0 for 16-18 and anything outside 1..35.
  static int GetStationIndexOfChannel(int channel);
  /// The control channel of the same station for channels of groups 1-3; 0 otherwise (group 4 included).
  static int GetControlChannelOfChannel(int channel);
  /// The channel in the group of `channel` that belongs to the station controlled by `controlChannel`;
  /// 0 when `channel` is not in groups 1-3 or `controlChannel` is not a control channel.
  static int GetCorrespondingChannel(int channel, int controlChannel);

  // Channel predicates: the device names a radio-control device and the channel is in the group.
  static bool IsGroup1Channel(int channel, const std::string& device);
  static bool IsGroup2Channel(int channel, const std::string& device);
  static bool IsGroup3Channel(int channel, const std::string& device);
  static bool IsGroup4Channel(int channel, const std::string& device);

  // Address predicates: local means without host or on this host, remote means on another host.
  static bool IsLocalGroup1Address(const std::string& address);
  static bool IsLocalGroup2Address(const std::string& address);
  static bool IsLocalGroup3Address(const std::string& address);
  static bool IsRemoteGroup1Address(const std::string& address);
  static bool IsRemoteGroup2Address(const std::string& address);
  static bool IsRemoteGroup3Address(const std::string& address);
  /// One of the local group 1-3 predicates holds; a self-listening (group 4) address does not count.
  static bool IsLocalRadioControlAddress(const std::string& address);
  static bool IsRemoteRadioControlAddress(const std::string& address);

  // Derivations from the station's "Control" key; the derived addresses keep only its device part.
  /// The channel of Control, whatever its group; 0 when Control is empty or does not parse.
  static int GetControlChannel(const std::string& station);
  /// The device of Control and its channel through `channel`; "" when Control does not parse.
  static std::string GetControlDevice(const std::string& station, int& channel);
  /// The station's channel in a group; 0 when Control is not a control channel.
  static int GetGroup1ChannelOf(const std::string& station);
  static int GetGroup2ChannelOf(const std::string& station);
  static int GetGroup4ChannelOf(const std::string& station);
  /// "<group channel>*<device>"; "" when the station has no channel in the group.
  static std::string GetGroup1Address(const std::string& station);
  static std::string GetGroup2Address(const std::string& station);
  /// The device of Control whenever it parses, and the group channel (0 when none) through `channel`.
  static std::string GetGroup1Device(const std::string& station, int& channel);
  static std::string GetGroup2Device(const std::string& station, int& channel);
  /// The group address, "@" and the station's IP address; "" when the group address is empty.
  static std::string GetGroup1FullAddress(const std::string& station);
  static std::string GetGroup2FullAddress(const std::string& station);
  /// Control without any host part, "@" and the station's IP address; "" when Control is empty.
  static std::string GetControlFullAddress(const std::string& station);
  /// The matching channel of the paired (main/reserve) station, on this host: for a local address on a
  /// station's channel, the same group's channel of the station named by its "Pair", written
  /// "<channel>*<device>@<this host>". "" when there is none.
  static std::string GetPairChannelAddress(const std::string& address);
};

}  // namespace foundation
