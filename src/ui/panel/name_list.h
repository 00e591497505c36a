// ui/panel/name_list.h - The comma lists of panel titles, page names and button captions, and the names
// that may stand in them.
//
// Items are separated by single commas with no blanks and no quoting; empty items are kept in place
// (a leading empty page name stands for the unnamed page).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ui {

/// The items of a list; the empty text has none.
std::vector<std::string> SplitNameList(std::string_view list);
/// The items joined by single commas.
std::string JoinNameList(const std::vector<std::string>& items);
/// True when one item equals `name` exactly.
bool ListContains(std::string_view list, std::string_view name);
/// The list without its first item equal to `name`; `removed` tells whether one was.
std::string RemoveListItem(std::string_view list, std::string_view name, bool& removed);
/// The list with a comma and `name` appended (also to an empty list, which then starts with the empty item).
std::string AppendListItem(std::string_view list, std::string_view name);

/// Whether `name` can be a panel, page or button name: section names join names with full stops and
/// lists join them with commas, so neither may appear. The empty name is allowed (the unnamed page).
bool IsStorableName(std::string_view name);

}  // namespace ui
