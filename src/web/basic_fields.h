// web/basic_fields.h - The general form fields: text, password, integer, check box, radio group,
// selection, composite and array. They use the plain key rule unless a subclass says otherwise.
//
// Texts written into a page (titles, values, choices) are always escaped. Numbers that are no number or
// lie outside the field's limits are refused with the field's message.
#pragma once

#include "web/field.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace web {

class TextField : public Field {
public:
  TextField(std::string name, std::string title, int size, std::string initial, std::string help = {},
            KeyRule rule = KeyRule::Plain);
  void GetHTMLTag(HtmlWriter& html, const FieldValues& values) const override;

protected:
  std::string LoadValue(const FieldContext& context) const override;
  void StoreValue(const std::string& text, const FieldContext& context) const override;
  const std::string& initial() const { return m_initial; }

private:
  int m_size;
  std::string m_initial;
};

/// The administrator's user name: a name holding ":" or a control character could never be sent in a
/// login, so it is refused.
class UserNameField final : public TextField {
public:
  using TextField::TextField;

protected:
  bool Validated(const std::string& text, std::string& messages) const override;
};

/// A password entry that never shows what is stored: the page always offers an empty box, an empty post
/// keeps the stored value, and the posted text is never traced. A password with a control character, which
/// no login could send, is refused. Subclasses decide how a typed text is kept.
class MaskedPasswordField : public Field {
public:
  MaskedPasswordField(std::string name, std::string title, int size, std::string help);
  void GetHTMLTag(HtmlWriter& html, const FieldValues& values) const override;
  void SaveToConfig(const FormData& data, const FieldContext& context) const override;
  bool IsSecret(std::string_view postedName) const override { return postedName == fullName(); }

protected:
  std::string LoadValue(const FieldContext&) const override { return {}; }
  bool Validated(const std::string& text, std::string& messages) const override;
  /// Called by a save whose post leaves the password as it is stored.
  virtual void KeepStored(const FieldContext&) const {}

private:
  int m_size;
};

/// The administrator's password: stored only as a PBKDF2 verifier and never shown. An empty input keeps
/// the stored password; a stored clear text is replaced by its verifier at every save of the page.
class PasswordField final : public MaskedPasswordField {
public:
  PasswordField(std::string name, std::string title, int size, std::string help = {});

protected:
  void StoreValue(const std::string& text, const FieldContext& context) const override;
  void KeepStored(const FieldContext& context) const override;
};

/// A password the terminal hands on to a peer that checks it itself (the gatekeeper's): stored as typed,
/// since a verifier could not be sent, but never shown. An empty input keeps the stored password.
class PeerPasswordField final : public MaskedPasswordField {
public:
  PeerPasswordField(std::string name, std::string title, int size, std::string help = {});

protected:
  void StoreValue(const std::string& text, const FieldContext& context) const override;
};

class IntegerField : public Field {
public:
  IntegerField(std::string name, std::string title, int low, int high, int initial, std::string units = {},
               std::string help = {}, KeyRule rule = KeyRule::Plain);
  void GetHTMLTag(HtmlWriter& html, const FieldValues& values) const override;

  int low() const { return m_low; }
  int high() const { return m_high; }
  int initial() const { return m_initial; }

protected:
  std::string LoadValue(const FieldContext& context) const override;
  bool Validated(const std::string& text, std::string& messages) const override;
  void StoreValue(const std::string& text, const FieldContext& context) const override;
  /// The refusal message; subclasses name their station or line.
  virtual std::string RangeMessage() const;
  /// The stored integer, or `initial` when the key is missing or holds no number.
  long long StoredInteger(const FieldContext& context) const;

private:
  int m_low;
  int m_high;
  int m_initial;
  std::string m_units;
};

/// A port number that also refuses the ports the terminal's call listeners take: a listener of this field
/// could not open on one of them.
class PortField final : public IntegerField {
public:
  using Taken = std::function<bool(int)>;

  PortField(std::string name, std::string title, int low, int high, int initial, Taken taken);

protected:
  bool Validated(const std::string& text, std::string& messages) const override;

private:
  Taken m_taken;
};

