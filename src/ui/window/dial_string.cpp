#include "ui/window/dial_string.h"

namespace ui {

void DialString::Append(const std::string& text) {
  std::string shown;
  {
    std::lock_guard lock(m_mutex);
    m_text += text;
    shown = m_text;
  }
  if (shown.empty()) return;
  if (m_line == 0) {
    m_lines.push_back(kDialStringHeader);
    m_lines.push_back(shown);
    m_line = static_cast<int>(m_lines.size());
    return;
  }
  replaceLine(shown);
}

void DialString::Clear() {
  {
    std::lock_guard lock(m_mutex);
    m_text.clear();
  }
  if (m_line != 0) replaceLine({});
}

std::string DialString::text() const {
  std::lock_guard lock(m_mutex);
  return m_text;
}

void DialString::replaceLine(const std::string& shown) {
  // Nothing else writes the list, so the line is still where it was put; the new one goes last.
  m_lines.erase(m_lines.begin() + (m_line - 1));
  m_lines.push_back(shown);
  m_line = static_cast<int>(m_lines.size());
}

}  // namespace ui
