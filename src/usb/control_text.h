// usb/control_text.h - The older text protocol of the control devices: messages "#...*" from the device,
// "@...*" commands to it, and the cutting of received blocks into messages.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace usb {

/// Event codes of the device's text messages (also the event field of INTERFACE_CHANNEL_MSG).
enum ControlEvent : std::uint32_t {
  kEventNone = 0,
  kEventBusy = 1,
  kEventFree = 2,
  kEventIncoming = 3,
  kEventEnded = 4,
  kEventTerminalState = 8,
};

/// The event of a message: the first keyword found anywhere in it, in the order "Break from", "FREE_from",
/// "BUSY_from", "Call from", "Stat#"; kEventNone when it holds none.
std::uint32_t ParseEvent(std::string_view message);
/// The number in the two characters after the message's last "#" (their leading digits, as "05" gives 5);
/// -1 when no "#" follows the message's first character.
int ParseChannel(std::string_view message);
/// The six terminal-state words of "#Stat#a,b,c,d,e,f*": a, b, d, c, e, f (the third and fourth values
/// change places). All 0xFFFF when the message does not split into three pieces with six values.
std::array<std::uint16_t, 6> ParseTerminalStateText(std::string_view message);

/// Commands to the device, spaced exactly as the devices expect.
std::string MakePressText(int channel);
std::string MakeReleaseText(int channel);
std::string MakeVolumeText(int channel, int level);

/// Cuts received blocks into messages from "#" to the next "*". A message cut off by the end of a block
/// waits as pending text and is completed by the next block.
class ControlTextAssembler {
public:
  struct Result {
    std::vector<std::string> messages;
    /// A block without "*" arrived while a message was pending: the device now sends frames.
    bool switchToBinary = false;
    /// Why the cutting stopped before the block's end: 1 a "#" without "*", 2 no "#", 3 the switch; 0 none.
    int breakReason = 0;
    int passes = 0;
  };

  /// Handles one block, taken up to its first NUL byte.
  Result Feed(std::string_view block);
  const std::string& pending() const { return m_pending; }

private:
  std::string m_pending;
};

}  // namespace usb
