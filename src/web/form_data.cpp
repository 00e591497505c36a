// web/form_data.cpp - Parsing of url-encoded form bodies.
#include "web/form_data.h"

namespace web {

namespace {

// Splits a url-encoded body into decoded name and value pairs and answers look-ups on them. Parse
// cuts at "&" and "=" first and decodes the parts afterwards, and the pairs keep their sending
// order, duplicates included. The look-ups depend on that order.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string TraceableText(std::string_view text, std::size_t limit) {
  std::string out(text.substr(0, limit));
  // The cast keeps bytes from 0x80 up, such as those of UTF-8 letters, from comparing as negative
  // and turning into "?".
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return out;
}

std::string DecodeUrlComponent(std::string_view text, bool plusIsBlank) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+' && plusIsBlank) {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
      // "%41" gives 4 * 16 + 1 = 65, "A". The output is not scanned again, so "%2541" gives "%41".
      out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

FormData FormData::Parse(std::string_view body) {
  std::vector<std::pair<std::string, std::string>> entries;
  while (!body.empty()) {
    const std::size_t amp = body.find('&');
    const std::string_view item = body.substr(0, amp);
    body = amp == std::string_view::npos ? std::string_view{} : body.substr(amp + 1);
    // Empty items, as in "a=1&&b=2", make no entry.
    if (item.empty()) continue;
    const std::size_t eq = item.find('=');
    const std::string_view name = item.substr(0, eq);
    const std::string_view value = eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1);
    // Decoding after the split lets a value carry "%26" or "%3D" as a plain "&" or "=".
    entries.emplace_back(DecodeUrlComponent(name, true), DecodeUrlComponent(value, true));
  }
  return FormData(std::move(entries));
}

std::optional<std::string> FormData::find(std::string_view name) const {
  for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it)
    if (it->first == name) return it->second;
  return std::nullopt;
}

std::vector<std::string> FormData::all(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [key, value] : m_entries)
    if (key == name) values.push_back(value);
  return values;
}

}  // namespace web
