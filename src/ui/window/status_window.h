// ui/window/status_window.h - The list of the information window: the operator's journal of what the
// terminal did, one list line per text line, the oldest lines dropped beyond a cap.
#pragma once

#include <QListWidget>

#include <string>

namespace ui {

class StatusWindow final : public QListWidget {
public:
  static constexpr int kLineCap = 100;
  static constexpr int kTestModeLineCap = 2000;

  explicit StatusWindow(QWidget* owner = nullptr);

  /// Appends the text's lines (one empty line for an empty text), dropping the oldest line before each
  /// append while the list is over its cap (2000 lines in test mode, else 100). Afterwards the last line
  /// is scrolled to the top, except in test mode while the operator has a line selected.
  void Print(const std::string& text, bool testMode);
  /// The lines, for the web pages and tests.
  QStringList Lines() const;
};

}  // namespace ui
