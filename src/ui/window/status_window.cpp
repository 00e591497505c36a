/*
 * Fills a list widget line by line, trimming it from the top and scrolling to the newest line.
 */
#include "ui/window/status_window.h"

namespace ui {

StatusWindow::StatusWindow(QWidget* owner) : QListWidget(owner) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformItemSizes(true);
}

void StatusWindow::Print(const std::string& text, bool testMode) {
  QStringList lines = QString::fromStdString(text).split(QLatin1Char('\n'));
  if (text.empty()) lines = QStringList{QString()};
  else if (lines.size() > 1 && lines.back().isEmpty()) lines.removeLast();
  const int cap = testMode ? kTestModeLineCap : kLineCap;
  for (const QString& line : lines) {
    // At most one line goes per append, so with a cap of 100 the list settles at 101 lines.
    // takeItem hands over ownership, hence the delete.
    if (count() > cap) delete takeItem(0);
    addItem(line);
  }
  if (testMode && !selectedItems().isEmpty()) return;
  scrollToItem(item(count() - 1), QAbstractItemView::PositionAtTop);
}

QStringList StatusWindow::Lines() const {
  QStringList lines;
  for (int i = 0; i < count(); ++i) lines.push_back(item(i)->text());
  return lines;
}

}  // namespace ui
