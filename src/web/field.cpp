// web/field.cpp - Field base: key resolution, typed access, number parsing.
#include "web/field.h"

#include "platform/config_store.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace web {

namespace {

// Turns a field's full name into a place in the configuration and moves text between a posted
// form, the store and the page. Loading puts LoadValue's text into the values map under the full
// name, where Shown finds it when the tag is written. A post goes through PostedValue to Validated
// and later to StoreValue. The typed helpers resolve the key through ConfigKey at every call, and
// the parsers accept a text only when all of it, blanks around it aside, is consumed.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

}  // namespace

// The name is copied into m_name before it is moved into m_fullName, which relies on m_name being
// declared first. Until SetFullName is called both are equal.
Field::Field(std::string name, std::string title, std::string help, KeyRule rule)
    : m_name(name), m_fullName(std::move(name)), m_title(std::move(title)), m_help(std::move(help)), m_rule(rule) {}

void Field::BindConfigKey(std::string section, std::string key) {
  // The braces evaluate left to right, so section is tested before it is moved from. An empty
  // section gives result 1, the page's own section.
  m_boundKey = FieldConfigKey{section.empty() ? 1 : 2, std::move(section), std::move(key)};
}

FieldConfigKey Field::ConfigKey() const {
  if (m_boundKey) return *m_boundKey;
  return m_rule == KeyRule::Terminal ? ResolveFieldConfigKey(m_fullName) : ResolvePlainConfigKey(m_fullName);
}

void Field::LoadFromConfig(const FieldContext& context, FieldValues& values) const {
  values[m_fullName] = LoadValue(context);
}

bool Field::ValidateAll(const FormData& data, std::string& messages) const {
  const auto text = PostedValue(data);
  // An absent field counts as valid, so a partial post does not fail on what it leaves out.
  return !text || Validated(*text, messages);
}

void Field::SaveToConfig(const FormData& data, const FieldContext& context) const {
  if (const auto text = PostedValue(data)) StoreValue(*text, context);
}

bool Field::IsSecret(std::string_view) const { return false; }

bool Field::Validated(const std::string&, std::string&) const { return true; }

std::string Field::Shown(const FieldValues& values) const {
  const auto it = values.find(m_fullName);
  return it == values.end() ? std::string{} : it->second;
}

std::optional<std::string> Field::ReadString(const FieldContext& context) const {
  const FieldConfigKey key = ConfigKey();
  // Result 0 comes from an empty full name; the store is then not touched.
  if (key.result == 0) return std::nullopt;
  return context.store.find(key.result == 1 ? context.pageSection : key.section, key.key);
}

void Field::WriteString(const FieldContext& context, std::string_view value) const {
  const FieldConfigKey key = ConfigKey();
  if (key.result == 0) return;
  context.store.setString(key.result == 1 ? context.pageSection : key.section, key.key, value);
}

void Field::WriteInteger(const FieldContext& context, long long value) const {
  const FieldConfigKey key = ConfigKey();
  if (key.result == 0) return;
  context.store.setInt64(key.result == 1 ? context.pageSection : key.section, key.key, value);
}

void Field::WriteBoolean(const FieldContext& context, bool value) const {
  const FieldConfigKey key = ConfigKey();
  if (key.result == 0) return;
  context.store.setBoolean(key.result == 1 ? context.pageSection : key.section, key.key, value);
}

void Field::WriteReal(const FieldContext& context, double value) const {
  const FieldConfigKey key = ConfigKey();
  if (key.result == 0) return;
  context.store.setReal(key.result == 1 ? context.pageSection : key.section, key.key, value);
}

std::optional<long long> ParseInteger(std::string_view text) {
  text = trimmed(text);
  // from_chars takes a minus sign but no plus, so a leading plus is dropped here.
  if (text.starts_with('+')) text.remove_prefix(1);
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A partly read text is refused: "12x" leaves end at the x, short of the text's end. A number
  // too large for long long sets error.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> ParseReal(std::string_view text) {
  text = trimmed(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also reads "inf" and "nan" without error, so isfinite has to turn them away.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::optional<bool> ParseBoolean(std::string_view text) {
  std::string lower(trimmed(text));
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "true" || lower == "yes" || lower == "on") return true;
  if (lower == "false" || lower == "no" || lower == "off") return false;
  // Whole numbers count as well: "0" is false, "2" and "-1" are true.
  if (const auto number = ParseInteger(lower)) return *number != 0;
  return std::nullopt;
}

std::string FormatShortReal(double value) { return fmt::format("{}", value); }

}  // namespace web
