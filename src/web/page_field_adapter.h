// web/page_field_adapter.h - Lets the call layer's and the engine's settings loaders add their fields to a
// configuration page: each loader call appends the matching form field (plain key rule); a composite
// holds the fields added between its begin and end, stored as "<composite> <key>".
//
// Build time only, on the thread that builds the page, before the page is laid out and published. (Two
// classes: both loader interfaces have an AddIntegerField of one signature whose last text differs in
// meaning, a unit for one and a help text for the other.)
#pragma once

#include "call/page_field_sink.h"
#include "engine/ports/web_form_port.h"
#include "web/config_page.h"

namespace web {

class CompositeField;

/// For the endpoint's settings loader.
class PageFieldAdapter final : public call::PageFieldSink {
public:
  explicit PageFieldAdapter(CMyConfigPage& page) : m_page(page) {}

  void AddTextField(const std::string& key, const std::string& title, int size, const std::string& initial) override;
  void AddPasswordField(const std::string& key, const std::string& title, int size) override;
  void AddCheckBox(const std::string& key, const std::string& title, bool initial) override;
  void AddIntegerField(const std::string& key, const std::string& title, int minimum, int maximum, int initial,
                       const std::string& unit) override;
  void AddRadioGroup(const std::string& key, const std::string& title, const std::vector<std::string>& values,
                     const std::vector<std::string>& valueTitles, int initial) override;
  void AddSelectList(const std::string& key, const std::string& title, const std::vector<std::string>& options,
                     int initial) override;
  void BeginComposite(const std::string& name, const std::string& title) override;
  void EndComposite() override;
  void AddTextArray(const std::string& section, const std::string& base, const std::string& title, int size,
                    const EntryCheck& entryValid) override;
  void BeginControlGroup(const std::string& name, const std::string& title) override;
  void EndControlGroup() override;
  void AddDeviceSelectList(const std::string& key, const std::string& title, const std::vector<std::string>& options,
                           int initial) override;

private:
  Field& add(std::unique_ptr<Field> field);

  CMyConfigPage& m_page;
  std::vector<CompositeField*> m_open;  // the composite or the control groups fields go into, innermost last
};

/// For the link thread's initialisation, which adds its fields to the "Parameters" page.
class WebFormAdapter final : public engine::WebFormPort {
public:
  explicit WebFormAdapter(CMyConfigPage& page) : m_page(page) {}

  void AddBooleanField(const std::string& key, const std::string& title, bool value) override;
  void AddStringField(const std::string& key, const std::string& title, int width, const std::string& value) override;
  void AddIntegerField(const std::string& key, const std::string& title, int minimum, int maximum, int value,
                       const std::string& help) override;

private:
  CMyConfigPage& m_page;
};

}  // namespace web
