// web/field.h - The base of every form field.
//
// A field is built once by a page builder and then only read: the values shown in a served page are
// loaded afresh for each request into a FieldValues map (full name -> shown text), and a post is checked
// and stored straight from the posted FormData. So one field object serves every HTTP thread at once.
//
// A post runs ValidateAll on every field first and SaveToConfig only when all are valid. A field whose
// name was not posted keeps its stored value (a partial post changes only what it names).
#pragma once

#include "web/field_key.h"
#include "web/form_data.h"
#include "web/html_writer.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class ConfigStore;
}

namespace web {

/// One request's view of the configuration: the store and the page's own section.
struct FieldContext {
  platform::ConfigStore& store;
  std::string pageSection;
};

using FieldValues = std::map<std::string, std::string, std::less<>>;

class Field {
public:
  enum class KeyRule { Plain, Terminal };

  Field(std::string name, std::string title, std::string help, KeyRule rule = KeyRule::Plain);
  virtual ~Field() = default;
  Field(const Field&) = delete;
  Field& operator=(const Field&) = delete;

  const std::string& name() const { return m_name; }
  const std::string& fullName() const { return m_fullName; }
  const std::string& title() const { return m_title; }
  const std::string& help() const { return m_help; }

  /// Sets the full name; a composite passes its own on to its sub-fields. Build time only.
  virtual void SetFullName(std::string fullName) { m_fullName = std::move(fullName); }
  /// Binds the field to `key` of `section` in place of its name's rule, for sections whose names hold
  /// blanks. Build time only.
  void BindConfigKey(std::string section, std::string key);
  /// The section and key of the field (result 1: the page's section).
  FieldConfigKey ConfigKey() const;

  /// Puts the shown text of the field (and of its sub-fields) into `values`.
  virtual void LoadFromConfig(const FieldContext& context, FieldValues& values) const;
  /// Writes the field's input, showing `values`.
  virtual void GetHTMLTag(HtmlWriter& html, const FieldValues& values) const = 0;
  /// Checks the posted value, if any; a failure appends an HTML message ending in "<BR>".
  virtual bool ValidateAll(const FormData& data, std::string& messages) const;
  /// Stores the posted value, if any.
  virtual void SaveToConfig(const FormData& data, const FieldContext& context) const;
  /// True for a field whose posted value must never be traced or shown (passwords).
  virtual bool IsSecret(std::string_view postedName) const;

protected:
  /// The shown text of the field's value as stored (or its default).
  virtual std::string LoadValue(const FieldContext& context) const = 0;
  virtual bool Validated(const std::string& text, std::string& messages) const;
  virtual void StoreValue(const std::string& text, const FieldContext& context) const = 0;
  /// The posted text of this field; nothing when it was not posted.
  virtual std::optional<std::string> PostedValue(const FormData& data) const { return data.find(m_fullName); }

  /// The value shown for this field in `values` (empty when missing).
  std::string Shown(const FieldValues& values) const;

  // Typed access at the field's key; on result 0 reads give nothing and writes do nothing.
  std::optional<std::string> ReadString(const FieldContext& context) const;
  void WriteString(const FieldContext& context, std::string_view value) const;
  void WriteInteger(const FieldContext& context, long long value) const;
  void WriteBoolean(const FieldContext& context, bool value) const;
  void WriteReal(const FieldContext& context, double value) const;

private:
  std::string m_name;
  std::string m_fullName;
  std::string m_title;
  std::string m_help;
  KeyRule m_rule;
  std::optional<FieldConfigKey> m_boundKey;
};

/// A whole decimal integer (blanks around it allowed); nothing for any other text or one out of range.
std::optional<long long> ParseInteger(std::string_view text);
/// A finite decimal real number (blanks around it allowed); nothing for any other text.
std::optional<double> ParseReal(std::string_view text);
/// A stored boolean text as the configuration store reads it; nothing when it is none.
std::optional<bool> ParseBoolean(std::string_view text);
/// A real in the shortest general form (-20, 0.5).
std::string FormatShortReal(double value);

}  // namespace web
