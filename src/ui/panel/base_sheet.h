// ui/panel/base_sheet.h - A tabbed panel: the owner-drawn tab strip over a stack of pages, the fonts of
// its tabs, its default-page settings, and the rule that no key reaches anything inside it but the
// strip's left and right arrows.
#pragma once

#include "platform/config_store.h"
#include "ui/panel/panel_store.h"

#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

#include <vector>

class QStackedWidget;

namespace ui {

class BasePage;
class BlinkClock;
class TabBar;

struct DefaultPage {
  bool enable = false;
  int index = 0;
  int timeMs = 0;
};

class BaseSheet : public QWidget {
public:
  /// `sheetName` is the panel title and the name of its stored section in `store`.
  BaseSheet(QString sheetName, platform::ConfigStore& store, BlinkClock& clock, QWidget* parent = nullptr);
  ~BaseSheet() override;

  const QString& GetSheetName() const { return m_sheetName; }
  TabBar& tabBar() { return *m_tabBar; }

  /// Adds the page as the last tab; the sheet owns it from now on. Returns its tab index.
  int addPage(BasePage* page);
  /// Takes the page's tab away and deletes the page.
  void removePage(BasePage* page);
  BasePage* pageAt(int index) const;
  int indexOf(const BasePage* page) const;
  int pageCount() const { return static_cast<int>(m_pages.size()); }
  int currentIndex() const;
  BasePage* currentPage() const { return pageAt(currentIndex()); }

  /// Stores the three settings, writes them to the panel's section and restarts the default-page timer.
  void SetDefaultPage(bool enable, int index, int timeMs);
  const DefaultPage& defaultPage() const { return m_defaultPage; }

  void SetTabBlink(int mode, int index);
  void SetTabState(int state, int index);
  void RedrawPageTab(BasePage* page);
  /// Hides a sheet shown by the last call, shows it otherwise; a new sheet counts as hidden.
  void ToggleVisible();

  const QFont& boldFont() const { return m_boldFont; }
  const QFont& normalFont() const { return m_normalFont; }
  const PanelRect& panelRect() const { return m_panelRect; }
  void setPanelRect(const PanelRect& rect) { m_panelRect = rect; }
  int longestPageName() const { return m_longestPageName; }
  void notePageNameLength(int length) { m_longestPageName = std::max(m_longestPageName, length); }

  /// The area of the strip and the pages below it, in the sheet; the whole sheet unless set.
  void setTabArea(const QRect& area);

  /// Shows the page of a selected tab; the strip calls it after every selection.
  void showPage(int index);
  /// The strip's default-page time-out: select the default tab.
  void onDefaultPageTimeout(int index);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  platform::ConfigStore& store() const { return m_store; }

private:
  void watchKeys(QObject* object);
  void layoutArea();

  QString m_sheetName;
  platform::ConfigStore& m_store;
  QFont m_boldFont;
  QFont m_normalFont;
  TabBar* m_tabBar;
  QStackedWidget* m_stack;
  std::vector<BasePage*> m_pages;  // in tab order; owned through the stack
  PanelRect m_panelRect;
  QRect m_tabArea;
  int m_longestPageName = 0;
  bool m_visible = false;
  DefaultPage m_defaultPage;
};

}  // namespace ui
