// web/config_page.cpp - Configuration form page: layout, GET and POST.
#include "web/config_page.h"

#include "foundation/globals.h"
#include "platform/config_store.h"
#include "platform/trace.h"
#include "web/service_process.h"

#include <algorithm>
#include <mutex>
#include <optional>

namespace web {

namespace {

// A field's place in the layout is keyed by its index, never by its name: a name may hold a device's or a
// station's text, and no such text may end or open markup in the layout.
constexpr std::string_view kPlaceholderStart = "<!--#form html ";
constexpr std::string_view kPlaceholderEnd = "-->";

// Index 3 gives "<!--#form html 3-->", an HTML comment. expand() finds it again by the same two
// constants, so the text written here and the text parsed there must change together.
std::string placeholder(std::size_t index) {
  return std::string(kPlaceholderStart) + std::to_string(index) + std::string(kPlaceholderEnd);
}

/// The field index of a placeholder's key; nothing when the key is not a plain decimal index.
std::optional<std::size_t> placeholderIndex(std::string_view key) {
  // Nine digits at most keep the sum below from overflowing even a 32-bit size_t: 999999999 still
  // fits.
  if (key.empty() || key.size() > 9) return std::nullopt;
  std::size_t index = 0;
  for (const char c : key) {
    if (c < '0' || c > '9') return std::nullopt;
    index = index * 10 + static_cast<std::size_t>(c - '0');
  }
  return index;
}
constexpr std::size_t kMaxTracedValue = 200;

// Leaves the body open for the caller's text; replyLinks closes it, so a reply begun here has to
// end there.
void replyPage(HtmlWriter& html, std::string_view heading) {
  html.raw("<!DOCTYPE html>\r\n").open("html").open("head").element("meta", {{"charset", "utf-8"}});
  html.textElement("title", heading).close("head").open("body");
  html.textElement("h1", heading);
}

// The href is written as given, so `url` must already carry its leading slash.
void replyLinks(HtmlWriter& html, const std::string& url) {
  html.textElement("a", "Обновить страницу", {{"href", url}});
  html.raw("&nbsp;&nbsp;&nbsp;&nbsp;");
  html.textElement("a", "Основная страница", {{"href", "/"}});
  html.close("body").close("html");
}

}  // namespace

// Body and document stay open: BuildHTML with CompleteHTML closes them, or OnGET does on a page
// without a layout. The process's page graphic is inserted as markup.
void StartServicePage(HtmlWriter& html, const PWLibHttpServiceProcess& process, std::string_view title) {
  html.raw("<!DOCTYPE html>\r\n").open("html").open("head").element("meta", {{"charset", "utf-8"}});
  html.textElement("title", title).close("head").open("body");
  html.raw(process.GetPageGraphic());
  html.textElement("h1", title);
}

CMyConfigPage::CMyConfigPage(PWLibHttpServiceProcess& process, std::string title, std::string section,
                             std::shared_ptr<const Authority> authority)
    : Resource(std::move(title), std::move(authority)), m_process(process), m_section(std::move(section)) {}

// The section is also the URL. It is copied for both arguments and not moved, because a move into
// one could empty it before the other is read.
CMyConfigPage::CMyConfigPage(PWLibHttpServiceProcess& process, std::string section,
                             std::shared_ptr<const Authority> authority)
    : CMyConfigPage(process, section, section, std::move(authority)) {}

// Both vectors grow together, one flag for each field. A field's position becomes its
// placeholder's key, so the order must not change once BuildHTML has run. The returned reference
// survives later calls, as the vector moves only the pointers.
Field& CMyConfigPage::Add(std::unique_ptr<Field> field) {
  m_fields.push_back(std::move(field));
  m_placed.push_back(false);
  return *m_fields.back();
}

// May be called several times on a growing page: m_placed makes a later call lay out only the
// fields added since the one before.
void CMyConfigPage::BuildHTML(HtmlWriter& html, BuildOptions option) {
  const bool openedForm = !html.inForm();
  if (openedForm) html.open("form", {{"method", "POST"}});
  html.open("table", {{"cellspacing", "8"}});
  for (std::size_t i = 0; i < m_fields.size(); ++i) {
    if (m_placed[i]) continue;
    const Field& field = *m_fields[i];
    html.open("tr");
    html.textElement("td", field.title(), {{"align", "right"}});
    // The layout gets a marker instead of the input, because the values are known only at a
    // request; expand() puts the input here.
    html.open("td", {{"align", "left"}}).raw(placeholder(i));
    html.close("td");
    html.textElement("td", field.help());
    html.close("tr");
    m_placed[i] = true;
  }
  html.close("table");
  // With InsertIntoForm the form stays open, so the next call finds html.inForm() true and adds
  // its table to the same form.
  if (option != InsertIntoForm) {
    html.open("p").raw(" ").element("input", {{"type", "submit"}, {"value", "Применить"}});
    html.raw(" ").element("input", {{"type", "reset"}, {"value", "Отменить"}});
    html.close("p").close("form");
  }
  if (option == CompleteHTML) {
    html.close("body").close("html");
    // The whole text of `html` is kept, so the caller must have started the page in it. With the
    // other options m_string stays empty and OnGET builds a plain page.
    m_string = html.str();
  }
}

// One pass over the layout. The inserted inputs go to `out` and are not searched, so a value that
// looks like a placeholder is not expanded.
std::string CMyConfigPage::expand(const std::string& layout, const FieldValues& values) const {
  std::string out;
  std::size_t at = 0;
  while (true) {
    const std::size_t start = layout.find(kPlaceholderStart, at);
    // A missing start makes `end` npos too, so one test ends the loop for both cases; an unclosed
    // placeholder is then copied as ordinary text.
    const std::size_t end = start == std::string::npos ? start : layout.find(kPlaceholderEnd, start);
    if (end == std::string::npos) break;
    out.append(layout, at, start - at);
    // The start marker has 15 characters: with start 100 and end 117 the key is the 2 characters
    // from 115, such as "12".
    const auto index = placeholderIndex(
        std::string_view(layout).substr(start + kPlaceholderStart.size(), end - start - kPlaceholderStart.size()));
    // A key that is no index, or an index past the last field, puts nothing in the placeholder's
    // place.
    if (index && *index < m_fields.size()) {
      HtmlWriter input;
      m_fields[*index]->GetHTMLTag(input, values);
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
    // The values are copied out under the lock; the page is built from the copy after the lock is
    // released.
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
    // One field that calls the name secret is enough to hide the value, and the fixed row of stars
    // does not show its length.
    const bool secret = std::any_of(m_fields.begin(), m_fields.end(),
                                    [&name](const auto& field) { return field->IsSecret(name); });
    text += "\n" + TraceableText(name, kMaxTracedValue) + "=" +
            (secret ? std::string("********") : TraceableText(value, kMaxTracedValue));
  }
  return text;
}

HttpReply CMyConfigPage::Post(const HttpRequest& request, const FormData& data) const {
  // The level is tested first because the text asks the fields about each posted name, work that
  // is wasted when it is not traced.
  if (platform::trace::enabled(5)) CTRACE(5, "Post to /{}{}", url(), tracedVariables(data));

  const FieldContext context{m_process.store(), m_section};
  std::string messages;
  bool valid = true;
  FieldValues shown;
  {
    // One lock spans the check and the store, or the check and the reload, so no other holder of
    // ConfigMutex comes in between.
    std::lock_guard lock(foundation::ConfigMutex);
    // ValidateAll stands left of && so that it runs for each field even after a failure; the other
    // way round, the messages after the first bad field would be lost.
    for (const auto& field : m_fields) valid = field->ValidateAll(data, messages) && valid;
    if (valid)
      for (const auto& field : m_fields) field->SaveToConfig(data, context);
    else
      for (const auto& field : m_fields) field->LoadFromConfig(context, shown);
  }

  HtmlWriter html;
  const std::string refresh = "/" + url();
  if (valid) {
    CTRACE(4, "HTTP: new configuration of {} stored; beep 1000 Hz 50 ms", m_section);
    // Runs after the lock is released and before the flush, so the process hears of the new values
    // even when the disk write then fails.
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
    // The messages go out as markup, so each field has to escape the texts it puts into them.
    html.raw(messages).element("p");
    html.raw(typedForm(data, std::move(shown)));
  }
  replyLinks(html, refresh);
  return HttpReply::Html(html.release());
}

// `shown` is taken by value and edited: it starts as the stored values and decides which inputs
// are filled. A posted name it lacks is ignored, and an input the post lacks keeps its stored
// text.
std::string CMyConfigPage::typedForm(const FormData& data, FieldValues shown) const {
  // The typed texts of every shown input but a password's, which is never sent back.
  for (auto& entry : shown) {
    const std::string& name = entry.first;
    const auto typed = data.find(name);
    const bool secret = std::any_of(m_fields.begin(), m_fields.end(),
                                    [&name](const auto& field) { return field->IsSecret(name); });
    if (typed && !secret) entry.second = *typed;
  }
  const std::string page = expand(m_string, shown);
  // Only the form is cut from the expanded page, since the reply has its own head and heading.
  // With "<form" at 100 and "</form>" at 900, 807 characters are taken, the 7 of the closing tag
  // included.
  const std::size_t begin = page.find("<form");
  const std::size_t end = page.rfind("</form>");
  if (begin == std::string::npos || end == std::string::npos) return {};
  return page.substr(begin, end + std::string_view("</form>").size() - begin);
}

}  // namespace web
