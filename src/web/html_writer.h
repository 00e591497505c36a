// web/html_writer.h - Builds HTML text in which every value is escaped; only constant markup goes in raw.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace web {

/// `text` with & < > " ' replaced by character references, safe in element content and quoted attributes.
std::string EscapeHtml(std::string_view text);

class HtmlWriter {
public:
  using Attributes = std::initializer_list<std::pair<std::string_view, std::string_view>>;

  /// Escaped text.
  HtmlWriter& text(std::string_view value);
  /// Markup written unchanged: only constant fragments of our own code, or HTML built by another writer.
  HtmlWriter& raw(std::string_view markup);
  /// "<tag name="value" ...>" with every attribute value escaped (write checked="checked" for a flag).
  HtmlWriter& open(std::string_view tag, Attributes attributes = {});
  HtmlWriter& close(std::string_view tag);
  /// A void element such as <input>, <br>, <hr>.
  HtmlWriter& element(std::string_view tag, Attributes attributes = {}) { return open(tag, attributes); }
  /// <tag attributes>escaped text</tag>
  HtmlWriter& textElement(std::string_view tag, std::string_view value, Attributes attributes = {});

  /// True between a table's start and its end (tables may nest).
  bool inTable() const { return m_tableDepth > 0; }
  /// True between a form's start and its end.
  bool inForm() const { return m_formDepth > 0; }

  const std::string& str() const { return m_html; }
  std::string release() { return std::move(m_html); }

private:
  void track(std::string_view tag, int step);

  std::string m_html;
  int m_tableDepth = 0;
  int m_formDepth = 0;
};

}  // namespace web
