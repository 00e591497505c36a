/*
 * Builds the phone book rows afresh from one section of the settings store, following the order in
 * which the store lists its keys. Each value is trimmed and lower-cased first and only then cut at
 * a comma.
 */
#include "ui/dialogs/phone_book.h"

#include "foundation/channel_address.h"

#include <algorithm>
#include <cctype>

namespace ui {

namespace {

std::string trimmedLowerCase(std::string text) {
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  const auto first = std::find_if_not(text.begin(), text.end(), blank);
  // base() of the reverse search points one past the last non-blank. For all-blank text that is
  // begin() while first is end(), so the comparison below yields an empty string.
  const auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
  text = first < last ? std::string(first, last) : std::string();
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

/// The first non-empty piece between commas.
std::string firstField(const std::string& value) {
  std::size_t start = 0;
  while (start <= value.size()) {
    // A missing comma counts as the end of the text: ",,fire,2" gives "fire", while "," runs start
    // past the size and gives nothing.
    const std::size_t comma = std::min(value.find(',', start), value.size());
    if (comma > start) return value.substr(start, comma - start);
    start = comma + 1;
  }
  return {};
}

}  // namespace

std::vector<PhoneBookEntry> ReadPhoneBook(const platform::ConfigStore& store) {
  constexpr std::string_view kSection = "Phonebook";
  std::vector<PhoneBookEntry> entries;
  for (const std::string& number : store.keys(kSection)) {
    if (number.empty() || !foundation::IsDialString(number)) continue;
    std::string description = firstField(trimmedLowerCase(store.getString(kSection, number)));
    if (description.empty()) description = "Описание отсутсвует";
    if (entries.size() > kPhoneBookMaxRows) entries.pop_back();
    entries.push_back({std::move(description), number});
  }
  return entries;
}

}  // namespace ui
