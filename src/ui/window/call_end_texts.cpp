/*
 * Turns two numbers of a finished call into text. CallEndReasonText searches a fixed table in
 * order and lets the silent reason and unlisted numbers take separate ways out, while
 * CallDurationText is plain integer arithmetic.
 */
#include "ui/window/call_end_texts.h"

#include <fmt/format.h>

#include <array>
#include <utility>

namespace ui {

std::optional<std::string_view> CallEndReasonText(std::uint32_t reason) {
  static constexpr std::array<std::pair<std::uint32_t, std::string_view>, 20> kTexts = {{
      {1, "вызов не принят"},
      {2, "вызов отклонён"},
      {3, "входящее разъединение"},
      {4, "вызов отвергнут"},
      {5, "Нет ответа"},
      {6, "вызывающий абонент прервал вызов"},
      {7, "обрыв соединения"},
      {8, "ошибка соединения"},
      {10, "абонент не найден"},
      {11, "недостаточно полосы пропускания"},
      {12, "ошибка согласования возможностей"},
      {13, "вызов был переадресован"},
      {14, "Функция недоступна"},
      {15, "терминал занят"},
      {17, "вызываемый абонент занят"},
      {18, "сеть перегружена"},
      {19, "абонент недоступен"},
      {20, "отсутсвует удаленный терминал"},
      {21, "аппарат абонента выключен"},
      {kSilentCallEndReason, {}},
  }};
  // The silent reason has an entry of its own so that it ends here with no text instead of falling
  // through to the default below.
  for (const auto& [number, text] : kTexts)
    if (number == reason) return number == kSilentCallEndReason ? std::nullopt : std::optional(text);
  // Numbers missing from the table, such as 0, 9 and 16, end here.
  return std::string_view("исходящее разъединение");
}

std::string CallDurationText(std::uint32_t milliseconds) {
  const std::uint32_t seconds = milliseconds / 1000;
  // 3,661,239 ms gives 3661 seconds and is shown as 01:01:01.23; the last digit is cut off, not
  // rounded.
  return fmt::format("{:02}:{:02}:{:02}.{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60,
                     milliseconds % 1000 / 10);
}

}  // namespace ui
