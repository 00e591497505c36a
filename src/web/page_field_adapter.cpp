// web/page_field_adapter.cpp - Loader calls turned into form fields.
#include "web/page_field_adapter.h"

#include "web/basic_fields.h"
#include "web/control_fields.h"
#include "web/own_fields.h"

namespace web {

// Turns the calls of two settings loaders into form fields of a page. In PageFieldAdapter nearly
// every call ends in add, which puts the field into the innermost open group, or straight onto the
// page when none is open; the begin and end calls maintain that stack. The page or the enclosing
// group owns the fields, and m_open holds plain pointers into them. WebFormAdapter has no groups
// and adds to its page directly.
Field& PageFieldAdapter::add(std::unique_ptr<Field> field) {
  return m_open.empty() ? m_page.Add(std::move(field)) : m_open.back()->Append(std::move(field));
}

void PageFieldAdapter::AddTextField(const std::string& key, const std::string& title, int size,
                                    const std::string& initial) {
  add(std::make_unique<TextField>(key, title, size, initial));
}

void PageFieldAdapter::AddPasswordField(const std::string& key, const std::string& title, int size) {
  add(std::make_unique<PeerPasswordField>(key, title, size));
}

void PageFieldAdapter::AddCheckBox(const std::string& key, const std::string& title, bool initial) {
  add(std::make_unique<BooleanField>(key, title, initial));
}

void PageFieldAdapter::AddIntegerField(const std::string& key, const std::string& title, int minimum, int maximum,
                                       int initial, const std::string& unit) {
  add(std::make_unique<IntegerField>(key, title, minimum, maximum, initial, unit));
}

void PageFieldAdapter::AddRadioGroup(const std::string& key, const std::string& title,
                                     const std::vector<std::string>& values,
                                     const std::vector<std::string>& valueTitles, int initial) {
  add(std::make_unique<RadioField>(key, title, values, valueTitles, initial));
}

void PageFieldAdapter::AddSelectList(const std::string& key, const std::string& title,
                                     const std::vector<std::string>& options, int initial) {
  add(std::make_unique<SelectField>(key, title, options, initial));
}

void PageFieldAdapter::BeginComposite(const std::string& name, const std::string& title) {
  // Composites do not nest in the loaders; a second begin closes the first.
  m_open.clear();
  // The composite goes to the page itself and not through add, so it is at top level even if
  // control groups were open before.
  m_open.push_back(&m_page.AddField<CompositeField>(name, title));
}

// Empties the whole stack, so control groups still open inside the composite are closed with it.
void PageFieldAdapter::EndComposite() { m_open.clear(); }

void PageFieldAdapter::BeginControlGroup(const std::string& name, const std::string& title) {
  auto group = std::make_unique<CHTTPCompositeControlField>(name, title);
  // Binding has to come before the group is moved into add, which leaves the local pointer empty.
  // A group without a name stays unbound.
  if (!name.empty()) group->BindSection(name);
  // Control groups do nest: add places the new group inside the one open so far, and only then is
  // it pushed as the innermost. The pointer is taken from the returned reference, since ownership
  // has passed on.
  m_open.push_back(static_cast<CompositeField*>(&add(std::move(group))));
}

void PageFieldAdapter::EndControlGroup() {
  // An end without a matching begin is ignored; pop_back on an empty vector would be undefined
  // behaviour.
  if (!m_open.empty()) m_open.pop_back();
}

void PageFieldAdapter::AddDeviceSelectList(const std::string& key, const std::string& title,
                                           const std::vector<std::string>& options, int initial) {
  // This selection finds its key by the terminal's rule, unlike the one made by AddSelectList.
  add(std::make_unique<CHTTPMySelectField>(key, title, options, initial));
}

void PageFieldAdapter::AddTextArray(const std::string& section, const std::string& base, const std::string& title,
                                    int size, const EntryCheck& entryValid) {
  // Section and base are joined by one backslash into the field name, so "A" and "B" give "A\B".
  // The entries start out empty, and entryValid is passed on for checking them.
  add(std::make_unique<ArrayField>(section + "\\" + base, title, size, "", entryValid));
}

void WebFormAdapter::AddBooleanField(const std::string& key, const std::string& title, bool value) {
  m_page.AddField<BooleanField>(key, title, value);
}

void WebFormAdapter::AddStringField(const std::string& key, const std::string& title, int width,
                                    const std::string& value) {
  m_page.AddField<TextField>(key, title, width, value);
}

void WebFormAdapter::AddIntegerField(const std::string& key, const std::string& title, int minimum, int maximum,
                                     int value, const std::string& help) {
  // The empty string fills the place of the unit, so that the last text arrives as help.
  m_page.AddField<IntegerField>(key, title, minimum, maximum, value, std::string{}, help);
}

}  // namespace web
