// ui/panel/ui_prompts.h - The modal questions and choosers the panel opens, behind interfaces so that
// tests answer them without a nested event loop.
#pragma once

#include "ui/panel/panel_store.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

class QWidget;

namespace ui {

class UiPrompts {
public:
  virtual ~UiPrompts() = default;
  /// A Yes/No question; true for Yes.
  virtual bool askYesNo(QWidget* parent, const QString& question) = 0;
  virtual void showMessage(QWidget* parent, const QString& text) = 0;
  /// The colour chosen, or nothing when the chooser was cancelled.
  virtual std::optional<QColor> chooseColour(QWidget* parent, const QColor& initial) = 0;
  virtual std::optional<QFont> chooseFont(QWidget* parent, const QFont& initial) = 0;
};

/// The message boxes and choosers of Qt.
class QtUiPrompts final : public UiPrompts {
public:
  bool askYesNo(QWidget* parent, const QString& question) override;
  void showMessage(QWidget* parent, const QString& text) override;
  std::optional<QColor> chooseColour(QWidget* parent, const QColor& initial) override;
  std::optional<QFont> chooseFont(QWidget* parent, const QFont& initial) override;
};

/// What the page-properties dialog shows and returns: the page's name and its 1-based position; the
/// panel's page count bounds the position.
struct PageProperties {
  QString name;
  int position = 1;
  int pageCount = 1;
};

/// The panel-properties dialog's values; the default-page time in whole seconds.
struct PanelProperties {
  PanelRect rect;
  int commandButtons = 0;
  bool defaultPageEnable = false;
  int defaultPageIndex = 0;
  int defaultPageSeconds = 0;
};

/// The page and panel dialogs of the operator dialogs; each returns nothing when not accepted.
class PanelDialogs {
public:
  virtual ~PanelDialogs() = default;
  virtual std::optional<PageSpec> runAddPage(QWidget* parent) = 0;
  virtual std::optional<PageProperties> runPageProperties(QWidget* parent, const PageProperties& current) = 0;
  virtual std::optional<PanelProperties> runPanelProperties(QWidget* parent, const PanelProperties& current) = 0;
};

}  // namespace ui
