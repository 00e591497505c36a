// web/config_page.h - A configuration section edited as one form page at the URL "/<section>".
//
// Life: created on the set-up thread, filled with fields by a page builder (Add), laid out once
// (BuildHTML), then published with PWLibHttpServiceProcess::AddResource. From then on it is read-only and
// serves any number of HTTP threads: a GET shows the stored values, loaded afresh; a POST checks every
// posted value, and only when all are valid stores them (under ConfigMutex, so no accessor sees a post
// half stored), calls the process's OnConfigChanged once and writes the store to disk before it replies.
// The reply is in Russian; a refused post names every failing field, stores nothing and shows the form
// again with the values as typed.
//
// A page builder, on the set-up thread:
//   auto page = std::make_shared<CMyConfigPage>(process, "SoundsParameters", "SoundsParameters", admin);
//   page->AddField<BooleanField>("EnableBusySoundFile", "Сигнал <Занято>", true);
//   HtmlWriter html;
//   StartServicePage(html, process, "Звуковая сигнализация");
//   page->BuildHTML(html);
//   process.AddResource(page);
#pragma once

#include "web/field.h"
#include "web/resource.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {
class ConfigStore;
}

namespace web {

class PWLibHttpServiceProcess;

/// Starts a complete page in `html`: the document head with `title`, the body, the process's page
/// header and the title as a heading.
void StartServicePage(HtmlWriter& html, const PWLibHttpServiceProcess& process, std::string_view title);

class CMyConfigPage final : public Resource {
public:
  enum BuildOptions { CompleteHTML = 0, InsertIntoForm = 1, InsertIntoHTML = 2 };

  /// `title` is the URL (every page passes its section name); the fields store into `section` of the
  /// process's store.
  CMyConfigPage(PWLibHttpServiceProcess& process, std::string title, std::string section,
                std::shared_ptr<const Authority> authority);
  CMyConfigPage(PWLibHttpServiceProcess& process, std::string section, std::shared_ptr<const Authority> authority);

  const std::string& section() const { return m_section; }
  /// Makes the reply to an accepted post say that the values take effect at the terminal's next set-up of
  /// its pages, for a page whose builder hands its values to the terminal (build time).
  void SetAppliedAtSetUp() { m_appliedAtSetUp = true; }

  /// Appends a top-level field (build time); returns it.
  Field& Add(std::unique_ptr<Field> field);
  template <class F, class... Args>
  F& AddField(Args&&... args) {
    return static_cast<F&>(Add(std::make_unique<F>(std::forward<Args>(args)...)));
  }
  const std::vector<std::unique_ptr<Field>>& fields() const { return m_fields; }

  /// Lays out the fields not yet placed as a table of title, input and help (build time). Without
  /// InsertIntoForm the form ends with the buttons "Применить" and "Отменить"; with CompleteHTML the
  /// page ends and `html` becomes the text the page serves.
  void BuildHTML(HtmlWriter& html, BuildOptions option = CompleteHTML);

  HttpReply OnGET(const HttpRequest& request) const override;
  HttpReply Post(const HttpRequest& request, const FormData& data) const override;

private:
  /// The served text with every field placeholder replaced by the field's input showing `values`.
  std::string expand(const std::string& layout, const FieldValues& values) const;
  std::string tracedVariables(const FormData& data) const;
  /// The page's form showing the values of a refused post over the stored `shown` ones; empty without a layout.
  std::string typedForm(const FormData& data, FieldValues shown) const;

  PWLibHttpServiceProcess& m_process;
  std::string m_section;
  bool m_appliedAtSetUp = false;
  std::vector<std::unique_ptr<Field>> m_fields;
  std::vector<bool> m_placed;
  std::string m_string;
};

}  // namespace web
