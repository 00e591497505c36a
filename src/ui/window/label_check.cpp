// ui/window/label_check.cpp - Measuring the window's texts against their rooms.
#include "ui/window/label_check.h"

#include "ui/panel/base_page.h"
#include "ui/panel/base_sheet.h"
#include "ui/panel/call_button.h"
#include "ui/panel/tab_bar.h"
#include "ui/window/command_label.h"

#include <QFontMetrics>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>

namespace ui {

namespace {

/// A call button's caption is drawn word-wrapped in its face less 4 pixels a side.
bool CaptionFits(const CallButton& button) {
  const QFontMetrics metrics(button.font());
  const QString caption = QString::fromStdString(button.GetCaption());
  const int width = button.width() - 8;
  const QRect needed = metrics.boundingRect(QRect(0, 0, width, 10000), Qt::AlignCenter | Qt::TextWordWrap, caption);
  for (const QString& word : caption.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
    if (metrics.horizontalAdvance(word) > width) return false;
  return needed.height() <= button.height() - 8;
}

}  // namespace

std::vector<std::string> CutLabels(const QWidget& window) {
  std::vector<std::string> cut;
  // The panel classes carry no meta-object of their own, so the widgets are told apart by their C++ types.
  for (const QWidget* widget : window.findChildren<QWidget*>()) {
    if (!widget->isVisible()) continue;
    if (const auto* button = dynamic_cast<const CallButton*>(widget)) {
      if (!CaptionFits(*button)) cut.push_back("button: " + button->GetCaption());
    } else if (const auto* command = dynamic_cast<const QPushButton*>(widget)) {
      if (!LabelFits(*command))
        cut.push_back("command: " + command->text().replace(QLatin1Char('\n'), QLatin1Char(' ')).toStdString());
    }
  }
  for (const QWidget* widget : window.findChildren<QWidget*>()) {
    const auto* sheet = dynamic_cast<const BaseSheet*>(widget);
    if (sheet == nullptr) continue;
    const TabBar& tabs = const_cast<BaseSheet*>(sheet)->tabBar();
    // Tabs are measured in the bold font of the selected tab, the wider of the two.
    const QFontMetrics metrics(sheet->boldFont());
    for (int i = 0; i < tabs.count(); ++i) {
      const BasePage* page = tabs.PageAt(i);
      const QString name = page ? page->GetPageName() : QString();
      const QRect room = tabs.tabRect(i);
      if (name.isEmpty() || metrics.horizontalAdvance(name) > room.width() - 2 || !tabs.rect().contains(room))
        cut.push_back("tab: " + name.toStdString());
    }
  }
  return cut;
}

}  // namespace ui
