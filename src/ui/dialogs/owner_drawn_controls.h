// ui/dialogs/owner_drawn_controls.h - The lists and drop-down lists of the operator dialogs: large rows
// drawn by the terminal itself, scroll arrows that move the selection a row at a time, and the helpers
// that fill and read them.
#pragma once

#include <QComboBox>
#include <QListWidget>
#include <QTreeWidget>

#include <functional>
#include <string>
#include <vector>

namespace ui {

/// A drop-down list of 50-pixel rows, their texts centred; drawing its rows keeps its dialog open.
class CMyComboBox : public QComboBox {
public:
  explicit CMyComboBox(QWidget* parent = nullptr);
};

/// A drop-down list that shows each item's data (Qt::UserRole) centred, in rows twice the text height.
class CMyComboBoxEx : public QComboBox {
public:
  explicit CMyComboBoxEx(QWidget* parent = nullptr);
};

/// A list of rows twice the text height, left-aligned, the focused row framed in red.
class CMyListBox : public QListWidget {
public:
  explicit CMyListBox(QWidget* parent = nullptr);
};

/// A report list of 50-pixel rows without a header: the first column bold on one line, the others
/// wrapped in their cells. The arrows of its scroll bar move the selection; every scroll is reported.
class CMyListCtrl : public QTreeWidget {
public:
  /// Scroll codes as reported: 0 line up, 1 line down, 2 page up, 3 page down, 5 thumb track, 6 top,
  /// 7 bottom.
  using ScrollListener = std::function<void(int code)>;

  explicit CMyListCtrl(QWidget* parent = nullptr);

  void InsertColumn(int column, const QString& title, Qt::Alignment alignment, int width);
  void SetColumnWidth(int column, int width) { setColumnWidth(column, width); }
  /// Gives the last of two columns `width` and the first the rest of the list's width, now and whenever
  /// the list changes its size. The width grows to what the font needs for `sample` in the cell.
  void KeepLastColumnWidth(int width, const QString& sample);
  /// Appends a row of texts, one per column.
  void AppendRow(const QStringList& texts);
  void DeleteRow(int row);
  void DeleteAllRows() { clear(); }
  int RowCount() const { return topLevelItemCount(); }
  QString ItemText(int row, int column) const;
  /// The selected row; -1 when none.
  int SelectedRow() const;
  void SelectRow(int row);
  /// One row up or down from the selected row; nothing without a selection or at the end.
  void SelectPrevItem();
  void SelectNextItem();
  /// Never shows the scroll bars of `kind`: 0 horizontal, 1 vertical, 3 both.
  void HideScrollBars(int kind);
  void SetScrollListener(ScrollListener listener) { m_onScroll = std::move(listener); }
  /// The line the list shows while it has no rows; none when empty.
  void SetEmptyText(const QString& text) { m_emptyText = text; }
  const QString& EmptyText() const { return m_emptyText; }

  static constexpr int kRowHeight = 50;

protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  void onScrollAction(int action);
  void fitColumns();

  ScrollListener m_onScroll;
  QString m_emptyText;
  int m_lastColumnWidth = 0;  // 0: the columns keep the widths they were given
};

/// The text of the box's edit field; empty for a box without one.
std::string ComboBox_GetEditText(const QComboBox& box);
/// Refills the box with `items` and selects `current` (see the Qt-free fill it runs).
void ComboBox_FillAndSelect(QComboBox& box, const std::vector<std::string>& items, const std::string& current);
/// Empties the list and adds the texts that are not empty, in order.
void ListBox_FillFromArray(QListWidget& box, const std::vector<std::string>& texts);

}  // namespace ui
