// call/page_field_sink.h - Where the endpoint's settings loader puts the form fields of the
// "EndPointParameters" page: one field per key it reads, with the page's title, limits and initial value.
// The web pages implement it; NullPageFieldSink takes the fields and drops them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace call {

class PageFieldSink {
public:
  using EntryCheck = std::function<bool(std::string_view)>;

  virtual ~PageFieldSink() = default;

  virtual void AddTextField(const std::string& key, const std::string& title, int size, const std::string& initial) = 0;
  /// A password entry that never shows the stored value: an empty entry keeps it, a typed one replaces it.
  virtual void AddPasswordField(const std::string& key, const std::string& title, int size) = 0;
  virtual void AddCheckBox(const std::string& key, const std::string& title, bool initial) = 0;
  virtual void AddIntegerField(const std::string& key, const std::string& title, int minimum, int maximum, int initial,
                               const std::string& unit) = 0;
  /// A choice of `values` shown with `valueTitles`; `initial` is a position in `values`.
  virtual void AddRadioGroup(const std::string& key, const std::string& title, const std::vector<std::string>& values,
                             const std::vector<std::string>& valueTitles, int initial) = 0;
  /// A drop-down list storing the chosen text; `initial` is a position in `options`.
  virtual void AddSelectList(const std::string& key, const std::string& title, const std::vector<std::string>& options,
                             int initial) = 0;
  /// Fields added between Begin and End are stored under `name`, a blank and their own key.
  virtual void BeginComposite(const std::string& name, const std::string& title) = 0;
  virtual void EndComposite() = 0;
  /// A list of text fields stored as "<base> Array Size" and "<base> N" in `section`; a post with an entry
  /// that `entryValid` refuses is refused.
  virtual void AddTextArray(const std::string& section, const std::string& base, const std::string& title, int size,
                            const EntryCheck& entryValid) = 0;
  /// Fields added until the matching End are stored in the section `name` under their own keys; groups
  /// nest, and a group with an empty name is a heading.
  virtual void BeginControlGroup(const std::string& name, const std::string& title) = 0;
  virtual void EndControlGroup() = 0;
  /// A drop-down list of sound devices inside a control group, stored in the group's section.
  virtual void AddDeviceSelectList(const std::string& key, const std::string& title,
                                   const std::vector<std::string>& options, int initial) = 0;
};

class NullPageFieldSink final : public PageFieldSink {
public:
  void AddTextField(const std::string&, const std::string&, int, const std::string&) override {}
  void AddPasswordField(const std::string&, const std::string&, int) override {}
  void AddCheckBox(const std::string&, const std::string&, bool) override {}
  void AddIntegerField(const std::string&, const std::string&, int, int, int, const std::string&) override {}
  void AddRadioGroup(const std::string&, const std::string&, const std::vector<std::string>&,
                     const std::vector<std::string>&, int) override {}
  void AddSelectList(const std::string&, const std::string&, const std::vector<std::string>&, int) override {}
  void BeginComposite(const std::string&, const std::string&) override {}
  void EndComposite() override {}
  void AddTextArray(const std::string&, const std::string&, const std::string&, int, const EntryCheck&) override {}
  void BeginControlGroup(const std::string&, const std::string&) override {}
  void EndControlGroup() override {}
  void AddDeviceSelectList(const std::string&, const std::string&, const std::vector<std::string>&, int) override {}
};

}  // namespace call
