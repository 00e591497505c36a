// web/config_page.cpp - Configuration form page: layout, GET and POST.
#include "web/config_page.h"

#include "foundation/globals.h"
#include "platform/config_store.h"
#include "platform/trace.h"
#include "web/service_process.h"

#include <algorithm>
#include <mutex>

namespace web {

namespace {

constexpr std::string_view kPlaceholderStart = "<!--#form html ";
constexpr std::string_view kPlaceholderEnd = "-->";
constexpr std::size_t kMaxTracedValue = 200;

void replyPage(HtmlWriter& html, std::string_view heading) {
  html.raw("<!DOCTYPE html>\r\n").open("html").open("head").element("meta", {{"charset", "utf-8"}});
  html.textElement("title", heading).close("head").open("body");
  html.textElement("h1", heading);
}

void replyLinks(HtmlWriter& html, const std::string& url) {
  html.textElement("a", "Обновить страницу", {{"href", url}});
  html.raw("&nbsp;&nbsp;&nbsp;&nbsp;");
  html.textElement("a", "Основная страница", {{"href", "/"}});
  html.close("body").close("html");
}

}  // namespace

void StartServicePage(HtmlWriter& html, const PWLibHttpServiceProcess& process, std::string_view title) {
  html.raw("<!DOCTYPE html>\r\n").open("html").open("head").element("meta", {{"charset", "utf-8"}});
  html.textElement("title", title).close("head").open("body");
  html.raw(process.GetPageGraphic());
  html.textElement("h1", title);
}

CMyConfigPage::CMyConfigPage(PWLibHttpServiceProcess& process, std::string title, std::string section,
                             std::shared_ptr<const Authority> authority)
    : Resource(std::move(title), std::move(authority)), m_process(process), m_section(std::move(section)) {}

CMyConfigPage::CMyConfigPage(PWLibHttpServiceProcess& process, std::string section,
                             std::shared_ptr<const Authority> authority)
    : CMyConfigPage(process, section, section, std::move(authority)) {}

Field& CMyConfigPage::Add(std::unique_ptr<Field> field) {
  m_fields.push_back(std::move(field));
  m_placed.push_back(false);
  return *m_fields.back();
}

void CMyConfigPage::BuildHTML(HtmlWriter& html, BuildOptions option) {
  const bool openedForm = !html.inForm();
  if (openedForm) html.open("form", {{"method", "POST"}});
  html.open("table", {{"cellspacing", "8"}});
  for (std::size_t i = 0; i < m_fields.size(); ++i) {
    if (m_placed[i]) continue;
    const Field& field = *m_fields[i];
    html.open("tr");
    html.textElement("td", field.title(), {{"align", "right"}});
    html.open("td", {{"align", "left"}}).raw(kPlaceholderStart).raw(field.fullName()).raw(kPlaceholderEnd);
    html.close("td");
    html.textElement("td", field.help());
    html.close("tr");
    m_placed[i] = true;
  }
  html.close("table");
  if (option != InsertIntoForm) {
    html.open("p").raw(" ").element("input", {{"type", "submit"}, {"value", "Применить"}});
    html.raw(" ").element("input", {{"type", "reset"}, {"value", "Отменить"}});
    html.close("p").close("form");
  }
  if (option == CompleteHTML) {
    html.close("body").close("html");
    m_string = html.str();
  }
}

const Field* CMyConfigPage::findField(std::string_view fullName) const {
  for (const auto& field : m_fields)
    if (field->fullName() == fullName) return field.get();
  return nullptr;
}

std::string CMyConfigPage::expand(const std::string& layout, const FieldValues& values) const {
  std::string out;
  std::size_t at = 0;
  while (true) {
    const std::size_t start = layout.find(kPlaceholderStart, at);
    const std::size_t end = start == std::string::npos ? start : layout.find(kPlaceholderEnd, start);
    if (end == std::string::npos) break;
    out.append(layout, at, start - at);
    const std::string_view name =
        std::string_view(layout).substr(start + kPlaceholderStart.size(), end - start - kPlaceholderStart.size());
    if (const Field* field = findField(name)) {
      HtmlWriter input;
      field->GetHTMLTag(input, values);
      out += input.str();
    }
    at = end + kPlaceholderEnd.size();
  }
  out.append(layout, at);
  return out;
}

HttpReply CMyConfigPage::OnGET(const HttpRequest&) const {
  const FieldContext context{m_process.store(), m_section};
  FieldValues values;
  {
    // One consistent view of the settings, never half of a post.
    std::lock_guard lock(foundation::ConfigMutex);
    for (const auto& field : m_fields) field->LoadFromConfig(context, values);
  }
  if (!m_string.empty()) return HttpReply::Html(expand(m_string, values));
  HtmlWriter html;
  StartServicePage(html, m_process, url());
  html.open("form", {{"method", "POST"}});
  for (const auto& field : m_fields) {
    html.open("p").text(field->title()).raw(" ");
    field->GetHTMLTag(html, values);
    html.close("p");
  }
  html.element("input", {{"type", "submit"}, {"value", "Применить"}}).close("form").close("body").close("html");
  return HttpReply::Html(html.release());
}

std::string CMyConfigPage::tracedVariables(const FormData& data) const {
  std::string text;
  for (const auto& entry : data.entries()) {
    const std::string& name = entry.first;
    const std::string& value = entry.second;
    const bool secret = std::any_of(m_fields.begin(), m_fields.end(),
                                    [&name](const auto& field) { return field->IsSecret(name); });
    std::string shown = secret ? "********" : value.substr(0, kMaxTracedValue);
    for (char& c : shown)
      if (static_cast<unsigned char>(c) < 0x20) c = '?';
    text += "\n" + name.substr(0, kMaxTracedValue) + "=" + shown;
  }
  return text;
}

HttpReply CMyConfigPage::Post(const HttpRequest& request, const FormData& data) const {
  if (platform::trace::enabled(5)) CTRACE(5, "Post to /{}{}", url(), tracedVariables(data));

  const FieldContext context{m_process.store(), m_section};
  std::string messages;
  bool valid = true;
  {
    std::lock_guard lock(foundation::ConfigMutex);
    for (const auto& field : m_fields) valid = field->ValidateAll(data, messages) && valid;
    if (valid)
      for (const auto& field : m_fields) field->SaveToConfig(data, context);
  }

  HtmlWriter html;
  const std::string refresh = "/" + url();
  if (valid) {
    CTRACE(4, "HTTP: new configuration of {} stored; beep 1000 Hz 50 ms", m_section);
    m_process.OnConfigChanged();
    // The reply tells the administrator the settings are kept: they are on disk before it goes.
    if (context.store.flush()) {
      replyPage(html, "Новая конфигурация установлена");
      if (m_appliedAtSetUp) html.textElement("p", "Новые значения вступят в силу при следующей настройке терминала");
    } else {
      CTRACE(2, "HTTP: the configuration of {} could not be written to disk", m_section);
      replyPage(html, "Новая конфигурация не записана на диск");
    }
  } else {
    CTRACE(3, "HTTP: post to /{} from {} refused: invalid values", url(), request.remoteAddress);
    replyPage(html, "Введены неправильные параметры");
    html.raw(messages).element("p");
  }
  replyLinks(html, refresh);
  return HttpReply::Html(html.release());
}

}  // namespace web
