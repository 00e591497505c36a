// platform/ini_text.h - The INI text form of the configuration store: parsing, writing, name folding.
//
// Lines are "[section]" and "key=value"; ';' and '#' start comment lines. A name or value that could not
// stand bare (control characters, surrounding blanks, a leading quote, or a character that ends its
// field) is written in double quotes with C escapes (\\ \" \n \r \t \xHH), so every text round-trips.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::ini {

struct Section {
  std::string name;
  std::vector<std::pair<std::string, std::string>> entries;  // in file order
};

/// Parses INI text. Lines that are neither a section, an entry nor a comment are skipped and counted in
/// `badLines`; entries before the first section go to a section with an empty name.
std::vector<Section> parse(std::string_view text, int* badLines = nullptr);
std::string write(const std::vector<Section>& sections);

/// Case folding used to compare section and key names: ASCII and Cyrillic letters of UTF-8 text.
std::string fold(std::string_view name);

}  // namespace platform::ini
