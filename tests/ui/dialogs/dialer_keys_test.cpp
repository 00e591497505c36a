// The dialer's number and its history of two rows, and the frequency request of the retune mode.
#include "ui/dialogs/dialer_keys.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ui {
namespace {

using Rows = std::vector<std::string>;

TEST(DialerKeys, TypedNumbersMoveIntoAHistoryOfTwoRows) {
  DialerKeys keys;
  for (const char* digit : {"1", "2", "3"}) keys.AppendKey(digit);
  EXPECT_EQ(keys.Rows(), (Rows{"123"}));
  // Finishing closes row 0, so the next key opens a new row above it instead of lengthening "123"
  // to "1234".
  keys.FinishNumber();  // "ВНУТР"
  keys.AppendKey("4");
  EXPECT_EQ(keys.Rows(), (Rows{"4", "123"}));
  EXPECT_EQ(keys.DialString(), "4");
  keys.FinishNumber();
  keys.AppendKey("5");
  // The third number pushes "123" out, because the history holds no more than two rows.
  EXPECT_EQ(keys.Rows(), (Rows{"5", "4"}));
}

TEST(DialerKeys, RecallSwapsTheNumberWithThePreviousOne) {
  DialerKeys keys;
  keys.AppendKey("123");
  keys.FinishNumber();
  keys.AppendKey("4");
  keys.RecallLast();
  EXPECT_EQ(keys.Rows(), (Rows{"123", "4"}));
  EXPECT_EQ(keys.DialString(), "123");
  // A second recall swaps the same two rows back, so nothing is lost by recalling.
  keys.RecallLast();
  EXPECT_EQ(keys.DialString(), "4");

  DialerKeys single;
  single.AppendKey("7");
  single.RecallLast();  // one row: nothing to swap
  EXPECT_EQ(single.DialString(), "7");
}

TEST(DialerKeys, DeleteAndClearEditTheNumberInRowZero) {
  DialerKeys keys;
  // Deleting before a key was typed must neither fail nor create a row.
  keys.DeleteLast();
  EXPECT_TRUE(keys.Rows().empty());
  keys.AppendKey("12");
  keys.DeleteLast();
  EXPECT_EQ(keys.Rows(), (Rows{"1"}));
  keys.ClearNumber();
  // Clearing empties the text but keeps row 0, unlike the fresh object above, which has no rows.
  EXPECT_EQ(keys.Rows(), (Rows{""}));
  EXPECT_EQ(keys.DialString(), "");
}

TEST(DialerKeys, TheFrequencyRequestCarriesStationAndFrequencyAtTheirOffsets) {
  const auto request = BuildFrequencyRequest("12", "151.125");
  ASSERT_TRUE(request.has_value());
  // The request is compared as raw bytes, since its layout is what the receiver depends on; a
  // moved field would go unnoticed in a comparison by member.
  unsigned char bytes[sizeof *request];
  std::memcpy(bytes, &*request, sizeof bytes);
  ASSERT_EQ(sizeof bytes, 160u);
  // The station "12" is padded with zeros to four bytes, so the frequency starts at offset 4 and
  // ends with its own zero.
  const unsigned char head[] = {'1', '2', 0, 0, '1', '5', '1', '.', '1', '2', '5', 0};
  EXPECT_EQ(std::memcmp(bytes, head, sizeof head), 0);
  // Unused bytes up to 144 have to be zero. The non-zero time stamp therefore shows up in the last
  // 16 of the 160 bytes.
  for (std::size_t i = sizeof head; i < 144; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
  EXPECT_NE(request->stamp.timeStamp, 0);
}

TEST(DialerKeys, AStationIdOrFrequencyTooLongForItsFieldIsRefused) {
  // Three characters and the closing zero just fill the four station bytes; a fourth character
  // would leave no room for the zero, so the request is refused rather than cut short.
  EXPECT_TRUE(BuildFrequencyRequest("123", "1").has_value());
  EXPECT_FALSE(BuildFrequencyRequest("1234", "151.125").has_value());
  EXPECT_FALSE(BuildFrequencyRequest("1", std::string(128, '1')).has_value());
}

}  // namespace
}  // namespace ui
