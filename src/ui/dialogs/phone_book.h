// ui/dialogs/phone_book.h - The operator's phone book as the notebook lists it: the entries of the
// section "Phonebook", whose keys are numbers and whose values start with the description.
#pragma once

#include "platform/config_store.h"

#include <string>
#include <vector>

namespace ui {

struct PhoneBookEntry {
  std::string description;
  std::string number;
  bool operator==(const PhoneBookEntry&) const = default;
};

/// Reads the section afresh. Keys that are not dial strings are skipped; a value is trimmed, lower-cased
/// (Latin letters) and cut at its first "," (empty pieces skipped); an entry without a description reads
/// "Описание отсутсвует". Beyond kMaxRows entries, each further one takes the place of the last row.
std::vector<PhoneBookEntry> ReadPhoneBook(const platform::ConfigStore& store);

inline constexpr std::size_t kPhoneBookMaxRows = 100;

}  // namespace ui
