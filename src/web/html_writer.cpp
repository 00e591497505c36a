// web/html_writer.cpp - Escaping HTML builder.
#include "web/html_writer.h"

namespace web {

// Builds HTML by appending to one string, with calls that return the writer so that they can be
// chained. Text and attribute values go through EscapeHtml, which works in one pass, so the "&" of
// an entity it writes is not escaped again. Tag and attribute names are written as given.
std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

HtmlWriter& HtmlWriter::text(std::string_view value) {
  m_html += EscapeHtml(value);
  return *this;
}

// Neither escaped nor tracked: a table or form opened here does not change the depths.
HtmlWriter& HtmlWriter::raw(std::string_view markup) {
  m_html += markup;
  return *this;
}

HtmlWriter& HtmlWriter::open(std::string_view tag, Attributes attributes) {
  m_html += '<';
  m_html += tag;
  for (const auto& [name, value] : attributes) {
    m_html += ' ';
    m_html += name;
    m_html += "=\"";
    m_html += EscapeHtml(value);
    m_html += '"';
  }
  m_html += '>';
  track(tag, +1);
  return *this;
}

HtmlWriter& HtmlWriter::close(std::string_view tag) {
  m_html += "</";
  m_html += tag;
  m_html += '>';
  track(tag, -1);
  return *this;
}

HtmlWriter& HtmlWriter::textElement(std::string_view tag, std::string_view value, Attributes attributes) {
  open(tag, attributes);
  text(value);
  return close(tag);
}

// Matches lower-case tag names only; an open needs its close for the depth to return to where it
// was.
void HtmlWriter::track(std::string_view tag, int step) {
  if (tag == "table") m_tableDepth += step;
  if (tag == "form") m_formDepth += step;
}

}  // namespace web
