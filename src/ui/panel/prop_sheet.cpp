/*
 * Builds a two-tab editor window for one operator panel. The first tab shows a table of the
 * panel's pages, and its context menu sends each command to the panel, which does the actual
 * adding and deleting; the table is then filled again from the panel, so it holds no page data of
 * its own beyond the identifiers in its rows. The second tab only lays out input widgets and
 * connects none of them. Both the window and its page table keep a reference to the panel, so the
 * panel must exist for as long as the editor does.
 */
#include "ui/panel/prop_sheet.h"

#include "ui/panel/nested_loops.h"
#include "ui/panel/operator_page.h"
#include "ui/panel/operator_sheet.h"
#include "ui/panel/tab_bar.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

namespace {

// The values travel as the data of the menu actions. The menu handler treats anything but add and
// delete as a refresh.
enum PageListCommand { kAddPageCommand = 32773, kDeletePageCommand = 32771, kRefreshCommand = 32772 };

struct Column {
  const char* title;
  int width;
  Qt::Alignment alignment;
};

// The order must match the texts built in AddPageRow, which takes each cell's alignment from here
// by index.
constexpr Column kColumns[] = {
    {"Индекс", 60, Qt::AlignCenter},   {"Идф", 50, Qt::AlignCenter},      {"Название", 240, Qt::AlignLeft},
    {"Кнопок", 60, Qt::AlignCenter},   {"Столбцов", 80, Qt::AlignCenter}, {"Строк", 60, Qt::AlignCenter},
};

// Qt makes radio buttons with the same parent exclusive, so giving each group its own box keeps
// the choices independent. No button starts checked.
QGroupBox* RadioGroup(QWidget* parent, const QString& title, std::initializer_list<const char*> labels) {
  auto* group = new QGroupBox(title, parent);
  auto* layout = new QVBoxLayout(group);
  for (const char* label : labels) layout->addWidget(new QRadioButton(QString::fromUtf8(label), group));
  return group;
}

}  // namespace

COperativePropPage::COperativePropPage(QString caption, OperatorSheet& panel, std::function<void()> pagesChanged)
    : BasePage(std::move(caption)),
      m_panel(panel),
      m_pagesChanged(std::move(pagesChanged)),
      m_list(new QTreeWidget(this)),
      m_menu(new QMenu(QStringLiteral("Меню списка страниц"), this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_list);
  m_list->setColumnCount(static_cast<int>(std::size(kColumns)));
  m_list->setRootIsDecorated(false);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  // OnDeletePage acts on one row, so only one can be selected.
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  // Dragging a header changes only the visual order. Cells are still addressed by their logical
  // column, so AddPageRow is not affected.
  m_list->header()->setSectionsMovable(true);
  QStringList titles;
  for (const Column& column : kColumns) titles << QString::fromUtf8(column.title);
  m_list->setHeaderLabels(titles);
  for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i) {
    m_list->setColumnWidth(i, kColumns[i].width);
    m_list->headerItem()->setTextAlignment(i, kColumns[i].alignment);
  }
  m_list->setStyleSheet(QStringLiteral("QTreeView::item { border-right: 1px solid lightgray; border-bottom: 1px solid lightgray; }"));

  const std::pair<int, const char*> commands[] = {
      {kAddPageCommand, "Добавить"}, {kDeletePageCommand, "Удалить"}, {kRefreshCommand, "Обновить"}};
  for (const auto& [command, text] : commands) m_menu->addAction(QString::fromUtf8(text))->setData(command);
  // With this policy Qt emits the signal handled below instead of showing a menu itself.
  m_list->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
    // For a scrolling view Qt reports the point in viewport coordinates, so the viewport, not the
    // list, has to map it to the screen.
    const QAction* chosen =
        RunMenu(*m_menu, m_list->viewport()->mapToGlobal(point), m_panel.Context().nestedLoops);
    // No action was chosen, so there is no data to read.
    if (chosen == nullptr) return;
    switch (chosen->data().toInt()) {
      case kAddPageCommand: OnAddPage(); break;
      case kDeletePageCommand: OnDeletePage(); break;
      default: OnRefreshPages(); break;
    }
  });
  // This already queries the panel, which must therefore be ready to report its pages when the
  // editor is built.
  FillPageList();
}

void COperativePropPage::FillPageList() {
  m_list->clear();
  PageInfo info;
  // The panel has no page count to ask for here: the loop runs until GetPageInfo returns false.
  // Indexes start at 0, the row numbers shown at 1.
  for (int index = 0; m_panel.GetPageInfo(index, info); ++index)
    AddPageRow(info.pageId, index + 1, info.name, info.buttonCount, info.columns, info.rows);
}

