// ui/panel/nested_loops.h - Counts the nested event loops that the panels open (their menus, questions,
// choosers and dialogs). Records delivered inside such a loop must not delete the panel, page or button
// whose loop is still on the stack, so the window holds back its panel rebuilds while any loop is open.
//
// User-interface thread only.
#pragma once

#include "ui/panel/ui_prompts.h"

#include <functional>

class QAction;
class QMenu;
class QPoint;

namespace ui {

class NestedLoops {
public:
  /// `allClosed` runs when the last open loop has returned to its opener.
  void SetAllClosed(std::function<void()> allClosed) { m_allClosed = std::move(allClosed); }
  bool AnyOpen() const { return m_open > 0; }

  /// Counts one loop for its lifetime; a null counter counts nothing.
  class Scope {
  public:
    explicit Scope(NestedLoops* loops);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

  private:
    NestedLoops* m_loops;
  };

private:
  int m_open = 0;
  std::function<void()> m_allClosed;
};

/// The menu's own loop, counted; the action chosen, or null.
QAction* RunMenu(QMenu& menu, const QPoint& at, NestedLoops* loops);

/// The prompts of `inner`, each counted as a loop.
class CountingPrompts final : public UiPrompts {
public:
  CountingPrompts(UiPrompts& inner, NestedLoops& loops) : m_inner(inner), m_loops(loops) {}

  bool askYesNo(QWidget* parent, const QString& question) override;
  void showMessage(QWidget* parent, const QString& text) override;
  std::optional<QColor> chooseColour(QWidget* parent, const QColor& initial) override;
  std::optional<QFont> chooseFont(QWidget* parent, const QFont& initial) override;

private:
  UiPrompts& m_inner;
  NestedLoops& m_loops;
};

/// The page and panel dialogs of `inner`, each counted as a loop.
class CountingPanelDialogs final : public PanelDialogs {
public:
  CountingPanelDialogs(PanelDialogs& inner, NestedLoops& loops) : m_inner(inner), m_loops(loops) {}

  std::optional<PageSpec> runAddPage(QWidget* parent) override;
  std::optional<PageProperties> runPageProperties(QWidget* parent, const PageProperties& current) override;
  std::optional<PanelProperties> runPanelProperties(QWidget* parent, const PanelProperties& current) override;

private:
  PanelDialogs& m_inner;
  NestedLoops& m_loops;
};

}  // namespace ui
