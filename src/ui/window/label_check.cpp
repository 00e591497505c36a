// ui/window/label_check.cpp - Measuring the window's texts against their rooms.
#include "ui/window/label_check.h"

#include "ui/panel/base_page.h"
#include "ui/panel/base_sheet.h"
#include "ui/panel/call_button.h"
#include "ui/panel/caption_fit.h"
#include "ui/panel/tab_bar.h"
#include "ui/window/command_label.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>
#include <QTreeWidget>

namespace ui {

namespace {

/// The part of `widget` that its parents up to its window leave visible, in its own coordinates.
QRect VisiblePart(const QWidget& widget) {
  QRect visible = widget.rect();
  QPoint origin;  // the widget's corner in the coordinates of the parent reached
  for (const QWidget* child = &widget; !child->isWindow() && child->parentWidget() != nullptr;
       child = child->parentWidget()) {
    origin += child->pos();
    visible &= child->parentWidget()->rect().translated(-origin);
  }
  return visible;
}

/// A call button's caption is drawn word-wrapped in its face less 4 pixels a side, fitted to it: whole, or
/// with a word shortened by an ellipsis, but never wider than the face. The lines drawn must also lie in
/// what the page shows of the button: a button standing out of its page loses the text beyond the edge.
bool CaptionFits(const CallButton& button) {
  const QRect room = button.CaptionRoom();
  const FittedCaption fitted = FitCaption(button.font(), room, QString::fromStdString(button.GetCaption()));
  const QRect needed =
      QFontMetrics(fitted.font).boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap, fitted.text);
  return CaptionWordsFit(fitted, room) && needed.height() <= room.height() && VisiblePart(button).contains(needed);
}

/// Whether a list row's text fits `room` pixels of its column in the list's font (bold, as a report list
/// draws its first column), with two blanks of margin a side: line by line, or word by word in a column
/// that wraps its rows (a report list wraps all but its first column).
bool RowFits(const QAbstractItemView& view, const QString& text, int room, bool bold, bool wraps) {
  QFont font = view.font();
  font.setBold(bold);
  const QFontMetrics metrics(font);
  const int needed = 4 * metrics.horizontalAdvance(QLatin1Char(' '));
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  const QStringList parts = wraps ? text.split(blanks, Qt::SkipEmptyParts) : text.split(QLatin1Char('\n'));
  for (const QString& part : parts)
    if (!part.isEmpty() && metrics.horizontalAdvance(part) + needed > room) return false;
  return true;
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

std::vector<std::string> TextsNotWhole(const QWidget& dialog) {
  const auto covers = [](const QWidget& widget, QSize needed) {
    return widget.width() >= needed.width() && widget.height() >= needed.height();
  };
  const auto oneLine = [](QString text) { return text.replace(QLatin1Char('\n'), QLatin1Char(' ')).toStdString(); };
  std::vector<std::string> cut;
  for (const QWidget* widget : dialog.findChildren<QWidget*>()) {
    if (!widget->isVisible()) continue;
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
      const bool fits = label->wordWrap() ? label->height() >= label->heightForWidth(label->width())
                                          : covers(*label, label->minimumSizeHint());
      if (!label->text().isEmpty() && !fits) cut.push_back("label: " + oneLine(label->text()));
    } else if (const auto* push = qobject_cast<const QPushButton*>(widget)) {
      if (!push->text().isEmpty() && !LabelFits(*push)) cut.push_back("button: " + oneLine(push->text()));
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
      if (!button->text().isEmpty() && !covers(*button, button->sizeHint()))
        cut.push_back("button: " + oneLine(button->text()));
    } else if (const auto* box = qobject_cast<const QComboBox*>(widget)) {
      if (!box->currentText().isEmpty() && box->width() < box->sizeHint().width())
        cut.push_back("list: " + oneLine(box->currentText()));
    } else if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
      if (!group->title().isEmpty() && !covers(*group, group->minimumSizeHint()))
        cut.push_back("group: " + group->title().toStdString());
    } else if (const auto* tree = qobject_cast<const QTreeWidget*>(widget)) {
      for (int row = 0; row < tree->topLevelItemCount(); ++row)
        for (int column = 0; column < tree->columnCount(); ++column) {
          const QTreeWidgetItem& item = *tree->topLevelItem(row);
          const int room = tree->columnWidth(column) - (item.icon(column).isNull() ? 0 : 16);
          if (!tree->isColumnHidden(column) && !RowFits(*tree, item.text(column), room, column == 0, column > 0 && tree->wordWrap()))
            cut.push_back("row: " + oneLine(item.text(column)));
        }
    } else if (const auto* list = qobject_cast<const QListWidget*>(widget)) {
      for (int row = 0; row < list->count(); ++row)
        if (!RowFits(*list, list->item(row)->text(), list->viewport()->width(), false, list->wordWrap()))
          cut.push_back("row: " + oneLine(list->item(row)->text()));
    } else if (const auto* header = qobject_cast<const QHeaderView*>(widget)) {
      for (int section = 0; section < header->count(); ++section)
        if (!header->isSectionHidden(section) && header->sectionSize(section) < header->sectionSizeHint(section))
          cut.push_back("header: " + oneLine(header->model()->headerData(section, header->orientation()).toString()));
    }
  }
  return cut;
}

}  // namespace ui