void COperativePropPage::AddPageRow(std::uint32_t pageId, int rowNumber, const QString& name, int buttons, int columns,
                                    int rows) {
  int count = m_list->topLevelItemCount();
  if (count > kMaxRows) delete m_list->takeTopLevelItem(--count);
  auto* item = new QTreeWidgetItem;
  const QString texts[] = {QString::number(rowNumber), QString::number(pageId), name,
                           QString::number(buttons),   QString::number(columns), QString::number(rows)};
  for (int i = 0; i < static_cast<int>(std::size(texts)); ++i) {
    item->setText(i, texts[i]);
    item->setTextAlignment(i, kColumns[i].alignment | Qt::AlignVCenter);
  }
  // OnDeletePage takes the page's identifier from this role rather than from the displayed text.
  item->setData(0, Qt::UserRole, pageId);
  m_list->insertTopLevelItem(count, item);
}

void COperativePropPage::OnAddPage() {
  // The page the operator enters is added through the panel's own operation, which runs the dialog.
  if (OperatorPage* page = m_panel.RunAddPageDialog()) m_panel.RecalcLayout(page);
  // The table is refilled even when the dialog gave no page, so it matches the panel either way.
  FillPageList();
}

void COperativePropPage::OnDeletePage() {
  const QTreeWidgetItem* row = m_list->currentItem();
  // In Qt the current item can be one that is not selected, so both are tested before a page is
  // deleted.
  if (row == nullptr || !row->isSelected()) return;
  // The panel asks the operator first and deletes the page with its buttons and its stored settings.
  if (!m_panel.DeletePage(row->data(0, Qt::UserRole).toUInt())) return;
  if (m_pagesChanged) m_pagesChanged();
  // Clearing the table destroys the item `row` points to, so this comes last.
  FillPageList();
}

// No pointers to the input widgets are kept, since their Qt parents own them and nothing reads
// them back.
COperativePropButton::COperativePropButton(QString caption) : BasePage(std::move(caption)) {
  auto* box = new QGroupBox(QStringLiteral("Кнопка "), this);
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(box);
  auto* layout = new QVBoxLayout(box);
  auto* buttons = new QTreeWidget(box);
  buttons->setHeaderLabels({QStringLiteral("Кнопки")});
  layout->addWidget(buttons);
  auto* fields = new QFormLayout;
  fields->addRow(QStringLiteral("Надпись"), new QLineEdit(box));
  fields->addRow(QStringLiteral("ИДФ"), new QLineEdit(box));
  fields->addRow(QStringLiteral("Стр"), new QSpinBox(box));
  layout->addLayout(fields);
  auto* groups = new QHBoxLayout;
  groups->addWidget(RadioGroup(box, QStringLiteral("Тип"), {"обычная", "удерживаемая", "выключенная"}));
  groups->addWidget(RadioGroup(box, QStringLiteral("Мигание"), {"Нет", "1 Гц", "2 Гц", "4 Гц"}));
  auto* party = new QGroupBox(QStringLiteral("Вызываемый абонент"), box);
  auto* partyForm = new QFormLayout(party);
  for (const char* label : {"Псевдоним", "Адрес", "GateWay"}) partyForm->addRow(QString::fromUtf8(label), new QLineEdit(party));
  groups->addWidget(party);
  layout->addLayout(groups);
  auto* keys = new QHBoxLayout;
  for (const char* label : {"Найти", "Добавить", "Удалить"}) keys->addWidget(new QPushButton(QString::fromUtf8(label), box));
  layout->addLayout(keys);
}

// The page table is given the `panel` parameter because m_pages is declared before m_panel, which
// is not yet bound at that point.
CPropSheet::CPropSheet(const QString& caption, QWidget* parent, int firstPage, OperatorSheet& panel,
                       platform::ConfigStore& store, BlinkClock& clock, std::function<void()> pagesChanged)
    : BaseSheet(caption, store, clock, parent),
      m_pages(new COperativePropPage(QStringLiteral("Страницы"), panel, std::move(pagesChanged))),
      m_button(new COperativePropButton(QStringLiteral("Кнопки"))),
      m_panel(panel),
      m_close(new QPushButton(QStringLiteral("Закрыть"), this)) {
  connect(m_close, &QPushButton::clicked, this, &QWidget::close);
  // Qt::Window makes this a separate top-level window although it has a parent.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle(caption);
  // The order of these calls sets the tab indexes: `firstPage` 0 opens the page table and 1 the
  // button form. SelectTab ignores an index outside that range.
  addPage(m_pages);
  addPage(m_button);
  resize(600, 420);
  tabBar().SelectTab(firstPage);
}

void CPropSheet::resizeEvent(QResizeEvent*) {
  constexpr int kKeyStrip = 40;
  // At 600 by 420 the tabs get 600 by 380, and a 92 pixel wide key sits at x 500, y 386. The lower
  // bound of 0 matters for windows less than 40 pixels high.
  setTabArea(QRect(0, 0, width(), std::max(0, height() - kKeyStrip)));
  const QSize key(std::max(92, m_close->sizeHint().width()), 28);
  m_close->setGeometry(width() - key.width() - 8, height() - kKeyStrip + (kKeyStrip - key.height()) / 2, key.width(),
                       key.height());
}

}  // namespace ui
