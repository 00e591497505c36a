/*
 * Draws the rows of the combo boxes, the list box and the report list through item delegates, and
 * adds helpers that fill, select and scroll them. Each control's constructor installs a delegate
 * whose parent is the control, so the two end together. In the report list the selection is the
 * shared state: the step methods and the scroll bar's arrows both move it through SelectedRow and
 * SelectRow. Combo boxes are filled through a small adapter that offers them as an interface of
 * plain strings.
 */
#include "ui/dialogs/owner_drawn_controls.h"

#include "ui/dialogs/combo_fill.h"
#include "ui/dialogs/dlg_base.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>

namespace ui {

namespace {

/// Fills a row's rectangle as selected or not and sets the pen for its text.
void paintRowBackground(QPainter& painter, const QStyleOptionViewItem& option, const QRect& rect) {
  const bool selected = (option.state & QStyle::State_Selected) != 0;
  // The Active colours are named outright, so a selected row looks the same when its window is not
  // the active one.
  painter.fillRect(rect, option.palette.brush(QPalette::Active, selected ? QPalette::Highlight : QPalette::Base));
  painter.setPen(option.palette.color(QPalette::Active, selected ? QPalette::HighlightedText : QPalette::Text));
}

/// The combo box's rows: centred texts, 50 pixels high; drawing them keeps the dialog open.
class ComboRowDelegate final : public QStyledItemDelegate {
public:
  // The role names the item data that is drawn: the display text for CMyComboBox, Qt::UserRole for
  // CMyComboBoxEx.
  ComboRowDelegate(QComboBox& box, int role, bool fixedHeight)
      : QStyledItemDelegate(&box), m_box(box), m_role(role), m_fixedHeight(fixedHeight) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The window is asked of the box, not of the popup list that is being painted. Where the box
    // stands in some other window the cast gives null and no timer is touched.
    if (auto* dialog = dynamic_cast<CDlgBase*>(m_box.window())) dialog->RestartVisibleTimer();
    // The view paints its rows with one painter, so the pen and font set here must not reach the
    // next row.
    painter->save();
    paintRowBackground(*painter, option, option.rect);
    painter->setFont(option.font);
    painter->drawText(option.rect, Qt::AlignCenter | Qt::TextSingleLine, index.data(m_role).toString().left(255));
    painter->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(m_fixedHeight ? CMyListCtrl::kRowHeight : 2 * option.fontMetrics.height());
    return size;
  }

private:
  QComboBox& m_box;
  int m_role;
  bool m_fixedHeight;
};

/// The list box's rows: left-aligned, twice the text height, the focused row framed in red.
class ListRowDelegate final : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->save();
    paintRowBackground(*painter, option, option.rect);
    if ((option.state & QStyle::State_HasFocus) != 0) {
      // The inner save keeps the red pen from colouring the text drawn below.
      painter->save();
      painter->setPen(QColor(255, 0, 0));
      // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so the
      // rectangle is shrunk to keep the frame inside the row.
      painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
      painter->restore();
    }
    painter->setFont(option.font);
    painter->drawText(option.rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, index.data().toString());
    painter->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(2 * option.fontMetrics.height());
    return size;
  }
};

/// The report list's cells: column 0 bold on one line, the others wrapped with margins.
class ReportCellDelegate final : public QStyledItemDelegate {
public:
  explicit ReportCellDelegate(CMyListCtrl& list) : QStyledItemDelegate(&list), m_list(list) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->save();
    paintRowBackground(*painter, option, option.rect);
    const int margin = 2 * option.fontMetrics.horizontalAdvance(QLatin1Char(' '));
    const QString text = index.data().toString();
    if (index.column() == 0) {
      QRect label = option.rect;
      const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
      if (!icon.isNull()) {
        // Centres the 16-pixel icon in the row's height: a row 50 high leaves (50 - 16) / 2 = 17
        // above it.
        const QRect place(label.left(), label.top() + (label.height() - 16) / 2, 16, 16);
        icon.paint(painter, place, Qt::AlignCenter,
                   (option.state & QStyle::State_Selected) != 0 ? QIcon::Selected : QIcon::Normal);
        // QRect::right() is the last pixel inside the rectangle, so the text area starts one
        // further on.
        label.setLeft(place.right() + 1);
      }
      QFont bold = option.font;
      bold.setBold(true);
      painter->setFont(bold);
      // The margins come off before the text is shortened, so that the ellipsis is worked out for
      // the width really left.
      label.adjust(margin / 2, 0, -margin, 0);
      // A name wider than its column ends in an ellipsis rather than being cut.
      const QString shown = QFontMetrics(bold).elidedText(text, Qt::ElideRight, label.width());
      painter->drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    } else if (!text.isEmpty()) {
      const QRect cell = option.rect.adjusted(margin, 10, -margin, -10);
      // The header is hidden but still holds each column's alignment from InsertColumn. Its
      // vertical part is masked off, as cells are centred vertically.
      const Qt::Alignment alignment =
          Qt::Alignment::fromInt(m_list.headerItem()->textAlignment(index.column())) & Qt::AlignHorizontal_Mask;
      painter->setFont(option.font);
      // Wrapped text may need more height than the row has; the clip keeps it off the neighbouring
      // rows until the final restore.
      painter->setClipRect(option.rect);
      painter->drawText(cell, static_cast<int>(alignment | Qt::AlignVCenter) | Qt::TextWordWrap, text);
    }
    // Column 0 alone draws the focus frame, and only while the list itself has the keyboard focus.
    if (index.column() == 0 && (option.state & QStyle::State_HasFocus) != 0 && m_list.hasFocus()) {
      QStyleOptionFocusRect focus;
      focus.rect = option.rect;
      focus.state = option.state;
      m_list.style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, &m_list);
    }
    painter->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(CMyListCtrl::kRowHeight);
    return size;
  }

