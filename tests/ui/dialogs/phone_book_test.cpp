// The phone book read from "Phonebook": which keys count, how a description is taken from its value.
#include "ui/dialogs/phone_book.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

TEST(PhoneBook, OnlyDialStringKeysAreListedWithTheirFirstFieldInLowerCase) {
  platform::ConfigStore store;
  store.setString("Phonebook", "101", "Диспетчер");
  // The letter disqualifies the key, while "*", "#" and a leading "+" below are accepted.
  store.setString("Phonebook", "10a", "Letters in the number");
  store.setString("Phonebook", "*55#", "");
  // Blanks before the field are dropped, the one before the comma stays: "duty officer ". Only the
  // Latin letters are seen to change, as "Диспетчер" keeps its capital.
  store.setString("Phonebook", "+7495", "  Duty OFFICER , second field ");
  store.setString("Phonebook", "202", ",,Second after empties,x");
  // Blank fields count as empty, so this entry gets the same substitute text as the empty value of
  // "*55#".
  store.setString("Phonebook", "303", " , ");
  const std::vector<PhoneBookEntry> expected = {
      {"Диспетчер", "101"},
      {"Описание отсутсвует", "*55#"},
      {"duty officer ", "+7495"},
      {"second after empties", "202"},
      {"Описание отсутсвует", "303"},
  };
  EXPECT_EQ(ReadPhoneBook(store), expected);
}

TEST(PhoneBook, ChangesToTheSectionAreReadAtTheNextReading) {
  platform::ConfigStore store;
  store.setString("Phonebook", "101", "one");
  EXPECT_EQ(ReadPhoneBook(store).size(), 1u);
  store.setString("Phonebook", "102", "two");
  store.deleteKey("Phonebook", "101");
  // The size is 1 again, so the whole entry is compared to show that nothing of the first reading
  // was kept.
  EXPECT_EQ(ReadPhoneBook(store), (std::vector<PhoneBookEntry>{{"two", "102"}}));
}

TEST(PhoneBook, BeyondAHundredEntriesEachFurtherOneTakesThePlaceOfTheLastRow) {
  platform::ConfigStore store;
  for (int i = 0; i < 105; ++i) store.setString("Phonebook", std::to_string(1000 + i), "n");
  const std::vector<PhoneBookEntry> entries = ReadPhoneBook(store);
  // Numbers 1000 to 1099 fill rows 0 to 99; 1100 to 1104 overwrite row 100 in turn.
  ASSERT_EQ(entries.size(), kPhoneBookMaxRows + 1);
  EXPECT_EQ(entries[99].number, "1099");
  EXPECT_EQ(entries[100].number, "1104");
}

}  // namespace
}  // namespace ui