/// A check box; its hidden companion posts "FALSE" so that an unchecked box is stored as false.
class BooleanField : public Field {
public:
  BooleanField(std::string name, std::string title, bool initial, std::string help = {},
               KeyRule rule = KeyRule::Plain);
  void GetHTMLTag(HtmlWriter& html, const FieldValues& values) const override;

protected:
  std::string LoadValue(const FieldContext& context) const override;
  void StoreValue(const std::string& text, const FieldContext& context) const override;
  std::optional<std::string> PostedValue(const FormData& data) const override;

private:
  bool m_initial;
};

/// Choices shared by radio groups and selections: the stored text is one of `values`, and a posted text
/// that is none of them is refused.
class ChoiceField : public Field {
public:
  ChoiceField(std::string name, std::string title, std::vector<std::string> values, int initialIndex,
              std::string help, KeyRule rule);
  const std::vector<std::string>& values() const { return m_values; }
  /// The value at the initial index; empty when the index lies outside the list.
  std::string InitialValue() const;

protected:
  std::string LoadValue(const FieldContext& context) const override;
  bool Validated(const std::string& text, std::string& messages) const override;
  void StoreValue(const std::string& text, const FieldContext& context) const override;

private:
  std::vector<std::string> m_values;
  int m_initialIndex;
};

class RadioField : public ChoiceField {
public:
  /// `titles[i]` is shown beside `values[i]` (the value itself when there is no title).
  RadioField(std::string name, std::string title, std::vector<std::string> values, std::vector<std::string> titles,
             int initialIndex, std::string help = {}, KeyRule rule = KeyRule::Plain);
  void GetHTMLTag(HtmlWriter& html, const FieldValues& values) const override;

private:
  std::vector<std::string> m_titles;
};

class SelectField : public ChoiceField {
public:
  SelectField(std::string name, std::string title, std::vector<std::string> values, int initialIndex,
              std::string help = {}, KeyRule rule = KeyRule::Plain);
  void GetHTMLTag(HtmlWriter& html, const FieldValues& values) const override;
};

/// A group of fields named "<composite> <field>"; laid out side by side, each after its title.
class CompositeField : public Field {
public:
  CompositeField(std::string name, std::string title, std::string help = {});

  /// Adds a sub-field (build time); returns it for further set-up.
  Field& Append(std::unique_ptr<Field> field);
  /// Binds every sub-field, present and later, to its own name as key in `section` (see BindConfigKey).
  void BindSection(std::string section);
  const std::vector<std::unique_ptr<Field>>& fields() const { return m_fields; }

  void SetFullName(std::string fullName) override;
  void LoadFromConfig(const FieldContext& context, FieldValues& values) const override;
  void GetHTMLTag(HtmlWriter& html, const FieldValues& values) const override;
  bool ValidateAll(const FormData& data, std::string& messages) const override;
  void SaveToConfig(const FormData& data, const FieldContext& context) const override;
  bool IsSecret(std::string_view postedName) const override;

protected:
  std::string LoadValue(const FieldContext&) const override { return {}; }
  void StoreValue(const std::string&, const FieldContext&) const override {}
  /// One bordered table, a row per sub-field headed by its title (the volume and control composites).
  void GetHTMLTagAsRows(HtmlWriter& html, const FieldValues& values) const;

private:
  std::vector<std::unique_ptr<Field>> m_fields;
  std::optional<std::string> m_boundSection;
};

/// A list of texts stored as "<base> Array Size" and "<base> 1".."<base> N", where base and section
/// follow from the array's name by the plain rule. The form shows each entry with a removal box and one
/// empty entry for adding.
class ArrayField final : public Field {
public:
  using EntryCheck = std::function<bool(std::string_view)>;

  /// A posted entry that `entryValid` (when given) refuses refuses the post.
  ArrayField(std::string name, std::string title, int size, std::string help = {}, EntryCheck entryValid = {});
  void LoadFromConfig(const FieldContext& context, FieldValues& values) const override;
  void GetHTMLTag(HtmlWriter& html, const FieldValues& values) const override;
  bool ValidateAll(const FormData& data, std::string& messages) const override;
  void SaveToConfig(const FormData& data, const FieldContext& context) const override;

protected:
  std::string LoadValue(const FieldContext&) const override { return {}; }
  void StoreValue(const std::string&, const FieldContext&) const override {}

private:
  std::string sizeName() const { return fullName() + " Array Size"; }
  std::string entryName(int index) const { return fullName() + " " + std::to_string(index); }
  std::string removeName(int index) const { return entryName(index) + " Remove"; }

  int m_size;
  EntryCheck m_entryValid;
};

}  // namespace web
