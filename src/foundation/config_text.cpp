/*
 * Splits, trims, lower-cases and converts setting texts without consulting the locale.
 * SplitDropEmpty filters the result of SplitKeepEmpty, and Trim and LeadingInt share one idea of a
 * blank. The functions keep no state between calls and take no lock.
 */
#include "foundation/config_text.h"

#include <arpa/inet.h>

#include <climits>

namespace foundation::config_text {

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
}  // namespace

std::vector<std::string> SplitKeepEmpty(std::string_view text, char sep) {
  std::vector<std::string> fields;
  if (text.empty()) return fields;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(sep, start);
    // "a;;b" split at ";" gives "a", "" and "b". "a;" gives "a" and an empty last field, because
    // the loop ends only after storing the piece with no separator behind it.
    fields.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return fields;
}

std::vector<std::string> SplitDropEmpty(std::string_view text, char sep) {
  std::vector<std::string> pieces;
  for (auto& piece : SplitKeepEmpty(text, sep))
    if (!piece.empty()) pieces.push_back(std::move(piece));
  return pieces;
}

std::string Trim(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string ToLowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

int LeadingInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Testing after each digit keeps `value` far below the limit of long long. "-2147483648" also
    // leaves here and gets INT_MIN, its exact value.
    if (value > INT_MAX) return negative ? INT_MIN : INT_MAX;
  }
  return static_cast<int>(negative ? -value : value);
}

bool ParseIpv4(std::string_view text, std::uint32_t& address) {
  const std::string copy(text);
  in_addr parsed{};
  // On failure `address` keeps its old value.
  if (::inet_pton(AF_INET, copy.c_str(), &parsed) != 1) return false;
  address = parsed.s_addr;
  return true;
}

std::string FormatIpv4(std::uint32_t address) {
  in_addr value{};
  value.s_addr = address;
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &value, text, sizeof text);
  return text;
}

}  // namespace foundation::config_text
