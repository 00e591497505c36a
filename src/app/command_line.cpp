/*
 * Turns the program's arguments into start flags: they are joined into one text, which is cut at
 * slashes, and each piece is normalised before it is matched.
 */
#include "app/command_line.h"

#include <algorithm>
#include <cctype>

namespace app {

namespace {

std::string_view trimBlanks(std::string_view piece) {
  const auto first = piece.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return piece.substr(first, piece.find_last_not_of(" \t") - first + 1);
}

std::string lowerCase(std::string_view piece) {
  std::string out(piece);
  // The unsigned char parameter matters: std::tolower is undefined for negative values other than
  // EOF.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

StartFlags ParseCommandLine(std::string_view text) {
  StartFlags flags;
  std::size_t start = 0;
  // With no slash left, the piece runs to the end and start becomes size + 1, which ends the loop;
  // "/reg" gives "" and "reg".
  while (start <= text.size()) {
    const std::size_t slash = std::min(text.find('/', start), text.size());
    const std::string piece = lowerCase(trimBlanks(text.substr(start, slash - start)));
    if (piece == "reg") flags.setupMode = true;
    if (piece == "hide") flags.hiddenMode = flags.setupMode = true;
    start = slash + 1;
  }
  return flags;
}

std::string JoinArguments(int argc, const char* const* argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    text += argv[i];
  }
  return text;
}

}  // namespace app
