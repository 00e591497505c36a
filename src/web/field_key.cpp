// web/field_key.cpp - Field key rules and full-name joining.
#include "web/field_key.h"

namespace web {

// Maps a full name to a section and key, and builds full names from their parts.
// ResolveFieldConfigKey only replaces blanks and leaves the split to ResolvePlainConfigKey. When
// the last backslash is the name's first or last character there is no split, and the whole name
// is a key of the page's section.
FieldConfigKey ResolvePlainConfigKey(std::string_view fullName) {
  FieldConfigKey key;
  if (fullName.empty()) return key;
  const std::size_t slash = fullName.rfind('\\');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == fullName.size()) {
    key.result = 1;
    key.key = fullName;
    return key;
  }
  key.result = 2;
  key.section = fullName.substr(0, slash);
  key.key = fullName.substr(slash + 1);
  return key;
}

FieldConfigKey ResolveFieldConfigKey(std::string_view fullName) {
  std::string text(fullName);
  for (char& c : text)
    if (c == ' ') c = '\\';
  // For example "A\12 Control" becomes "A\12\Control", which gives section "A\12" and key
  // "Control".
  return ResolvePlainConfigKey(text);
}

std::string JoinFieldName(std::string_view parent, std::string_view child) {
  if (parent.empty()) return std::string(child);
  if (child.empty()) return std::string(parent);
  // "A" and "B" join as "A B", but "A\" and "B" as "A\B".
  const bool direct = parent.back() == ' ' || child.front() == ' ' || parent.back() == '\\' || child.front() == '\\';
  std::string joined(parent);
  if (!direct) joined += ' ';
  joined += child;
  return joined;
}

}  // namespace web
