// engine/link_settings.h - CLinkSettings, the engine's view of the stored settings it shares with the
// dialogs and the main window: intercom modes, push-to-talk and pedal stations, radio groups, group,
// circular and hunting numbers, and the channel and call addresses built from them. Every function is
// static and keeps no state of its own; any thread may call them, as those that read or write the store
// hold ConfigMutex while they do.
#pragma once

#include <string>
#include <vector>

namespace foundation {
struct USER_REQUEST_MSG;
}

namespace engine {

class CLinkSettings {
public:
  // The intercom's receive and transmit modes; -1 or an empty name when the settings cannot be read.
  static int GetCurrentReciveMode();
  static int GetCurrentTransmitMode();
  static std::string GetCurrentReciveDevice();
  static std::string GetCurrentTransmitDevice();

  // Radio push-to-talk assignment of the speech devices ("<device> :ptt" of "SpeechDevicesParameters").
  /// The device's list split at ",", empty pieces kept; empty when the key is absent or empty.
  static std::vector<std::string> GetSpeechDevicePttStations(const std::string& device);
  static void SetSpeechDevicePttStations(const std::string& device, const std::vector<std::string>& stations);
  static bool IsSpeechDevicePttStation(const std::string& device, const std::string& station);
  /// Appends the station; false (nothing written) when it is listed already.
  static bool AddSpeechDevicePttStation(const std::string& device, const std::string& station);
  /// Removes its first piece; false when it was not listed (nothing written) or nothing remains.
  static bool RemoveSpeechDevicePttStation(const std::string& device, const std::string& station);
  /// The list holds "GGS", the loudspeaker-line key that is shown but never switched.
  static bool IsSpeechDeviceGgsPtt(const std::string& device);

  // The foot pedal's stations ("PttPedalConfig" of "PTT Pedal").
  /// The stored list split at ",", empty pieces kept.
  static std::vector<std::string> GetPttPedalStations();
  /// Appends the station; false, nothing written, when a piece equals it already.
  static bool AddPttPedalStation(const std::string& station);
  /// Drops every piece equal to the station; false, nothing written, when none does.
  static bool RemovePttPedalStation(const std::string& station);

  // Radio groups of "RadioGroup", reached through their "NumberPlan" entries "radio;<group id>". Each
  // turns a failure into its fallback with a trace line.
  enum class RadioGroupType { Bss = 1, Rtr = 2, Ptt = 3, Tx = 4, Rx = 5, Other = 6 };
  static bool IsRadioGroupNumber(const std::string& number);
  /// The group id (lower case) of a number whose entry starts with "radio" exactly; empty otherwise.
  static std::string GetRadioGroupIdf(const std::string& number);
  /// A RadioGroupType value; Other for anything else or no such group.
  static int GetRadioGroupType(const std::string& number);
  static std::string GetRadioGroupDescription(const std::string& number);
  /// The controlling terminal's dotted address when it is a valid IPv4 address; empty otherwise.
  static std::string GetRadioGroupIpControl(const std::string& number);
  /// The controlling terminal is this one.
  static bool IsValidRadioGroup(const std::string& number);
  /// The member stations, in order.
  static std::vector<std::string> GetRadioGroupTokens(const std::string& number);
  static std::vector<std::string> GetRadioGroupTokensOnIdf(const std::string& group);
  static bool IsRadioGroupMember(const std::string& group, const std::string& station);

  // Group, circular and hunting numbers (the operator panel marks its buttons with them). A number that
  // is empty or not a dial string is neither kind and has no members.
  /// The "NumberPlan" value's first ";" piece, lower-cased, is "grp".
  static bool IsGroupNumber(const std::string& number);
  /// The same for "cir".
  static bool IsCircularNumber(const std::string& number);
  /// The member numbers (";" pieces after the marker, empty ones dropped, untrimmed) of a group entry.
  static std::vector<std::string> GetGroupNumberTokens(const std::string& number);
  static std::vector<std::string> GetCircularNumberTokens(const std::string& number);
  /// The "AutoHunting" list whose first piece is the number (first entry in store order), else empty.
  static std::vector<std::string> GetAutoHuntingNumberTokens(const std::string& number);

  // Channel and call addresses.
  /// Builds "channel*device@host" with this host's dotted address ("channel*device@" without one).
  static std::string MakeChannelAddress(int channel, const std::string& device);
  /// The number before the first "*" as the channel and everything after it as the rest (a host part
  /// included); false without a "*" or for channel 0.
  static bool SplitChannelAddress(const std::string& address, int& channel, std::string& rest);
  /// Whether the dotted IPv4 address lies in this host's network under the dotted mask; false when this
  /// host's address is unknown or either text is no IPv4 address.
  static bool IsLocalNetworkAddress(const std::string& address, const std::string& mask);
  /// The call address of a button request: address "@" gateway; with an empty gateway the number-plan
  /// conversion of the address, or the address as typed when the number plan does not know it.
  static std::string FormCallAddress(const foundation::USER_REQUEST_MSG& request);
};

}  // namespace engine
