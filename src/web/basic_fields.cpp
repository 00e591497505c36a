// web/basic_fields.cpp - The general form fields.
#include "web/basic_fields.h"

#include "platform/config_store.h"
#include "platform/trace.h"
#include "web/password_hash.h"

#include <algorithm>

namespace web {

namespace {

// Bounds the counts taken from the store and from a post, and with them the loops over an array's
// entries.
constexpr int kMaxArrayEntries = 1000;

// A width of zero or less falls back to 20 characters.
std::string sizeText(int size) { return std::to_string(size > 0 ? size : 20); }

/// A title as it reads inside a message: without surrounding blanks and a closing colon.
std::string messageTitle(std::string_view title) {
  while (!title.empty() && title.front() == ' ') title.remove_prefix(1);
  while (!title.empty() && (title.back() == ' ' || title.back() == ':')) title.remove_suffix(1);
  return std::string(title);
}

/// True when `text` holds a control character (the C0 range or DEL).
bool hasControlCharacter(std::string_view text) {
  // The cast matters where char is signed: the bytes of UTF-8 Cyrillic would be negative there and
  // count as below 0x20.
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

// Messages are finished HTML, collected one after another in a single string; hence the escaped
// title and the closing <BR>.
std::string controlCharacterMessage(std::string_view title) {
  return "Значение \"" + EscapeHtml(messageTitle(title)) + "\" не может содержать управляющие символы.<BR>";
}

}  // namespace

// --- text ---

TextField::TextField(std::string name, std::string title, int size, std::string initial, std::string help,
                     KeyRule rule)
    : Field(std::move(name), std::move(title), std::move(help), rule), m_size(size), m_initial(std::move(initial)) {}

void TextField::GetHTMLTag(HtmlWriter& html, const FieldValues& values) const {
  if (fullName().empty()) return;  // a caption line: its title alone, nothing to enter
  const std::string size = sizeText(m_size);
  const std::string value = Shown(values);
  html.element("input", {{"type", "text"}, {"name", fullName()}, {"size", size}, {"value", value}});
}

// Only a missing key gives the initial text; a key stored as empty stays empty.
std::string TextField::LoadValue(const FieldContext& context) const { return ReadString(context).value_or(m_initial); }

void TextField::StoreValue(const std::string& text, const FieldContext& context) const { WriteString(context, text); }

// --- passwords ---

MaskedPasswordField::MaskedPasswordField(std::string name, std::string title, int size, std::string help)
    : Field(std::move(name), std::move(title), std::move(help)), m_size(size) {}

void MaskedPasswordField::GetHTMLTag(HtmlWriter& html, const FieldValues&) const {
  const std::string size = sizeText(m_size);
  // "new-password" asks the browser not to fill in a remembered password, which a save would take
  // for a newly typed one.
  html.element("input", {{"type", "password"}, {"name", fullName()}, {"size", size}, {"value", ""},
                         {"autocomplete", "new-password"}});
}

bool MaskedPasswordField::Validated(const std::string& text, std::string& messages) const {
  if (!hasControlCharacter(text)) return true;
  messages += controlCharacterMessage(title());
  return false;
}

// Replaces the stored password only when something was typed. Nothing is checked here, so
// ValidateAll has to accept the post before this is called.
void MaskedPasswordField::SaveToConfig(const FormData& data, const FieldContext& context) const {
  const auto text = PostedValue(data);
  if (text && !text->empty())
    StoreValue(*text, context);
  else
    KeepStored(context);
}

PasswordField::PasswordField(std::string name, std::string title, int size, std::string help)
    : MaskedPasswordField(std::move(name), std::move(title), size, std::move(help)) {}

void PasswordField::KeepStored(const FieldContext& context) const {
  // A clear text left by hand or by an older terminal becomes a verifier now.
  const auto stored = ReadString(context);
  // The hash test keeps a verifier from being hashed a second time, after which the real password
  // would no longer match.
  if (stored && !stored->empty() && !IsPasswordHash(*stored)) StoreValue(*stored, context);
}

// Serves both a newly typed password and the clear text that KeepStored passes on.
void PasswordField::StoreValue(const std::string& text, const FieldContext& context) const {
  const std::string hash = HashPassword(text);
  // An empty hash must not be written: it would replace the stored password with an empty one. The
  // old value stays in force instead.
  if (hash.empty()) {
    CTRACE(1, "HTTP: the password of {} is not changed: no random salt", fullName());
    return;
  }
  WriteString(context, hash);
}

PeerPasswordField::PeerPasswordField(std::string name, std::string title, int size, std::string help)
    : MaskedPasswordField(std::move(name), std::move(title), size, std::move(help)) {}

void PeerPasswordField::StoreValue(const std::string& text, const FieldContext& context) const {
  WriteString(context, text);
}

// --- integer ---

IntegerField::IntegerField(std::string name, std::string title, int low, int high, int initial, std::string units,
                           std::string help, KeyRule rule)
    : Field(std::move(name), std::move(title), std::move(help), rule),
      m_low(low),
      m_high(high),
      m_initial(initial),
      m_units(std::move(units)) {}

void IntegerField::GetHTMLTag(HtmlWriter& html, const FieldValues& values) const {
  const std::string value = Shown(values);
  html.element("input", {{"type", "text"}, {"name", fullName()}, {"size", "10"}, {"value", value}});
  if (!m_units.empty()) html.raw("  ").text(m_units);
}

// A stored number is not held against the limits: with a high limit of 500, a stored 700 is still
// returned as 700. Validated applies the limits to what is posted.
long long IntegerField::StoredInteger(const FieldContext& context) const {
  const auto text = ReadString(context);
  const auto value = text ? ParseInteger(*text) : std::nullopt;
  return value.value_or(m_initial);
}

std::string IntegerField::LoadValue(const FieldContext& context) const {
  return std::to_string(StoredInteger(context));
}

// A text that is no number and a number out of range get the same message; both limits are allowed
// values.
bool IntegerField::Validated(const std::string& text, std::string& messages) const {
  const auto value = ParseInteger(text);
  if (value && *value >= m_low && *value <= m_high) return true;
  messages += RangeMessage();
  return false;
}

std::string IntegerField::RangeMessage() const {
  return "Значение \"" + EscapeHtml(messageTitle(title())) + "\" должно быть между " + std::to_string(m_low) +
         " и " + std::to_string(m_high) + ".<BR>";
}

void IntegerField::StoreValue(const std::string& text, const FieldContext& context) const {
  // A text that does not parse leaves the stored number alone.
  if (const auto value = ParseInteger(text)) WriteInteger(context, *value);
}

PortField::PortField(std::string name, std::string title, int low, int high, int initial, Taken taken)
    : IntegerField(std::move(name), std::move(title), low, high, initial), m_taken(std::move(taken)) {}

// The range check has to come first: once it passes, the text is known to parse and to lie between
// two ints, so the dereference and the cast below hold.
bool PortField::Validated(const std::string& text, std::string& messages) const {
  if (!IntegerField::Validated(text, messages)) return false;
  const int port = static_cast<int>(*ParseInteger(text));
  // m_taken is called without a test, so the field must be built with a real function; an empty
  // std::function would throw.
  if (!m_taken(port)) return true;
  messages += "Значение \"" + EscapeHtml(messageTitle(title())) + "\" не может быть " + std::to_string(port) +
              ": этот порт занят приёмом вызовов.<BR>";
  return false;
}

// --- user name ---

bool UserNameField::Validated(const std::string& text, std::string& messages) const {
  if (hasControlCharacter(text)) {
    messages += controlCharacterMessage(title());
    return false;
  }
  // DecodeBasicAuthorization splits at the first colon: user "a:b" with password "c" would arrive
  // as user "a" and password "b:c".
  if (text.find(':') == std::string::npos) return true;
  messages += "Значение \"" + EscapeHtml(messageTitle(title())) + "\" не может содержать двоеточие.<BR>";
  return false;
}

// --- check box ---

BooleanField::BooleanField(std::string name, std::string title, bool initial, std::string help, KeyRule rule)
    : Field(std::move(name), std::move(title), std::move(help), rule), m_initial(initial) {}

void BooleanField::GetHTMLTag(HtmlWriter& html, const FieldValues& values) const {
  // A browser posts nothing for an unchecked box. With this hidden input an unchecked box posts
  // "FALSE" and a checked one "FALSE" and "TRUE" under the same name; PostedValue sorts them out.
  html.element("input", {{"type", "hidden"}, {"name", fullName()}, {"value", "FALSE"}});
  if (Shown(values) == "TRUE")
    html.element("input", {{"type", "checkbox"}, {"name", fullName()}, {"value", "TRUE"}, {"checked", "checked"}});
  else
    html.element("input", {{"type", "checkbox"}, {"name", fullName()}, {"value", "TRUE"}});
}

// Whatever spelling ParseBoolean accepts becomes exactly "TRUE" or "FALSE", the texts that
// GetHTMLTag and StoreValue compare with. A missing or unreadable value gives the initial state.
std::string BooleanField::LoadValue(const FieldContext& context) const {
  const auto text = ReadString(context);
  const auto value = text ? ParseBoolean(*text) : std::nullopt;
  return value.value_or(m_initial) ? "TRUE" : "FALSE";
}

// No value at all means the form did not carry this box, which is kept apart from an unchecked
// one.
std::optional<std::string> BooleanField::PostedValue(const FormData& data) const {
  const auto posted = data.all(fullName());
  if (posted.empty()) return std::nullopt;
  return std::find(posted.begin(), posted.end(), "TRUE") != posted.end() ? "TRUE" : "FALSE";
}

void BooleanField::StoreValue(const std::string& text, const FieldContext& context) const {
  WriteBoolean(context, text == "TRUE");
}

// --- choices ---

ChoiceField::ChoiceField(std::string name, std::string title, std::vector<std::string> values, int initialIndex,
                         std::string help, KeyRule rule)
    : Field(std::move(name), std::move(title), std::move(help), rule),
      m_values(std::move(values)),
      m_initialIndex(initialIndex) {}

std::string ChoiceField::InitialValue() const {
  if (m_initialIndex < 0 || static_cast<std::size_t>(m_initialIndex) >= m_values.size()) return {};
  return m_values[static_cast<std::size_t>(m_initialIndex)];
}

// The stored text is not checked against the list, so a value that is no longer offered is loaded
// as it stands.
std::string ChoiceField::LoadValue(const FieldContext& context) const {
  return ReadString(context).value_or(InitialValue());
}

// The comparison is exact, so a different case or an added blank is refused.
bool ChoiceField::Validated(const std::string& text, std::string& messages) const {
  if (std::find(m_values.begin(), m_values.end(), text) != m_values.end()) return true;
  messages += "Значение \"" + EscapeHtml(messageTitle(title())) + "\" должно быть одним из предложенных.<BR>";
  return false;
}

void ChoiceField::StoreValue(const std::string& text, const FieldContext& context) const { WriteString(context, text); }

RadioField::RadioField(std::string name, std::string title, std::vector<std::string> values,
                       std::vector<std::string> titles, int initialIndex, std::string help, KeyRule rule)
    : ChoiceField(std::move(name), std::move(title), std::move(values), initialIndex, std::move(help), rule),
      m_titles(std::move(titles)) {}

// The parameter is called `shown` because the name `values` would hide the values() list used in
// the loop.
void RadioField::GetHTMLTag(HtmlWriter& html, const FieldValues& shown) const {
  // If the current text is none of the choices, no button is checked, and a browser posts nothing
  // for the group until one is picked.
  const std::string current = Shown(shown);
  for (std::size_t i = 0; i < values().size(); ++i) {
    const std::string& value = values()[i];
    if (value == current)
      html.element("input", {{"type", "radio"}, {"name", fullName()}, {"value", value}, {"checked", "checked"}});
    else
      html.element("input", {{"type", "radio"}, {"name", fullName()}, {"value", value}});
    html.raw("&nbsp;").text(i < m_titles.size() ? m_titles[i] : value).raw(" ");
  }
}

SelectField::SelectField(std::string name, std::string title, std::vector<std::string> values, int initialIndex,
                         std::string help, KeyRule rule)
    : ChoiceField(std::move(name), std::move(title), std::move(values), initialIndex, std::move(help), rule) {}

void SelectField::GetHTMLTag(HtmlWriter& html, const FieldValues& shown) const {
  // If the current text is none of the choices, no option is marked; a browser then preselects the
  // first one and posts it with the form.
  const std::string current = Shown(shown);
  html.open("select", {{"name", fullName()}});
  for (const std::string& value : values()) {
    if (value == current)
      html.open("option", {{"value", value}, {"selected", "selected"}});
    else
      html.open("option", {{"value", value}});
    html.text(value).close("option");
  }
  html.close("select");
}

// --- composite ---

CompositeField::CompositeField(std::string name, std::string title, std::string help)
    : Field(std::move(name), std::move(title), std::move(help)) {}

// Names and binds the field before storing it; `field` must not be null. The returned reference
// stays good when more fields are added, because the vector moves only the pointers.
Field& CompositeField::Append(std::unique_ptr<Field> field) {
  field->SetFullName(JoinFieldName(fullName(), field->name()));
  // Covers a field added after BindSection; those added earlier were bound there.
  if (m_boundSection) field->BindConfigKey(*m_boundSection, field->name());
  m_fields.push_back(std::move(field));
  return *m_fields.back();
}

void CompositeField::BindSection(std::string section) {
  // Kept as well as applied, so that Append can bind later fields to the same section.
  m_boundSection = std::move(section);
  for (auto& field : m_fields) field->BindConfigKey(*m_boundSection, field->name());
}

void CompositeField::SetFullName(std::string fullName) {
  Field::SetFullName(std::move(fullName));
  // Sub-fields carry the composite's name in front, so a rename must reach them too; a nested
  // composite passes it on to its own. `this->` is needed because the parameter, already moved
  // from, hides the method.
  for (auto& field : m_fields) field->SetFullName(JoinFieldName(this->fullName(), field->name()));
}

// The composite puts no value of its own into `values`; each sub-field enters its own.
void CompositeField::LoadFromConfig(const FieldContext& context, FieldValues& values) const {
  for (const auto& field : m_fields) field->LoadFromConfig(context, values);
}

void CompositeField::GetHTMLTag(HtmlWriter& html, const FieldValues& values) const {
  for (const auto& field : m_fields) {
    html.text(field->title()).raw(" ");
    field->GetHTMLTag(html, values);
    html.raw(" ");
  }
}

void CompositeField::GetHTMLTagAsRows(HtmlWriter& html, const FieldValues& values) const {
  // The first row is opened here, ahead of the loop, and each pass closes the row it fills.
  html.open("table", {{"border", "1"}}).open("tr");
  for (std::size_t i = 0; i < m_fields.size(); ++i) {
    html.textElement("th", m_fields[i]->title());
    html.open("td", {{"align", "left"}});
    m_fields[i]->GetHTMLTag(html, values);
    html.close("td").close("tr");
    // Opens the next row only if a field is left to fill it: with two fields, the pass for i = 0
    // opens the second row and the pass for i = 1 opens none.
    if (i + 1 < m_fields.size()) html.open("tr");
  }
  // Without fields the loop never ran, and the row opened above is still to be closed.
  if (m_fields.empty()) html.close("tr");
  html.close("table");
}

bool CompositeField::ValidateAll(const FormData& data, std::string& messages) const {
  bool valid = true;
  // The call stands before `&& valid` so that it is made even after a failure; the other way
  // round, the user would see only the first field's message.
  for (const auto& field : m_fields) valid = field->ValidateAll(data, messages) && valid;
  return valid;
}

void CompositeField::SaveToConfig(const FormData& data, const FieldContext& context) const {
  for (const auto& field : m_fields) field->SaveToConfig(data, context);
}

// A posted name is secret as soon as one sub-field claims it; the composite's own name is not
// tested.
bool CompositeField::IsSecret(std::string_view postedName) const {
  return std::any_of(m_fields.begin(), m_fields.end(),
                     [&](const auto& field) { return field->IsSecret(postedName); });
}

// --- array ---

ArrayField::ArrayField(std::string name, std::string title, int size, std::string help, EntryCheck entryValid)
    : Field(std::move(name), std::move(title), std::move(help)), m_size(size), m_entryValid(std::move(entryValid)) {}

// Goes through the posted entries rather than counting rows, and reports each refused text with a
// message of its own.
bool ArrayField::ValidateAll(const FormData& data, std::string& messages) const {
  if (!m_entryValid) return true;
  bool valid = true;
  for (const auto& [name, value] : data.entries()) {
    // The size and the removal boxes share the array's name prefix but hold no entry text. Empty
    // texts are passed over, as the box for adding is normally empty.
    if (!name.starts_with(fullName() + " ") || name == sizeName() || name.ends_with(" Remove") || value.empty())
      continue;
    if (m_entryValid(value)) continue;
    messages += "Значение \"" + EscapeHtml(messageTitle(title())) + "\" не может содержать \"" + EscapeHtml(value) +
                "\".<BR>";
    valid = false;
  }
  return valid;
}

namespace {

// Where an array lives in the store: its section, and the base to which " Array Size" or an entry
// number is added.
struct ArrayKeys {
  std::string section;
  std::string base;
};

ArrayKeys arrayKeys(const FieldConfigKey& key, const FieldContext& context) {
  // Result 2 means the key names its own section; otherwise the section of the page applies.
  // Callers have already turned away result 0.
  return {key.result == 2 ? key.section : context.pageSection, key.key};
}

int storedCount(const ArrayKeys& keys, const FieldContext& context) {
  // A missing or negative size counts as 0 and a stored 5000 as 1000, so a damaged size cannot
  // start an endless run of reads.
  return std::clamp(context.store.getInteger(keys.section, keys.base + " Array Size", 0), 0, kMaxArrayEntries);
}

}  // namespace

void ArrayField::LoadFromConfig(const FieldContext& context, FieldValues& values) const {
  const FieldConfigKey key = ConfigKey();
  // Without a key nothing is entered, not even the size; GetHTMLTag then shows just the empty box
  // for adding.
  if (key.result == 0) return;
  const ArrayKeys keys = arrayKeys(key, context);
  const int count = storedCount(keys, context);
  values[sizeName()] = std::to_string(count);
  // Entries are numbered from 1 in the store and on the form alike.
  for (int i = 1; i <= count; ++i)
    values[entryName(i)] = context.store.getString(keys.section, keys.base + " " + std::to_string(i));
}

void ArrayField::GetHTMLTag(HtmlWriter& html, const FieldValues& values) const {
  const auto sizeIt = values.find(sizeName());
  // The size is text here and may be missing or no number; both count as 0. Clamping as long long
  // before the cast keeps a huge number from overflowing int.
  const int count = sizeIt == values.end()
                        ? 0
                        : static_cast<int>(std::clamp<long long>(ParseInteger(sizeIt->second).value_or(0), 0,
                                                                 kMaxArrayEntries));
  const std::string size = sizeText(m_size);
  // Tells SaveToConfig how many rows were existing entries; the row after them is the one for
  // adding.
  html.element("input", {{"type", "hidden"}, {"name", sizeName()}, {"value", std::to_string(count)}});
  for (int i = 1; i <= count + 1; ++i) {
    const std::string name = entryName(i);
    const auto it = values.find(name);
    const std::string value = it == values.end() ? std::string{} : it->second;
    html.element("input", {{"type", "text"}, {"name", name}, {"size", size}, {"value", value}});
    // The last row has no removal box, since it stands for no entry yet.
    if (i <= count) {
      const std::string remove = removeName(i);
      html.raw(" ").element("input", {{"type", "checkbox"}, {"name", remove}, {"value", "TRUE"}}).raw("&nbsp;Удалить");
    }
    html.element("br");
  }
}

// Builds the new list from the post, then renumbers it in the store without gaps. Say three
// entries a, b, c are shown, b is ticked for removal and the last box is empty: a and c are
// written as 1 and 2, key 3 is deleted and the size becomes 2.
void ArrayField::SaveToConfig(const FormData& data, const FieldContext& context) const {
  const auto postedSize = data.find(sizeName());
  const FieldConfigKey key = ConfigKey();
  // No posted size means the form did not show this array; going on would take it for an empty
  // list and delete the stored entries.
  if (!postedSize || key.result == 0) return;
  const ArrayKeys keys = arrayKeys(key, context);
  // Read before anything is written: it decides which stored texts may stand in for missing ones
  // and how far old keys must be deleted.
  const int oldCount = storedCount(keys, context);
  const int shown = static_cast<int>(std::clamp<long long>(ParseInteger(*postedSize).value_or(0), 0, kMaxArrayEntries));
  std::vector<std::string> entries;
  for (int i = 1; i <= shown + 1; ++i) {
    if (data.find(removeName(i)) == "TRUE") continue;
    auto value = data.find(entryName(i));
    // A row the post lacks keeps its stored text, or is empty if the store has no such entry; it
    // is not taken for a removal.
    if (!value) value = i <= oldCount ? context.store.getString(keys.section, keys.base + " " + std::to_string(i)) : "";
    // Only the box for adding is dropped when empty. An existing entry whose text was cleared
    // stays as an empty entry; removing it takes the tick.
    if (i > shown && value->empty()) continue;
    entries.push_back(std::move(*value));
  }
  for (std::size_t i = 0; i < entries.size(); ++i)
    context.store.setString(keys.section, keys.base + " " + std::to_string(i + 1), entries[i]);
  // Deletes the numbers behind the new end. The larger count is the limit because the stored list
  // may have changed since the page was shown.
  for (int i = static_cast<int>(entries.size()) + 1; i <= std::max(oldCount, shown); ++i)
    context.store.deleteKey(keys.section, keys.base + " " + std::to_string(i));
  context.store.setInteger(keys.section, keys.base + " Array Size", static_cast<int>(entries.size()));
}

}  // namespace web
