// Fuzz target of the control devices' text protocol: the input is cut into reads and fed to the message
// cutter; every message must end in "*", hold no NUL, and parse without harm.
#include "usb/control_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t pattern = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

  usb::ControlTextAssembler text;
  std::size_t offset = 0;
  for (std::size_t step = 0; offset < input.size(); ++step) {
    const std::size_t chunk = 1 + ((pattern * 13 + step * 5) % 40);
    const std::string_view block = input.substr(offset, chunk);
    offset += block.size();
    const std::size_t pendingBefore = text.pending().size();
    const auto result = text.Feed(block);
    for (const auto& message : result.messages) {
      if (message.empty() || message.back() != '*' || message.find('\0') != std::string::npos) std::abort();
      const std::uint32_t event = usb::ParseEvent(message);
      const int channel = usb::ParseChannel(message);
      if (event > usb::kEventTerminalState || channel < -0xFFFFFF || channel > 0xFFFFFF) std::abort();
      if (event == usb::kEventTerminalState) usb::ParseTerminalStateText(message);
    }
    // What waits for the next read is never more than this read and the message it completed.
    if (text.pending().size() > block.size() + pendingBefore) std::abort();
  }
  return 0;
}
