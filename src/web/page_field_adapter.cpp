// web/page_field_adapter.cpp - Loader calls turned into form fields.
#include "web/page_field_adapter.h"

#include "web/basic_fields.h"

namespace web {

void PageFieldAdapter::add(std::unique_ptr<Field> field) {
  if (m_composite)
    m_composite->Append(std::move(field));
  else
    m_page.Add(std::move(field));
}

void PageFieldAdapter::AddTextField(const std::string& key, const std::string& title, int size,
                                    const std::string& initial) {
  add(std::make_unique<TextField>(key, title, size, initial));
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
  m_composite = &m_page.AddField<CompositeField>(name, title);
}

void PageFieldAdapter::EndComposite() { m_composite = nullptr; }

void PageFieldAdapter::AddTextArray(const std::string& section, const std::string& base, const std::string& title,
                                    int size) {
  add(std::make_unique<ArrayField>(section + "\\" + base, title, size));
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
  m_page.AddField<IntegerField>(key, title, minimum, maximum, value, std::string{}, help);
}

}  // namespace web
