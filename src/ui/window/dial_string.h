// ui/window/dial_string.h - The characters keyed on the main window's keypad, and the lines of the list
// that shows them: after the first key the header "Набор номера:" and the dial string under it, the
// header staying for good. User-interface thread, except text(), which any thread may call.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace ui {

inline constexpr const char* kDialStringHeader = "Набор номера:";

class DialString {
public:
  /// Appends `text` (normally one character) and shows the result; nothing is shown while it is empty.
  void Append(const std::string& text);
  /// Empties the dial string; once it has been shown, its line shows empty.
  void Clear();

  /// A copy of the dial string. Any thread.
  std::string text() const;
  /// The list's lines, in order.
  const std::vector<std::string>& lines() const { return m_lines; }

private:
  /// Deletes the dial string's line and adds the current text as the last line.
  void replaceLine(const std::string& shown);

  mutable std::mutex m_mutex;  // m_text, read by the link thread
  std::string m_text;
  int m_line = 0;  // 1-based line of the dial string in m_lines once shown, else 0
  std::vector<std::string> m_lines;
};

}  // namespace ui
