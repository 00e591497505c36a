// app/command_line.h - The two start flags of the terminal's command line: set-up mode ("reg") and hidden
// mode ("hide", which implies set-up mode).
#pragma once

#include <string>
#include <string_view>

namespace app {

struct StartFlags {
  bool setupMode = false;
  bool hiddenMode = false;
  bool operator==(const StartFlags&) const = default;
};

/// Splits the text after the program name at every "/", drops empty pieces, trims blanks and compares
/// each piece in lower case: "reg" sets set-up mode, "hide" sets hidden and set-up mode; anything else is
/// ignored.
StartFlags ParseCommandLine(std::string_view text);

/// The arguments after the program name joined by single blanks, the form ParseCommandLine reads.
std::string JoinArguments(int argc, const char* const* argv);

}  // namespace app
