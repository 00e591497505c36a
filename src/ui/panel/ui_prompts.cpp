// ui/panel/ui_prompts.cpp - Qt's message boxes and choosers behind the prompt interface.
#include "ui/panel/ui_prompts.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QMessageBox>

namespace ui {

namespace {

/// A message box is titled as the window it asks for.
QString BoxTitle(const QWidget* parent) { return parent != nullptr ? parent->window()->windowTitle() : QString(); }

}  // namespace

bool QtUiPrompts::askYesNo(QWidget* parent, const QString& question) {
  return QMessageBox::question(parent, BoxTitle(parent), question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void QtUiPrompts::showMessage(QWidget* parent, const QString& text) { QMessageBox::warning(parent, BoxTitle(parent), text); }

std::optional<QColor> QtUiPrompts::chooseColour(QWidget* parent, const QColor& initial) {
  const QColor chosen = QColorDialog::getColor(initial, parent);
  if (!chosen.isValid()) return std::nullopt;
  return chosen;
}

std::optional<QFont> QtUiPrompts::chooseFont(QWidget* parent, const QFont& initial) {
  bool accepted = false;
  const QFont chosen = QFontDialog::getFont(&accepted, initial, parent);
  if (!accepted) return std::nullopt;
  return chosen;
}

}  // namespace ui
