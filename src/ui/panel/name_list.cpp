// ui/panel/name_list.cpp - Comma lists of stored names.
#include "ui/panel/name_list.h"

#include "foundation/config_text.h"

#include <algorithm>

namespace ui {

std::vector<std::string> SplitNameList(std::string_view list) {
  return foundation::config_text::SplitKeepEmpty(list, ',');
}

// The items "a", "" and "b" give "a,,b". One single empty item gives the empty text, which
// SplitNameList reads back as no items at all.
std::string JoinNameList(const std::vector<std::string>& items) {
  std::string list;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) list += ',';
    list += items[i];
  }
  return list;
}

// Compares whole items, so "Page1" is not found in "Page10,Page2".
bool ListContains(std::string_view list, std::string_view name) {
  const auto items = SplitNameList(list);
  return std::find(items.begin(), items.end(), name) != items.end();
}

std::string RemoveListItem(std::string_view list, std::string_view name, bool& removed) {
  auto items = SplitNameList(list);
  const auto it = std::find(items.begin(), items.end(), name);
  removed = it != items.end();
  if (!removed) return std::string(list);
  // Duplicates after the first match stay: taking "a" from "a,b,a" leaves "b,a".
  items.erase(it);
  return JoinNameList(items);
}

std::string AppendListItem(std::string_view list, std::string_view name) {
  std::string result(list);
  result += ',';
  result += name;
  return result;
}

// The empty name passes, because the search finds no separator in it.
bool IsStorableName(std::string_view name) {
  return name.find_first_of(",.") == std::string_view::npos;
}

}  // namespace ui
