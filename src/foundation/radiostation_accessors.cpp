/*
 * Gives access to the stored settings of radio stations, one key or a small set of keys per call.
 * Most values lie in the station's own section, reached through stationConfig; frequencies, and
 * receive volumes kept per input device, lie in shared sections. The accessors pass their work to
 * Guarded or GuardedVoid together with a function that builds the "Exception:" text, and Guarded
 * also gets the value to fall back on. The lookups by address go through the list of stations and
 * compare each Control, and the current modes and devices come from a CRadiostationCfg built for
 * the call.
 */
#include "foundation/radiostation_accessors.h"

#include "foundation/channel_address.h"
#include "foundation/config_text.h"
#include "foundation/globals.h"
#include "foundation/radiostation_cfg.h"
#include "foundation/station_list.h"
#include "platform/config_store.h"

#include <fmt/format.h>

namespace foundation {

namespace {

using namespace config_text;

// In this section the key is the station id itself, so one section holds the frequencies of all
// stations.
constexpr const char* kFrequencySection = "RunTime\\RadiostationsFrequency";
constexpr const char* kChannelParametersSection = "ChannelParameters";

platform::Config stationConfig(const std::string& station) {
  return platform::Config(platform::settingsStore(), RadiostationSection(station));
}

// A station counts as listed when the Radiostations section has a key with its id; the value of
// that key plays no part.
bool isListedStation(const std::string& station) {
  return platform::settingsStore().hasKey(kRadiostationsSection, station);
}

// The text is put together only when the returned function is called. It holds `station` by
// reference, so it must not outlive the caller's string; the callers here use it up within the
// same statement.
auto stationLine(const char* name, const std::string& station) {
  return [name, &station] { return std::string("Exception:") + name + "()\tStation:" + station; };
}

// `def` goes to the store as the default of the key, while `fallback` goes to Guarded, so a
// missing key and a failed read can give different answers. T picks the getter at compile time;
// string callers must name it, because the `{}` they pass gives the compiler nothing to deduce it
// from.
template <class T>
T readKey(const char* name, const std::string& station, const char* key, T def, T fallback) {
  return Guarded(
      fallback,
      [&]() -> T {
        const auto cfg = stationConfig(station);
        if constexpr (std::is_same_v<T, int>)
          return cfg.getInteger(key, def);
        else if constexpr (std::is_same_v<T, bool>)
          return cfg.getBoolean(key, def);
        else
          return cfg.getString(key, def);
      },
      stationLine(name, station));
}

// True with volume 1.0 when the key is missing. If the read throws, the assignment does not take
// place and the caller's value stays as it was.
bool readVolume(const char* name, const std::string& station, const char* key, double& volume) {
  return Guarded(
      false,
      [&] {
        volume = stationConfig(station).getReal(key, 1.0);
        return true;
      },
      stationLine(name, station));
}

bool writeVolume(const char* name, const std::string& station, const char* key, double volume) {
  return Guarded(
      false,
      [&] {
        stationConfig(station).setReal(key, volume);
        return true;
      },
      stationLine(name, station));
}

// Has no guard of its own; Radiostation_State and Radiostation_Mode wrap it. The test comes first
// so that an unknown id does not get a section with a single key in it.
bool writeListed(const std::string& station, const char* key, int value) {
  if (!isListedStation(station)) return false;
  stationConfig(station).setInteger(key, value);
  return true;
}

// Section and key of a station's receive volume: its own key, or the input gain of its input device.
std::pair<std::string, std::string> reciveVolumePlace(const std::string& station) {
  // With the switch on, the volume belongs to the station itself.
  if (g_VolumeOnControlConfigKey) return {RadiostationSection(station), "ReceiveVolume"};
  return {kChannelParametersSection, Radiostation_GetInputDevice(station) + " :input"};
}

// The control channel that a station's control text names and whether it is one of 11-15 or 25-27.
struct ControlMatch {
  int channel;
  std::string device;
};

// "12*dev" gives channel 12 and device "dev". Text without a star gives an empty device, and
// pieces after the second are ignored. There is no failure result, so callers compare what comes
// out.
ControlMatch splitAtStars(const std::string& text) {
  const auto pieces = SplitKeepEmpty(text, '*');
  return {pieces.empty() ? 0 : LeadingInt(pieces[0]), pieces.size() > 1 ? pieces[1] : std::string()};
}

// The fixed distances follow the channel map of RadioChannelGroups: control channel 12 serves 2, 7
// and 12, and control channel 26 serves 20, 23 and 26. Self-listening channels 28-35 match no
// control channel here. A change of that map must be repeated in these offsets.
bool channelServesControl(int addressChannel, int control) {
  if (control >= 11 && control <= 15)
    return addressChannel == control - 10 || addressChannel == control - 5 || addressChannel == control;
  if (control >= 25 && control <= 27)
    return addressChannel == control - 6 || addressChannel == control - 3 || addressChannel == control;
  return false;
}

// `groupChannel` selects the group whose channel is wanted. With a Control of "12*dev" the station
// index is 2, so the receive map gives "2*dev" and the transmit map "7*dev". Empty unless
// g_bRadioControlMode1 is set.
std::string controlBlock(const std::string& station, int (*groupChannel)(int)) {
  if (!g_bRadioControlMode1) return {};
  const std::string control = Radiostation_GetControl(station);
  if (control.empty()) return {};
  int channel = 0;
  std::string device;
  if (!ParseChannelAddress(control, channel, device)) return {};
  const int blockChannel = groupChannel(RadioChannelGroups::GetStationIndexOfChannel(channel));
  // Only a control channel is its own control channel: 12 maps to 12, but 2 maps to 12 and 28 to
  // 0. Channel 0 would pass this comparison, as 0 maps to 0, and is caught by the test of
  // blockChannel.
  if (RadioChannelGroups::GetControlChannelOfChannel(channel) != channel || blockChannel == 0) return {};
  return fmt::format("{}*{}", blockChannel, device);
}

}  // namespace

// 1 is the answer both for a station without the key and for a failed read.
int Radiostation_GetStatus(const std::string& station) {
  return readKey("Radiostation_GetStatus", station, "Status", 1, 1);
}

void Radiostation_SetStatus(const std::string& station, int status) {
  GuardedVoid([&] { stationConfig(station).setInteger("Status", status); },
              stationLine("Radiostation_SetStatus", station));
}

std::string Radiostation_GetPair(const std::string& station) {
  return readKey<std::string>("Radiostation_GetPair", station, "Pair", {}, {});
}

void Radiostation_SetPair(const std::string& station, const std::string& pair) {
  GuardedVoid([&] { stationConfig(station).setString("Pair", pair); }, stationLine("Radiostation_SetPair", station));
}

std::string Radiostation_GetControl(const std::string& station) {
  return readKey<std::string>("Radiostation_GetControl", station, "Control", {}, {});
}

// False means either that the station is not listed, with nothing written, or that the work
// failed.
bool Radiostation_SetControl(const std::string& station, const std::string& control) {
  return Guarded(
      false,
      [&] {
        if (!isListedStation(station)) return false;
        stationConfig(station).setString("Control", control);
        return true;
      },
      [&] { return "Exception:Radiostation_SetControl()\tStation:" + station + "\tControl:" + control; });
}

std::string Radiostation_GetInputDevice(const std::string& station) {
  return readKey<std::string>("Radiostation_GetInputDevice", station, "Input", {}, {});
}

std::string Radiostation_GetOutputDevice(const std::string& station) {
  return readKey<std::string>("Radiostation_GetOutputDevice", station, "Output", {}, {});
}

// The failure text names the state as well, which stationLine cannot do, so it is formatted here.
// False also stands for a station that is not listed.
bool Radiostation_State(const std::string& station, int state) {
  return Guarded(
      false, [&] { return writeListed(station, "State", state); },
      [&] { return fmt::format("Exception:Radiostation_State()\tStation:{}\tState:{}", station, state); });
}

bool Radiostation_Mode(const std::string& station, int mode) {
  return Guarded(
      false, [&] { return writeListed(station, "Mode", mode); },
      [&] { return fmt::format("Exception:Radiostation_Mode()\tStation:{}\tMode:{}", station, mode); });
}

// The outputs are filled one after the other, so after a false result some of them may already
// hold new values; use them only after true.
bool Radiostation_GetReciveDevices(const std::string& station, std::string& headset1, std::string& headset2,
                                   std::string& speaker) {
  return Guarded(
      false,
      [&] {
        const auto cfg = stationConfig(station);
        headset1 = cfg.getString("Headset1");
        headset2 = cfg.getString("Headset2");
        speaker = cfg.getString("Speaker");
        return true;
      },
      stationLine("Radiostation_GetReciveDevices", station));
}

// Each device is a separate write, and the result is true only after the last one has returned.
bool Radiostation_SetReciveDevices(const std::string& station, const std::string& headset1,
                                   const std::string& headset2, const std::string& speaker) {
  return Guarded(
      false,
      [&] {
        auto cfg = stationConfig(station);
        cfg.setString("Headset1", headset1);
        cfg.setString("Headset2", headset2);
        cfg.setString("Speaker", speaker);
        return true;
      },
      stationLine("Radiostation_SetReciveDevices", station));
}

// As with the receive devices, the five outputs are to be used only after a true result.
bool Radiostation_GetTransmitDevices(const std::string& station, std::string& micHeadset1, std::string& micHeadset2,
                                     std::string& micDesk, std::string& micHand1, std::string& micHand2) {
  return Guarded(
      false,
      [&] {
        const auto cfg = stationConfig(station);
        micHeadset1 = cfg.getString("MicHeadset1");
        micHeadset2 = cfg.getString("MicHeadset2");
        micDesk = cfg.getString("MicDesk");
        micHand1 = cfg.getString("MicHand1");
        micHand2 = cfg.getString("MicHand2");
        return true;
      },
      stationLine("Radiostation_GetTransmitDevices", station));
}

bool Radiostation_SetTransmitDevices(const std::string& station, const std::string& micHeadset1,
                                     const std::string& micHeadset2, const std::string& micDesk,
                                     const std::string& micHand1, const std::string& micHand2) {
  return Guarded(
      false,
      [&] {
        auto cfg = stationConfig(station);
        cfg.setString("MicHeadset1", micHeadset1);
        cfg.setString("MicHeadset2", micHeadset2);
        cfg.setString("MicDesk", micDesk);
        cfg.setString("MicHand1", micHand1);
        cfg.setString("MicHand2", micHand2);
        return true;
      },
      stationLine("Radiostation_SetTransmitDevices", station));
}

// Where the volume is kept depends on g_VolumeOnControlConfigKey at the time of the call, so
// reading and writing must find the switch in the same position to meet at the same key.
bool Radiostation_GetReciveVolume(const std::string& station, double& volume) {
  return Guarded(
      false,
      [&] {
        // Set before the place is looked up, because that lookup may itself read the station's
        // Input; the caller thus has 1.0 even when something below throws.
        volume = 1.0;
        const auto [section, key] = reciveVolumePlace(station);
        volume = platform::settingsStore().getReal(section, key, 1.0);
        return true;
      },
      stationLine("Radiostation_GetReciveVolume", station));
}

// When volumes are kept per input device, this changes the receive volume of every station with
// the same Input.
bool Radiostation_SetReciveVolume(const std::string& station, double volume) {
  return Guarded(
      false,
      [&] {
        const auto [section, key] = reciveVolumePlace(station);
        platform::settingsStore().setReal(section, key, volume);
        return true;
      },
      stationLine("Radiostation_SetReciveVolume", station));
}

// Kept in the station's own section whatever g_VolumeOnControlConfigKey says; the switch concerns
// receive volumes only.
bool Radiostation_GetTransmitVolume(const std::string& station, double& volume) {
  return readVolume("Radiostation_GetTransmitVolume", station, "TransmitVolume", volume);
}

bool Radiostation_SetTransmitVolume(const std::string& station, double volume) {
  return writeVolume("Radiostation_SetTransmitVolume", station, "TransmitVolume", volume);
}

bool Radiostation_GetSelfListeningVolume(const std::string& station, double& volume) {
  return readVolume("Radiostation_GetSelfListeningVolume", station, "SelfListeningVolume", volume);
}

bool Radiostation_SetSelfListeningVolume(const std::string& station, double volume) {
  return writeVolume("Radiostation_SetSelfListeningVolume", station, "SelfListeningVolume", volume);
}

bool Radiostation_GetSelfListeningEnable(const std::string& station) {
  return readKey("Radiostation_GetSelfListeningEnable", station, "SelfListeningEnable", false, false);
}

bool Radiostation_SetSelfListeningEnable(const std::string& station, bool enable) {
  return Guarded(
      false,
      [&] {
        stationConfig(station).setBoolean("SelfListeningEnable", enable);
        return true;
      },
      stationLine("Radiostation_SetSelfListeningEnable", station));
}

// False, the answer for a missing key and for a failed read, means that disabling the receiver is
// not inhibited.
bool Radiostation_GetInhibitRadioReceiverDisable(const std::string& station) {
  return readKey("Radiostation_GetInhibitRadioReceiverDisable", station, "InhibitDisablingRadioReceiver", false,
                 false);
}

bool Radiostation_SetInhibitRadioReceiverDisable(const std::string& station, bool inhibit) {
  return Guarded(
      false,
      [&] {
        stationConfig(station).setBoolean("InhibitDisablingRadioReceiver", inhibit);
        return true;
      },
      stationLine("Radiostation_SetInhibitRadioReceiverDisable", station));
}

// 0 is returned for a station without a stored frequency as well as for a failed read, so callers
// cannot tell the two apart.
float Radiostation_GetFreq(const std::string& station) {
  return Guarded(
      0.0f, [&] { return static_cast<float>(platform::settingsStore().getReal(kFrequencySection, station, 0.0)); },
      stationLine("Radiostation_GetFreq", station));
}

// Only a station listed in "Radiostations" gets a frequency key: the ids also come from the network.
void Radiostation_SetFreq(const std::string& station, float frequency) {
  GuardedVoid(
      [&] {
        if (isListedStation(station)) platform::settingsStore().setReal(kFrequencySection, station, frequency);
      },
      stationLine("Radiostation_SetFreq", station));
}

// The ids are the key names of the Radiostations section. The fallback is an empty list, on which
// a search such as Radiostation_GetIdfOnControl simply finds nothing.
std::vector<std::string> Radiostation_GetAllowed() {
  return Guarded(
      std::vector<std::string>(), [] { return platform::settingsStore().keys(kRadiostationsSection); },
      [] { return std::string("Exception:Radiostation_GetAllowed()"); });
}

// The address may name any channel of groups 1-3, not just the control channel: "7*dev@host" finds
// the station whose Control is "12*dev", since 12 - 5 = 7. The devices must be equal character for
// character. The first match in the order of the list wins.
std::string Radiostation_GetIdfOnControl(const std::string& address) {
  return Guarded(
      std::string(),
      [&] {
        const ControlMatch wanted = splitAtStars(address.substr(0, address.find('@')));
        for (const auto& station : Radiostation_GetAllowed()) {
          const std::string control = stationConfig(station).getString("Control");
          // A station without Control would otherwise be compared as channel 0 with an empty
          // device.
          if (control.empty()) continue;
          const ControlMatch own = splitAtStars(control);
          if (own.device == wanted.device && channelServesControl(wanted.channel, own.channel)) return station;
        }
        return std::string();
      },
      [&] { return "Exception:Radiostation_GetIdfOnControl()\tControl:" + address; });
}

// The id stands between the first "#" and the "@": "11*radio control#R5@host" gives "R5". A "#"
// that appears only after the "@" does not count, because the host part is cut off first.
std::string Radiostation_GetIdfOnNumber(const std::string& number) {
  return Guarded(
      std::string(),
      [&] {
        if (number.find("radio control") == std::string::npos) return std::string();
        const std::string beforeHost = number.substr(0, number.find('@'));
        const size_t hash = beforeHost.find('#');
        return hash == std::string::npos ? std::string() : beforeHost.substr(hash + 1);
      },
      [&] { return "Exception:Radiostation_GetIdfOnNumber()\tNumber:" + number; });
}

// Control is joined with the IP address just as it is stored.
// RadioChannelGroups::GetControlFullAddress is the form that drops a host part and gives "" for an
// empty Control.
std::string Radiostation_GetControlAtIp(const std::string& station) {
  return Guarded(
      std::string(),
      [&] { return stationConfig(station).getString("Control") + "@" + FormatIpv4(Radiostation_GetIp(station)); },
      stationLine("Radiostation_GetControlAtIp", station));
}

// Builds a complete CRadiostationCfg to read one member, so a caller needing several values does
// better to keep one record. The fallback is -1.
int Radiostation_GetCurrentReciveMode(const std::string& station) {
  return Guarded(
      -1, [&] { return CRadiostationCfg(station).m_nReciveMode; },
      [&] { return "Exception:Radiostation_GetCurrentReciveMode()\tIdf:" + station; });
}

int Radiostation_GetCurrentTransmitMode(const std::string& station) {
  return Guarded(
      -1, [&] { return CRadiostationCfg(station).m_nTransmitMode; },
      [&] { return "Exception:Radiostation_GetCurrentTransmitMode()\tIdf:" + station; });
}

// The address leads to the station first, and the record of that station then names the device. An
// address that matches no station gives "" without a record being built.
std::string Radiostation_GetCurrentReciveDevice(const std::string& address) {
  return Guarded(
      std::string(),
      [&] {
        const std::string station = Radiostation_GetIdfOnControl(address);
        return station.empty() ? std::string() : CRadiostationCfg(station).GetCurrentReciveDevice();
      },
      [&] { return "Exception:Radiostation_GetCurrentReciveDevice()\tControl:" + address; });
}

// The transmit side of the same path: one address finds the same station in both functions, and
// only the question put to its record differs.
std::string Radiostation_GetCurrentTransmitDevice(const std::string& address) {
  return Guarded(
      std::string(),
      [&] {
        const std::string station = Radiostation_GetIdfOnControl(address);
        return station.empty() ? std::string() : CRadiostationCfg(station).GetCurrentTransmitDevice();
      },
      [&] { return "Exception:Radiostation_GetCurrentTransmitDevice()\tControl:" + address; });
}

// The receive channel of the station's block, such as "19*dev" for a Control of "25*dev".
std::string Radiostation_GetControlBlock1(const std::string& station) {
  return Guarded(
      std::string(), [&] { return controlBlock(station, &RadioChannelGroups::GetGroup1Channel); },
      stationLine("Radiostation_GetControlBlock1", station));
}

// The transmit channel of the same block, "22*dev" for a Control of "25*dev".
std::string Radiostation_GetControlBlock2(const std::string& station) {
  return Guarded(
      std::string(), [&] { return controlBlock(station, &RadioChannelGroups::GetGroup2Channel); },
      stationLine("Radiostation_GetControlBlock2", station));
}

}  // namespace foundation