private:
  CMyListCtrl& m_list;
};

/// The fill's view of a Qt combo box.
class QtComboAccess final : public ComboBoxAccess {
public:
  explicit QtComboAccess(QComboBox& box) : m_box(box) {}
  void ResetContent() override { m_box.clear(); }
  void AddString(const std::string& text) override { m_box.addItem(QString::fromStdString(text)); }
  int Count() const override { return m_box.count(); }
  // Looks for the next item that begins with the prefix, ignoring case, starting behind `after`
  // and wrapping round. With three items, -1 tries 0, 1, 2 and 1 tries 2, 0, 1. An empty box never
  // enters the loop, so there is no division by zero.
  int SelectString(int after, const std::string& prefix) override {
    const QString wanted = QString::fromStdString(prefix);
    const int count = m_box.count();
    for (int step = 1; step <= count; ++step) {
      const int index = (after + step) % count;
      if (m_box.itemText(index).startsWith(wanted, Qt::CaseInsensitive)) {
        m_box.setCurrentIndex(index);
        return index;
      }
    }
    return -1;
  }
  std::string EditText() const override { return ComboBox_GetEditText(m_box); }
  void ClearEditText() override {
    // A box that is not editable has no line edit, and then there is nothing to clear.
    if (QLineEdit* edit = m_box.lineEdit()) edit->clear();
  }

private:
  QComboBox& m_box;
};

}  // namespace

CMyComboBox::CMyComboBox(QWidget* parent) : QComboBox(parent) {
  setItemDelegate(new ComboRowDelegate(*this, Qt::DisplayRole, true));
}

CMyComboBoxEx::CMyComboBoxEx(QWidget* parent) : QComboBox(parent) {
  setItemDelegate(new ComboRowDelegate(*this, Qt::UserRole, false));
}

CMyListBox::CMyListBox(QWidget* parent) : QListWidget(parent) { setItemDelegate(new ListRowDelegate(this)); }

CMyListCtrl::CMyListCtrl(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setRootIsDecorated(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setColumnCount(0);
  // Lets the view measure one row for all, which holds because the delegate gives every cell the
  // same height.
  setUniformRowHeights(true);
  setWordWrap(true);
  setItemDelegate(new ReportCellDelegate(*this));
  // The signal comes from actions on the bar, not from setValue, so the scrolling done by
  // SelectRow does not lead back here.
  connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this](int action) { onScrollAction(action); });
}

void CMyListCtrl::InsertColumn(int column, const QString& title, Qt::Alignment alignment, int width) {
  // The count only grows, so inserting a lower column later does not remove the ones behind it.
  if (columnCount() <= column) setColumnCount(column + 1);
  headerItem()->setText(column, title);
  headerItem()->setTextAlignment(column, alignment);
  setColumnWidth(column, width);
}

void CMyListCtrl::KeepLastColumnWidth(int width, const QString& sample) {
  const QFontMetrics metrics(font());
  const int margin = 2 * metrics.horizontalAdvance(QLatin1Char(' '));
  // Leaves room for the sample with a margin on both sides, the margin being two blanks as in the
  // cell delegate. With a blank of 4 and a sample of 90 that is 90 + 16 + 2 = 108, and a larger
  // `width` wins.
  m_lastColumnWidth = std::max(width, metrics.horizontalAdvance(sample) + 2 * margin + 2);
  fitColumns();
}

