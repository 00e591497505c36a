// web/field_key.h - Where a form field keeps its value: the section and key named by its full name.
//
// A field inside a composite is named by the composite's full name, a blank and its own name. The plain
// rule splits the full name at its last backslash (section before it, key after it; no usable backslash:
// a key of the page's own section). The terminal's own fields first turn every blank into a backslash,
// so that a composite named after a section ("RadiostationsControl\12") puts its fields' keys there.
#pragma once

#include <string>
#include <string_view>

namespace web {

struct FieldConfigKey {
  /// 0: nothing is loaded or stored; 1: `key` of the page's own section; 2: `key` of `section`.
  int result = 0;
  std::string section;
  std::string key;
};

/// The terminal's rule: every blank becomes a backslash, then the plain rule.
FieldConfigKey ResolveFieldConfigKey(std::string_view fullName);
/// The plain rule: split at the last backslash, blanks kept.
FieldConfigKey ResolvePlainConfigKey(std::string_view fullName);
/// The full name of a field `child` inside a composite of full name `parent`: joined by one blank, by
/// none when either side already has a blank at the junction or a backslash meets it.
std::string JoinFieldName(std::string_view parent, std::string_view child);

}  // namespace web
