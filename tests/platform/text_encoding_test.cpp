#include "platform/text_encoding.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace platform {
namespace {

TEST(TextEncoding, RoundTripsCyrillicAndAscii) {
  const std::string utf8 = "Вызов abc Ёё №";
  const std::string cp = utf8ToCp1251(utf8);
  EXPECT_EQ(cp.size(), 14u);
  EXPECT_EQ(static_cast<unsigned char>(cp[0]), 0xC2);  // 'В'
  EXPECT_EQ(cp1251ToUtf8(cp), utf8);
}

TEST(TextEncoding, UnmappableAndMalformedInputBecomesQuestionMarks) {
  EXPECT_EQ(utf8ToCp1251("a\xE2\x82\xACz"), "a\x88z");  // the euro sign exists in 1251
  EXPECT_EQ(utf8ToCp1251("a\xE4\xB8\xADz"), "a?z");     // a CJK character does not
  EXPECT_EQ(utf8ToCp1251("a\xFF\xFEz"), "a??z");
  EXPECT_EQ(utf8ToCp1251("ab\xD0"), "ab?");             // cut-off sequence at the end
  EXPECT_EQ(cp1251ToUtf8("a\x98z"), "a?z");             // 0x98 is unassigned
}

TEST(TextEncoding, FixedBuffersTruncateOnCharacterBoundaryAndTerminate) {
  std::array<char, 4> cp{};
  cp.fill('x');
  EXPECT_EQ(utf8ToCp1251("Вызов", cp.data(), cp.size()), 3u);
  EXPECT_EQ(std::string(cp.data()), utf8ToCp1251("Выз"));

  // "Вы" in UTF-8 is 4 bytes: a 4-byte buffer holds one whole letter and the zero.
  std::array<char, 4> u8{};
  u8.fill('x');
  EXPECT_EQ(cp1251ToUtf8(utf8ToCp1251("Вызов"), u8.data(), u8.size()), 2u);
  EXPECT_STREQ(u8.data(), "В");

  std::array<char, 5> exact{};
  EXPECT_EQ(cp1251ToUtf8(utf8ToCp1251("Вы"), exact.data(), exact.size()), 4u);
  EXPECT_STREQ(exact.data(), "Вы");

  char none = 'x';
  EXPECT_EQ(utf8ToCp1251("abc", &none, 0), 0u);
  EXPECT_EQ(none, 'x');
  std::array<char, 1> one{'x'};
  EXPECT_EQ(utf8ToCp1251("abc", one.data(), one.size()), 0u);
  EXPECT_EQ(one[0], '\0');
}

TEST(TextEncoding, FixedFieldTextStopsAtZeroOrSize) {
  const char field[4] = {'a', 'b', '\0', 'c'};
  EXPECT_EQ(fixedFieldText(field, 4), "ab");
  const char full[3] = {'a', 'b', 'c'};
  EXPECT_EQ(fixedFieldText(full, 3), "abc");
}

}  // namespace
}  // namespace platform