void CMyListCtrl::fitColumns() {
  // A width of 0 means that KeepLastColumnWidth was not called, and the widths from InsertColumn
  // stay.
  if (m_lastColumnWidth == 0 || columnCount() < 2) return;
  // Column 0 takes what column 1 leaves: a viewport of 300 with 108 kept gives 192. The floor of 0
  // is for a viewport narrower than the kept width.
  setColumnWidth(0, std::max(0, viewport()->width() - m_lastColumnWidth));
  setColumnWidth(1, m_lastColumnWidth);
}

void CMyListCtrl::paintEvent(QPaintEvent* event) {
  QTreeWidget::paintEvent(event);
  if (topLevelItemCount() > 0 || m_emptyText.isEmpty()) return;
  // A scroll area paints on its viewport, so the painter must be opened there and not on the list
  // itself.
  QPainter painter(viewport());
  painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
  painter.drawText(viewport()->rect().adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap, m_emptyText);
}

void CMyListCtrl::resizeEvent(QResizeEvent* event) {
  QTreeWidget::resizeEvent(event);
  fitColumns();
}

void CMyListCtrl::AppendRow(const QStringList& texts) {
  // Constructing the item with the tree as parent appends it and gives the tree its ownership.
  auto* item = new QTreeWidgetItem(this);
  for (int column = 0; column < texts.size(); ++column) item->setText(column, texts[column]);
}

// Taking the item out hands its ownership to this method, so it must be deleted. A row that does
// not exist gives null, and deleting null does nothing.
void CMyListCtrl::DeleteRow(int row) { delete takeTopLevelItem(row); }

QString CMyListCtrl::ItemText(int row, int column) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  return item != nullptr ? item->text(column) : QString();
}

int CMyListCtrl::SelectedRow() const {
  const QList<QTreeWidgetItem*> selected = selectedItems();
  return selected.isEmpty() ? -1 : indexOfTopLevelItem(selected.front());
}

void CMyListCtrl::SelectRow(int row) {
  QTreeWidgetItem* item = topLevelItem(row);
  if (item == nullptr) return;
  setCurrentItem(item);
  item->setSelected(true);
  scrollToItem(item);
}

void CMyListCtrl::SelectPrevItem() {
  const int row = SelectedRow();
  // Row 0 and -1, no selection, both fail the test, so the step neither wraps round nor picks a
  // first row.
  if (row > 0) SelectRow(row - 1);
}

void CMyListCtrl::SelectNextItem() {
  const int row = SelectedRow();
  if (row >= 0 && row + 1 < RowCount()) SelectRow(row + 1);
}

// 0 hides the horizontal bar, 1 the vertical one, 3 both; other values change nothing, and no
// value brings a bar back.
void CMyListCtrl::HideScrollBars(int kind) {
  if (kind == 0 || kind == 3) setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  if (kind == 1 || kind == 3) setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void CMyListCtrl::onScrollAction(int action) {
  QScrollBar* bar = verticalScrollBar();
  // Stays 5 for actions without a case below, such as dragging the slider.
  int code = 5;
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: code = 0; break;
    case QAbstractSlider::SliderSingleStepAdd: code = 1; break;
    case QAbstractSlider::SliderPageStepSub: code = 2; break;
    case QAbstractSlider::SliderPageStepAdd: code = 3; break;
    case QAbstractSlider::SliderToMinimum: code = 6; break;
    case QAbstractSlider::SliderToMaximum: code = 7; break;
    default: break;
  }
  if (m_onScroll) m_onScroll(code);
  // Qt sends the action after moving the slider position but before the value follows, so setting
  // the position back to the value cancels the scroll.
  if (code == 0 || code == 1) {
    // The arrows move the selection instead of the view.
    bar->setSliderPosition(bar->value());
    if (code == 0)
      SelectPrevItem();
    else
      SelectNextItem();
  }
}

std::string ComboBox_GetEditText(const QComboBox& box) {
  const QLineEdit* edit = box.lineEdit();
  if (edit == nullptr) return {};
  // Takes the first line alone and cuts it to 2048 QString characters before the conversion, so
  // the UTF-8 result can be longer in bytes.
  return edit->text().section(QLatin1Char('\n'), 0, 0).left(2048).toStdString();
}

void ComboBox_FillAndSelect(QComboBox& box, const std::vector<std::string>& items, const std::string& current) {
  QtComboAccess access(box);
  // The adapter as first argument picks the overload for ComboBoxAccess, so this is no call to
  // itself.
  ComboBox_FillAndSelect(access, items, current);
}

void ListBox_FillFromArray(QListWidget& box, const std::vector<std::string>& texts) {
  box.clear();
  // Empty texts get no row, so rows and indexes can differ: "a", "", "b" puts "b" in row 1.
  for (const std::string& text : texts)
    if (!text.empty()) box.addItem(QString::fromStdString(text));
}

}  // namespace ui
