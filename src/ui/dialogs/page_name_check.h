// ui/dialogs/page_name_check.h - Whether a page name the operator typed can be stored: page names become
// part of settings section names and of comma-separated page lists.
#pragma once

#include <string_view>

namespace ui {

/// The longest page name the page property dialog takes, in characters.
inline constexpr int kMaxPageNameLength = 64;

/// The message that refuses `name`, or null when it can be stored: a full stop, comma, backslash, square
/// bracket or control character would split or end a section name or a page list.
const char* PageNameProblem(std::string_view name);

}  // namespace ui
