// How the end of a call is named: every end reason, the silent one, and durations up to more than a day.
#include "ui/window/call_end_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace ui {
namespace {

TEST(CallEndTexts, EveryReasonReadsAsWordsAndTheOthersAreOutgoingDisconnects) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {1, "вызов не принят"},        {2, "вызов отклонён"},         {3, "входящее разъединение"},
      {4, "вызов отвергнут"},            {5, "Нет ответа"},           {6, "вызывающий абонент прервал вызов"},
      {7, "обрыв соединения"},           {8, "ошибка соединения"},   {10, "абонент не найден"},
      {11, "недостаточно полосы пропускания"},       {12, "ошибка согласования возможностей"},     {13, "вызов был переадресован"},
      {14, "Функция недоступна"},    {15, "терминал занят"},    {17, "вызываемый абонент занят"},
      {18, "сеть перегружена"},        {19, "абонент недоступен"},  {20, "отсутсвует удаленный терминал"},
      {21, "аппарат абонента выключен"},
      {0, "исходящее разъединение"}, {9, "исходящее разъединение"}, {16, "исходящее разъединение"},
      {22, "исходящее разъединение"}, {254, "исходящее разъединение"},
  };
  for (const auto& [reason, text] : cases) {
    SCOPED_TRACE(reason);
    ASSERT_TRUE(CallEndReasonText(reason).has_value());
    EXPECT_EQ(*CallEndReasonText(reason), text);
  }
  EXPECT_FALSE(CallEndReasonText(kSilentCallEndReason).has_value());
  // No reason is ever shown by an internal identifier.
  for (std::uint32_t reason = 0; reason < 40; ++reason) {
    const std::string words(CallEndReasonText(reason).value_or(""));
    EXPECT_EQ(words.find("IDS_"), std::string::npos) << reason;
    EXPECT_EQ(words.find("EndedBy"), std::string::npos) << reason;
  }
}

TEST(CallEndTexts, DurationsShowHoursMinutesSecondsAndHundredths) {
  EXPECT_EQ(CallDurationText(65'432), "00:01:05.43");
  EXPECT_EQ(CallDurationText(0), "00:00:00.00");
  EXPECT_EQ(CallDurationText(999), "00:00:00.99");
  EXPECT_EQ(CallDurationText(3'599'990), "00:59:59.99");
  // A call of more than a day keeps its hours instead of starting again at midnight.
  EXPECT_EQ(CallDurationText(25 * 3'600'000u + 1'000), "25:00:01.00");
}

}  // namespace
}  // namespace ui
