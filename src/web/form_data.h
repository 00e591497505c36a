// web/form_data.h - The variables of a posted form, in the order they were sent.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace web {

class FormData {
public:
  FormData() = default;
  explicit FormData(std::vector<std::pair<std::string, std::string>> entries) : m_entries(std::move(entries)) {}

  /// Parses an application/x-www-form-urlencoded body ("+" is a blank, %XX a byte; a malformed escape is
  /// kept as written). Entries without "=" get an empty value.
  static FormData Parse(std::string_view body);

  /// The last value sent under `name` (a check box sends its hidden "FALSE" first, then "TRUE" when
  /// checked); nothing when the name was not sent.
  std::optional<std::string> find(std::string_view name) const;
  std::vector<std::string> all(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name).has_value(); }
  const std::vector<std::pair<std::string, std::string>>& entries() const { return m_entries; }

private:
  std::vector<std::pair<std::string, std::string>> m_entries;
};

/// `text` cut to `limit` bytes with every control character shown as "?", so that a posted name or a
/// requested path can never start or forge a trace line.
std::string TraceableText(std::string_view text, std::size_t limit = 200);

/// Decodes "%XX" escapes (and "+" as a blank when `plusIsBlank`).
std::string DecodeUrlComponent(std::string_view text, bool plusIsBlank);

}  // namespace web
