/*
 * Reads and writes the settings of external lines and translates between line indexes, channels,
 * subscriber numbers and line ids. One section lists the known lines, and each line has its own
 * section of keys, which the small accessors reach through shared helpers. Those run their work
 * inside Guarded, which supplies a default and a trace text for failures. The channel lookups
 * build on the accessors, scanning the listed lines for a matching type, device and channel, while
 * the number lookups go through the number plan and catch their own exceptions.
 */
#include "foundation/external_lines.h"

#include "foundation/channel_address.h"
#include "foundation/host_address.h"
#include "foundation/config_text.h"
#include "foundation/number_plan.h"
#include "platform/config_store.h"
#include "platform/trace.h"

#include <fmt/format.h>

#include <array>
#include <string_view>
#include <utility>

namespace foundation {

namespace {

using namespace config_text;

constexpr const char* kLinesSection = "ExternalLines";
constexpr const char* kGatewayRouteSection = "GgsGatewayRoute";

// Each line has a section of its own: line "12" is kept under "ExternalLineControl\12".
platform::Config lineConfig(const std::string& line) {
  return platform::Config(platform::settingsStore(), "ExternalLineControl\\" + line);
}

bool isListedLine(const std::string& line) { return platform::settingsStore().hasKey(kLinesSection, line); }

// Returns a callable, so the text is only built when a failure is traced. It refers to the
// caller's `line`, so it must be used while that string still exists, as it is when passed
// straight to Guarded.
auto lineTrace(const char* name, const std::string& line) {
  return [name, &line] { return std::string("Exception:") + name + "()\tLine:" + line; };
}

std::string readLineText(const char* name, const std::string& line, const char* key) {
  return Guarded(
      std::string(), [&] { return lineConfig(line).getString(key); }, lineTrace(name, line));
}

// `key` is the name the value is stored under; `label` appears only in the trace text.
bool writeListedLine(const char* name, const char* label, const std::string& line, const char* key, int value) {
  return Guarded(
      false,
      [&] {
        // Without this check, a mistyped id would have settings written for a line that the list
        // does not contain.
        if (!isListedLine(line)) return false;
        lineConfig(line).setInteger(key, value);
        return true;
      },
      [&] { return fmt::format("Exception:{}()\tLine:{}\t{}:{}", name, line, label, value); });
}

// The texts must match the stored setting byte for byte. The first one maps to 0, which
// ExternalLine_GetType also returns for unknown text, so callers cannot tell the two apart.
constexpr std::array<std::pair<std::string_view, int>, 6> kLineTypes = {{
    {"Не определён", kLineUndefined},
    {"ГГС", kLineGgs},
    {"jex", kLineJex},
    {"ATS R2", kLineAtsR2},
    {"открытый канал", kLineOpen},
    {"ATS QSIG", kLineAtsQsig},
}};

}  // namespace

// `lineIndex` counts from 1. If the number plan throws part-way, the numbers collected so far are
// still returned.
std::vector<std::string> ExternalLine_GetNuberListOnLiIndex(const std::string& device, int lineIndex) {
  std::vector<std::string> numbers;
  try {
    const std::string host = GetHostAddressString();
    if (host.empty()) return numbers;
    for (int i = 1; i <= 4; ++i) {
      // Index 2 gives 4 * (2 - 1) + i, so channels 5 to 8, with addresses such as "5*device@host".
      const std::string address = fmt::format("{}*{}@{}", 4 * (lineIndex - 1) + i, device, host);
      std::string number = NumberPlan::ConvertIp2Number(address);
      // A result equal to the address asked for counts as no number, just like an empty one.
      if (!number.empty() && number != address) numbers.push_back(std::move(number));
    }
  } catch (...) {
    CTRACE(0, "Exception:ExternalLine_GetNuberListOnLiIndex()\ndevice:{}", device);
  }
  return numbers;
}

int ExternalLine_GetLiIdexOnNumber(const std::string& number, std::string& device) {
  // Cleared first so that each early return leaves the caller with an empty device, not an old
  // one.
  device.clear();
  int lineIndex = 0;
  try {
    const std::string address = NumberPlan::ConvertNumber2Ip(number);
    if (address.empty()) return 0;
    int channel = 0;
    std::string parsedDevice;
    // Channels below 1 must be refused here: integer division rounds towards zero, so channel 0
    // would come out below as (0 - 1) / 4 + 1 = 1, a valid line index.
    if (!ParseLocalChannelAddress(address, channel, parsedDevice) || channel <= 0) return 0;
    // Reverses the channel formula of ExternalLine_GetNuberListOnLiIndex: channels 5 and 8 both
    // give 2, and channel 9 gives 3.
    lineIndex = (channel - 1) / 4 + 1;
    device = parsedDevice;
  } catch (...) {
    CTRACE(0, "Exception:ExternalLine_GetLiIdexOnNumber()\nNumber:{}", number);
  }
  return lineIndex;
}

int ExternalLine_GetChannel(const std::string& line) {
  return Guarded(
      0, [&] { return lineConfig(line).getInteger("Channel", 0); },
      [&] { return "Exception:ExternalLine_GetChannel()\tStation:" + line; });
}

bool ExternalLine_SetChannel(const std::string& line, int channel) {
  return writeListedLine("ExternalLine_SetChannel", "Channel", line, "Channel", channel);
}

std::vector<std::string> ExternalLine_GetGGSGatewayIp() {
  return Guarded(
      std::vector<std::string>(),
      [] {
        const platform::Config cfg(platform::settingsStore(), kGatewayRouteSection);
        const int count = cfg.getInteger(std::string(kGatewayRouteSection) + " Array Size", 0);
        std::vector<std::string> gateways;
        // Stored positions start at 1, as in "GgsGatewayRoute 1". Blank entries are skipped, so an
        // index in the result need not match a position: with three entries and the second blank,
        // the third lands at index 1.
        for (int position = 1; position <= count; ++position) {
          std::string address = cfg.getString(fmt::format("{} {}", kGatewayRouteSection, position));
          if (!address.empty()) gateways.push_back(std::move(address));
        }
        return gateways;
      },
      [] { return std::string("Exception:ExternalLine_GetGGSGatewayIp()"); });
}

std::vector<std::string> ExternalLine_GetAllowed() {
  return Guarded(
      std::vector<std::string>(), [] { return platform::settingsStore().keys(kLinesSection); },
      [] { return std::string("Exception:ExternalLine_GetAllowed()"); });
}

std::string ExternalLines_GetDescription(const std::string& line) {
  return Guarded(
      std::string(),
      [&] {
        // Empty fields are kept so that the first one stays first: a value of ",x" gives an empty
        // description, not "x".
        const auto fields = SplitKeepEmpty(platform::settingsStore().getString(kLinesSection, line), ',');
        return fields.empty() ? std::string() : fields[0];
      },
      lineTrace("ExternalLines_GetDescription", line));
}

std::string ExternalLine_GetControl(const std::string& line) {
  return readLineText("ExternalLine_GetControl", line, "Control");
}

std::string ExternalLine_GetOutputDevice(const std::string& line) {
  return readLineText("ExternalLine_GetOutputDevice", line, "Output");
}

std::string ExternalLine_GetInputDevice(const std::string& line) {
  return readLineText("ExternalLine_GetInputDevice", line, "Input");
}

std::string ExternalLine_GetIODevice(const std::string& line) {
  return readLineText("ExternalLine_GetIODevice", line, "IODevice");
}

int ExternalLine_GetType(const std::string& line) {
  return Guarded(
      0,
      [&] {
        const std::string type = lineConfig(line).getString("Type");
        for (const auto& [text, number] : kLineTypes)
          if (type == text) return number;
        return 0;
      },
      lineTrace("ExternalLine_GetType", line));
}

std::string ExternalLine_GetOutgoingNumber(const std::string& line) {
  return readLineText("ExternalLine_GetOutgoingNumber", line, "OutgoingNumber");
}

std::string ExternalLine_GetIdfOnNumber(const std::string& number) {
  // Without an "@", find returns npos and substr yields the whole number; "12@host" gives "12".
  return Guarded(
      std::string(), [&] { return number.substr(0, number.find('@')); },
      [&] { return "Exception:ExternalLine_GetIdfOnNumber()\tNumber:" + number; });
}

std::string ExternalLine_GetIdfOnExternalAddress(const std::string& address) {
  return Guarded(
      std::string(),
      [&] {
        int channel = 0;
        std::string device;
        if (!ParseChannelAddress(address, channel, device)) return std::string();
        return ExternalLine_GetIdfOnGgsChannel(device, channel);
      },
      [&] { return "Exception:ExternalLine_GetIdfOnExternalAddress()\nAddress:" + address; });
}

std::string ExternalLine_GetIdfOnGgsChannel(const std::string& device, int channel) {
  // Held over the whole scan so that the list and the keys of each line belong to the same state
  // of the settings. The accessors called below take the lock again, which works because it is
  // recursive.
  std::lock_guard lock(ConfigMutex);
  // The first match in list order wins. A line without a "Channel" key reads as 0, so it can only
  // match when channel 0 is asked for.
  for (const auto& line : ExternalLine_GetAllowed())
    if (ExternalLine_GetType(line) == kLineGgs && ExternalLine_GetControl(line) == device &&
        ExternalLine_GetChannel(line) == channel)
      return line;
  return {};
}

bool ExternalLine_SetState(const std::string& line, int state) {
  return writeListedLine("ExternalLine_SetState", "State", line, "State", state);
}

bool ExternalLine_SetMode(const std::string& line, int mode) {
  return writeListedLine("ExternalLine_SetMode", "Mode", line, "Mode", mode);
}

}  // namespace foundation
