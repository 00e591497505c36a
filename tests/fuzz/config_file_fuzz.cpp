// Fuzz target of the configuration file and the readers of its fields. The INI text is parsed, written and
// parsed again: the second writing must equal the first, since every flush writes what was read. The text is
// then the settings store that the station, line, number-plan, channel-address and sound-signal readers
// interpret.
#include "foundation/channel_address.h"
#include "foundation/external_lines.h"
#include "foundation/host_address.h"
#include "foundation/number_plan.h"
#include "foundation/radio_channel_groups.h"
#include "foundation/radiostation_accessors.h"
#include "foundation/sound_signal_cfg.h"
#include "foundation/station_list.h"

#include "platform/config_store.h"
#include "platform/ini_text.h"

#include "quiet_trace.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The static initializer runs once, on the first input. The store is never deleted, so the
// process-wide pointer to it stays valid until the process ends.
platform::ConfigStore& fuzzStore() {
  static platform::ConfigStore* store = [] {
    auto* s = new platform::ConfigStore();
    platform::setSettingsStore(s);
    // The first octet sits in the lowest byte: 0x0A is 10 and the top byte 0x01 is the final 1.
    foundation::setHostAddressProvider([] { return std::optional<std::uint32_t>(0x0100000A); });  // 10.0.0.1
    foundation::NumberPlan::SetEngineAvailable(true);
    fuzzsupport::quietTrace();
    return s;
  }();
  return *store;
}

// Runs the station readers for the ids that the fuzzed text itself lists. The results are dropped,
// since only a crash or a sanitizer report counts, but some are passed on: the address to the unit
// search and the control text to the search by control.
void readStations() {
  // Shared by both unit readers and by all stations, so a reader also meets a vector filled to
  // some other length by an earlier call.
  std::vector<std::uint8_t> indexes;
  for (const std::string& station : foundation::Radiostation_GetAllowed()) {
    foundation::Radiostation_GetDescription(station);
    foundation::Radiostation_IsFreqChange(station);
    foundation::Radiostation_GetPriority(station);
    const std::uint32_t ip = foundation::Radiostation_GetIp(station);
    std::uint32_t server = 0;
    foundation::Radiostation_GetFreqServerIP(station, server);
    foundation::Radiostation_GetType(station);
    foundation::Radiostation_GetBsrListOnIdf(station, indexes);
    foundation::Radiostation_GetIdfListOnBsr(ip, indexes);
    foundation::Radiostation_GetFreq(station);
    foundation::Radiostation_GetStatus(station);
    foundation::Radiostation_GetPair(station);
    const std::string control = foundation::Radiostation_GetControl(station);
    foundation::Radiostation_GetIdfOnControl(control);
    foundation::Radiostation_GetControlAtIp(station);
    foundation::Radiostation_GetCurrentReciveMode(station);
    foundation::Radiostation_GetCurrentTransmitMode(station);
    foundation::Radiostation_GetControlBlock1(station);
    foundation::Radiostation_GetControlBlock2(station);
    std::string a, b, c, d, e;
    foundation::Radiostation_GetReciveDevices(station, a, b, c);
    foundation::Radiostation_GetTransmitDevices(station, a, b, c, d, e);
    double volume = 0;
    foundation::Radiostation_GetReciveVolume(station, volume);
  }
}

// Does the same for the lines. A line's own number goes back into the searches by number, so they
// are tried with a text that the store really holds, which a random number would seldom hit.
void readLines() {
  for (const std::string& line : foundation::ExternalLine_GetAllowed()) {
    foundation::ExternalLines_GetDescription(line);
    const std::string control = foundation::ExternalLine_GetControl(line);
    foundation::ExternalLine_GetOutputDevice(line);
    foundation::ExternalLine_GetInputDevice(line);
    foundation::ExternalLine_GetIODevice(line);
    foundation::ExternalLine_GetType(line);
    foundation::ExternalLine_GetChannel(line);
    const std::string number = foundation::ExternalLine_GetOutgoingNumber(line);
    foundation::ExternalLine_GetIdfOnNumber(number);
    foundation::ExternalLine_GetNuberListOnLiIndex(control, 1);
    std::string device;
    foundation::ExternalLine_GetLiIdexOnNumber(number, device);
  }
  // Takes no line, so it stands outside the loop and runs even when the text lists none.
  foundation::ExternalLine_GetGGSGatewayIp();
}

// Every value is also read as the address texts the call engine gets from the operator and the network.
void readValue(const std::string& value) {
  using foundation::NumberPlan;
  // The outputs are dropped. What matters is that each parser survives a text that was written for
  // another purpose, such as a description or a file name.
  int channel = 0;
  std::string device, number, user, host;
  foundation::ParseChannelAddress(value, channel, device);
  foundation::IsLocalGgsControl(value);
  foundation::SplitAddress(value, user, host);
  foundation::GetExternalLinePrefix(value, number);
  NumberPlan::ConvertNumber2Ip(value);
  NumberPlan::ConvertIp2Name(value);
  NumberPlan::IsPrefixPresent(value);
  NumberPlan::SelectGatewayChannelAddress(value);
  foundation::Radiostation_GetIdfOnNumber(value);
  foundation::ExternalLine_GetIdfOnExternalAddress(value);
  foundation::RadioChannelGroups::IsLocalGroup1Address(value);
  foundation::RadioChannelGroups::IsRemoteGroup2Address(value);
}

}  // namespace

// Takes one input through the round trip first, then loads the parsed entries into the shared
// store and runs the readers on it. The order matters: the readers see the store only after
// fuzzStore() has installed it and this input has filled it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The input has no terminating zero, so its length must travel with it.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto sections = platform::ini::parse(text);
  const std::string written = platform::ini::write(sections);
  // Compares the two written texts and not the input with its copy, because the first writing may
  // tidy up what was read. The abort is what the fuzzer records as a failure.
  if (platform::ini::write(platform::ini::parse(written)) != written) std::abort();

  platform::ConfigStore& store = fuzzStore();
  // The store outlives the input. Sections left from an earlier one would make the result depend
  // on the order of inputs, and a saved failing input might not fail when run alone.
  for (const std::string& section : store.sections()) store.deleteSection(section);
  std::size_t values = 0;
  for (const auto& section : sections)
    for (const auto& [key, value] : section.entries) store.setString(section.name, key, value);
  readStations();
  readLines();
  // The limit of 64 counts over all sections together and bounds the time for a large input: with
  // two sections of 40 entries, all of the first and 24 of the second are read. The store must be
  // full by now, because the lookups in readValue search it.
  for (const auto& section : sections)
    for (const auto& [key, value] : section.entries)
      if (++values <= 64) readValue(value);
  // Covers the kinds 1 to 11 and the unknown one on each side, now with stored values that may not
  // be numbers at all.
  for (std::uint32_t kind = 0; kind <= 12; ++kind) {
    const foundation::CSoundSignalCfg signal(kind);
    signal.IsEnabled();
    signal.GetVolume();
    signal.GetSoundFile();
    signal.GetPeriod();
  }
  // The channel number comes from the loop and not from the text, so the same 41 numbers are tried
  // for each input.
  for (int channel = 0; channel <= 40; ++channel) {
    foundation::RadioChannelGroups::GetStationIndexOfChannel(channel);
    foundation::RadioChannelGroups::GetControlChannelOfChannel(channel);
  }
  return 0;
}
