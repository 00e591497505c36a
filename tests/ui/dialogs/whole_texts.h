// Whether a shown dialog's texts show whole where they are drawn: its labels, buttons, lists' chosen items,
// group titles and list headers.
#pragma once

#include "ui/window/command_label.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <string>
#include <vector>

namespace ui::testing {

/// The visible texts under `dialog` that do not fit where they are drawn, each as "kind: text"; empty when
/// all fit. A push button's lines are measured inside its face, as the window's command labels are; labels,
/// other buttons and group boxes against the room their style asks for, a drop-down list against the room
/// its longest item asks for, a list header's sections against the room their titles ask for.
inline std::vector<std::string> TextsNotWhole(const QWidget& dialog) {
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
    } else if (const auto* list = qobject_cast<const QComboBox*>(widget)) {
      if (!list->currentText().isEmpty() && list->width() < list->sizeHint().width())
        cut.push_back("list: " + oneLine(list->currentText()));
    } else if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
      if (!group->title().isEmpty() && !covers(*group, group->minimumSizeHint()))
        cut.push_back("group: " + group->title().toStdString());
    } else if (const auto* header = qobject_cast<const QHeaderView*>(widget)) {
      for (int section = 0; section < header->count(); ++section)
        if (!header->isSectionHidden(section) && header->sectionSize(section) < header->sectionSizeHint(section))
          cut.push_back("header: " + oneLine(header->model()->headerData(section, header->orientation()).toString()));
    }
  }
  return cut;
}

}  // namespace ui::testing
