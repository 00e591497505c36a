// ui/panel/prop_sheet.h - CPropSheet, the page and button editor of one operator panel ("Настройки панели
// оперативной связи"): the page "Страницы" lists the panel's pages and adds, deletes and reloads them
// through the panel's own operations; the page "Кнопки" is a form for one call button that stores nothing.
//
// User-interface thread only. The editor must go before the panel it edits.
#pragma once

#include "ui/panel/base_page.h"
#include "ui/panel/base_sheet.h"

#include <functional>

class QMenu;
class QPushButton;
class QTreeWidget;

namespace ui {

class OperatorSheet;

class COperativePropPage final : public BasePage {
public:
  /// A page list keeps at most this many rows: past it each new row replaces the last one.
  static constexpr int kMaxRows = 100;

  /// `pagesChanged` runs after the editor deleted a page; may be empty.
  COperativePropPage(QString caption, OperatorSheet& panel, std::function<void()> pagesChanged);

  void FillPageList();
  void AddPageRow(std::uint32_t pageId, int rowNumber, const QString& name, int buttons, int columns, int rows);
  /// The context menu's commands: 32773 "Добавить", 32771 "Удалить", 32772 "Обновить".
  void OnAddPage();
  void OnDeletePage();
  void OnRefreshPages() { FillPageList(); }

  QTreeWidget& List() { return *m_list; }
  QMenu& Menu() { return *m_menu; }

private:
  OperatorSheet& m_panel;
  std::function<void()> m_pagesChanged;
  QTreeWidget* m_list;
  QMenu* m_menu;
};

/// The form of one call button: shown as the editor's second page, without contents of its own.
class COperativePropButton final : public BasePage {
public:
  explicit COperativePropButton(QString caption);
};

class CPropSheet final : public BaseSheet {
public:
  CPropSheet(const QString& caption, QWidget* parent, int firstPage, OperatorSheet& panel, platform::ConfigStore& store,
             BlinkClock& clock, std::function<void()> pagesChanged);

  COperativePropPage& PagesPage() { return *m_pages; }
  COperativePropButton& ButtonPage() { return *m_button; }
  OperatorSheet& Panel() { return m_panel; }
  /// "Закрыть": closes the editor, which a screen without a window manager gives no other way to do.
  QPushButton& CloseKey() { return *m_close; }

protected:
  /// The pages over the whole window but a strip at the bottom for the close key.
  void resizeEvent(QResizeEvent* event) override;

private:
  COperativePropPage* m_pages;
  COperativePropButton* m_button;
  OperatorSheet& m_panel;
  QPushButton* m_close;
};

}  // namespace ui
