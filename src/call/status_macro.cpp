/*
 * Fills one named status placeholder of a page block with a value. ReplaceStatusMacro escapes the
 * value once, then walks the text from mark to mark, while placeholderEnd decides whether a mark
 * belongs to the wanted name and where it ends. Placeholders for other names stay as they are, so
 * a block takes one call per name.
 */
#include "call/status_macro.h"

#include <cctype>

namespace call {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view prefix) {
  // Needs at <= text.size(): a larger at would wrap the unsigned subtraction and let the loop read
  // past the end.
  if (text.size() - at < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

/// The end of a placeholder for `name` that starts at `at` with "!--#status"; npos when there is none.
std::size_t placeholderEnd(std::string_view text, std::size_t at, std::string_view name) {
  constexpr std::string_view kMark = "!--#status";
  if (!startsWithNoCase(text, at, kMark)) return std::string_view::npos;
  std::size_t i = at + kMark.size();
  const std::size_t blanksStart = i;
  while (i < text.size() && isBlank(text[i])) ++i;
  if (i == blanksStart || !startsWithNoCase(text, i, name)) return std::string_view::npos;
  i += name.size();
  while (i < text.size() && isBlank(text[i])) ++i;
  // A longer name fails here: when Count is wanted, Count2-- has a 2 where the dashes must follow.
  if (!startsWithNoCase(text, i, "--")) return std::string_view::npos;
  i += 2;
  if (i < text.size() && text[i] == '>') ++i;
  return i;
}

std::string escaped(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

void ReplaceStatusMacro(std::string& text, std::string_view name, std::string_view value) {
  const std::string replacement = escaped(value);
  std::size_t from = 0;
  while (true) {
    const std::size_t mark = text.find("!--#", from);
    if (mark == std::string::npos) return;
    const std::size_t end = placeholderEnd(text, mark, name);
    if (end == std::string_view::npos) {
      from = mark + 1;
      continue;
    }
    // With an opening bracket at 0 the mark is at 1 and start becomes 0, so the bracket goes too.
    const std::size_t start = mark > 0 && text[mark - 1] == '<' ? mark - 1 : mark;
    text.replace(start, end - start, replacement);
    from = start + replacement.size();
  }
}

}  // namespace call
