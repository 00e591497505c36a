/*
 * Converts between INI text and a list of sections, and folds names for comparison. parse() cuts
 * the text into lines and takes names and keys through readField(), which hands quoted text to
 * unquote(); write() lets needsQuotes() choose between the bare form and quote(). The two
 * directions must stay matched: whatever trim(), the comment test or a stop character would change
 * on reading has to be quoted on writing. No state is kept between calls.
 */
#include "platform/ini_text.h"

#include <cstdint>
#include <fmt/format.h>

namespace platform::ini {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Carriage returns count as blanks here, so files with CRLF line ends parse like those with LF.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (isBlank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (isBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// `stops` are characters that end the field when bare ('=' for keys, ']' for section names).
bool needsQuotes(std::string_view s, std::string_view stops, bool isLineStart) {
  // Empty text may stand bare, as in "key="; write() quotes an empty key by its own test.
  if (s.empty()) return false;
  if (isBlank(s.front()) || isBlank(s.back()) || s.front() == '"') return true;
  // Only keys stand at the start of a line, where these characters would make it a header or a
  // comment. A value such as "#fff" may stay bare.
  if (isLineStart && (s.front() == '[' || s.front() == ';' || s.front() == '#')) return true;
  for (char c : s) {
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and pass
    // for control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    if (stops.find(c) != std::string_view::npos) return true;
  }
  return false;
}

std::string quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Two hex digits are written in each such escape, so a digit that follows is not absorbed:
        // byte 1 before "2" becomes \x012 and reads back as the same two characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
          out += fmt::format("\\x{:02X}", static_cast<unsigned char>(c));
        else
          out += c;
    }
  }
  out += '"';
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted text starting at s[0] == '"'. Returns the number of characters used, 0 when unterminated.
size_t unquote(std::string_view s, std::string& out) {
  // A result of 0 can safely mean unterminated, since even an empty pair of quotes uses 2
  // characters.
  out.clear();
  for (size_t i = 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"') return i + 1;
    if (c != '\\' || i + 1 >= s.size()) {
      out += c;
      continue;
    }
    const char e = s[++i];
    switch (e) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'x':
        // Both digits must be present and valid: \x41 gives 4 * 16 + 1 = 65, "A". Otherwise the x
        // stands for itself and what follows is read as ordinary text.
        if (i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
          out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
          i += 2;
        } else {
          out += 'x';
        }
        break;
      // Covers the escaped backslash and quote, and lets an unknown escape stand for its own
      // character.
      default: out += e;
    }
  }
  return 0;
}

// A bare or quoted field; `rest` receives what follows it.
bool readField(std::string_view s, std::string_view stops, std::string& field, std::string_view& rest) {
  s = trim(s);
  if (!s.empty() && s.front() == '"') {
    const size_t used = unquote(s, field);
    if (used == 0) return false;
    rest = s.substr(used);
    return true;
  }
  // The rest begins at the stop character itself, so the caller can check that it was there. With
  // no stops, the whole text is the field.
  const size_t end = s.find_first_of(stops);
  field = std::string(trim(s.substr(0, end)));
  rest = end == std::string_view::npos ? std::string_view{} : s.substr(end);
  return true;
}

}  // namespace

std::vector<Section> parse(std::string_view text, int* badLines) {
  std::vector<Section> sections;
  int bad = 0;
  // Editors on some systems start UTF-8 files with a byte-order mark; it is not part of the first line.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  while (!text.empty()) {
    const size_t eol = text.find('\n');
    std::string_view line = trim(text.substr(0, eol));
    text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;

    std::string field;
    std::string_view rest;
    if (line.front() == '[') {
      // Only the closing bracket may follow the name, so "[a" and "[a] x" are both counted as bad.
      if (!readField(line.substr(1), "]", field, rest) || trim(rest) != "]") {
        ++bad;
        continue;
      }
      // A repeated header adds another section of the same name; nothing is merged here.
      sections.push_back({field, {}});
      continue;
    }
    // A line without "=" leaves the rest empty, which must be tested before front(). The first
    // bare "=" splits the line, so "a=b=c" gives key "a" and value "b=c".
    if (!readField(line, "=", field, rest) || rest.empty() || rest.front() != '=') {
      ++bad;
      continue;
    }
    std::string value;
    std::string_view valueText = trim(rest.substr(1));
    if (!valueText.empty() && valueText.front() == '"') {
      std::string_view after;
      if (!readField(valueText, "", value, after) || !trim(after).empty()) {
        ++bad;
        continue;
      }
    } else {
      value = std::string(valueText);
    }
    if (sections.empty()) sections.push_back({"", {}});
    sections.back().entries.emplace_back(std::move(field), std::move(value));
  }
  if (badLines) *badLines = bad;
  return sections;
}

std::string write(const std::vector<Section>& sections) {
  std::string out;
  for (const Section& section : sections) {
    if (!out.empty()) out += '\n';
    out += '[';
    out += needsQuotes(section.name, "]", false) ? quote(section.name) : section.name;
    out += "]\n";
    for (const auto& [key, value] : section.entries) {
      out += needsQuotes(key, "=", true) || key.empty() ? quote(key) : key;
      out += '=';
      // No stop characters for values: parse() has already split at the key's "=", so a later one
      // is harmless.
      out += needsQuotes(value, "", false) ? quote(value) : value;
      out += '\n';
    }
  }
  return out;
}

// Works on bytes and keeps the length, since the two-byte capitals it changes have two-byte small
// letters. Other bytes are copied unchanged.
std::string fold(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c + 32);
      continue;
    }
    // Cyrillic capitals are U+0400..U+042F, two bytes D0 80..D0 AF in UTF-8.
    if (c == 0xD0 && i + 1 < name.size()) {
      const auto d = static_cast<unsigned char>(name[i + 1]);
      std::uint32_t cp = 0x400 + (d - 0x80);
      if (d >= 0x80 && d <= 0xAF) {
        // The first sixteen capitals lie 0x50 below their small letters, the others 0x20. Ё (D0
        // 81) is 0x401, becomes 0x451 and is written as D1 91, so the lead byte can change too.
        cp = cp < 0x410 ? cp + 0x50 : cp + 0x20;  // Ѐ..Џ -> ѐ..џ, А..Я -> а..я
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
        ++i;
        continue;
      }
    }
    out += static_cast<char>(c);
  }
  return out;
}

}  // namespace platform::ini
