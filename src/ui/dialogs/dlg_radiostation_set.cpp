/*
 * Shows the pairing of main and reserve stations as a sorted two-column list and changes it on
 * double-clicks. Fill rebuilds the rows from the settings, and each row carries its station id, so
 * a handler can get from a row to its station through StationOfRow. OnDblclkRow either unpairs at
 * once or runs a menu of candidates, whose answer goes to OnCommand together with the row and the
 * ids remembered in m_nMenuRow and m_CandidateIds. Both paths end in Fill, so the list shows what
 * the settings now hold.
 */
#include "ui/dialogs/dlg_radiostation_set.h"

#include "foundation/station_list.h"
#include "ui/dialogs/owner_drawn_controls.h"
#include "ui/dialogs/station_pairing.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr int kReserveColumn = 1;
/// Rows keep their station id here; ids of any length fit.
constexpr int kStationRole = Qt::UserRole;

}  // namespace

CDlgRadiostationSet::CDlgRadiostationSet(QWidget* mainWindow, DialogServices services)
    : CDlgBase(mainWindow, std::move(services), kIDD,
               QStringLiteral("Назначение основных и резервный радиостанций")),
      m_List(new CMyListCtrl(this)),
      m_runMenu([](QMenu& menu, const QPoint& at) { return menu.exec(at); }) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_List, 1);
  auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
  close->setMinimumHeight(40);
  close->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(close, 0, Qt::AlignRight);
  connect(close, &QPushButton::clicked, this, [this] { OnCancel(); });
  m_List->setSelectionMode(QAbstractItemView::SingleSelection);
  m_List->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_List->setWordWrap(false);
  // The signal names the item, while the handler works with row numbers, so the item is turned
  // into its present position.
  connect(m_List, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int column) {
    OnDblclkRow(m_List->indexOfTopLevelItem(item), column, QCursor::pos());
  });
  resize(420, 300);
}

void CDlgRadiostationSet::InitControls() {
  // The two columns share the list's width evenly, whatever size it takes, with rows or without.
  m_List->InsertColumn(0, QStringLiteral("Основные"), Qt::AlignCenter, 0);
  m_List->InsertColumn(kReserveColumn, QStringLiteral("Резервные"), Qt::AlignCenter, 0);
  m_List->header()->setSectionResizeMode(QHeaderView::Stretch);
  m_List->setHeaderHidden(false);
  m_List->header()->setSectionsClickable(false);
  // Sorting is fixed to the first column: the header takes no clicks and shows no indicator. A
  // row's position therefore follows its description, not the order in which Fill added it.
  m_List->setSortingEnabled(true);
  m_List->sortByColumn(0, Qt::AscendingOrder);
  m_List->header()->setSortIndicatorShown(false);
  SetKeepVisible(true);
}

void CDlgRadiostationSet::Fill() {
  m_List->DeleteAllRows();
  for (const MainStationRow& row : MainStationRows()) AddRow(row.station, row.description, row.reserveDescription);
}

void CDlgRadiostationSet::AddRow(const std::string& station, const std::string& description,
                                 const std::string& reserve) {
  auto* item = new QTreeWidgetItem(m_List);
  item->setText(0, QString::fromStdString(description));
  // The id travels with the item, because sorting may move the row away from the place where it
  // was added.
  item->setData(0, kStationRole, QString::fromStdString(station));
  if (!reserve.empty()) item->setText(kReserveColumn, QString::fromStdString(reserve));
}

// A row outside the list has no item and gives an empty id, which the callers take as "nothing to
// do".
std::string CDlgRadiostationSet::StationOfRow(int row) const {
  const QTreeWidgetItem* item = m_List->topLevelItem(row);
  return item != nullptr ? item->data(0, kStationRole).toString().toStdString() : std::string();
}

void CDlgRadiostationSet::OnDblclkRow(int row, int column, const QPoint& at) {
  PlayClickSound();
  RestartVisibleTimer();
  const std::string station = StationOfRow(row);
  if (station.empty()) return;
  if (column == kReserveColumn) {
    UnpairStation(station);
    Fill();
    return;
  }
  m_CandidateIds = PairCandidates(station);
  // OnCommand finds the main station through this row, so it must be set before the menu runs.
  m_nMenuRow = row;
  QMenu menu(this);
  // Each action carries its candidate's number from 1: three candidates carry 1, 2 and 3. That
  // leaves 0, which toInt gives for an action without data, to mean no candidate.
  for (std::size_t k = 0; k < m_CandidateIds.size(); ++k)
    menu.addAction(QString::fromStdString(foundation::Radiostation_GetDescription(m_CandidateIds[k])))
        ->setData(static_cast<int>(k + 1));
  m_List->SelectRow(row);
  m_List->setFocus();
  if (const QAction* chosen = m_runMenu(menu, at)) OnCommand(chosen->data().toInt());
}

bool CDlgRadiostationSet::OnCommand(int k) {
  if (k < 1 || static_cast<std::size_t>(k) > m_CandidateIds.size()) return false;
  PlayClickSound();
  RestartVisibleTimer();
  const std::string main = StationOfRow(m_nMenuRow);
  if (main.empty()) return false;
  // Back from the number in the menu to the index in the vector: 2 picks m_CandidateIds[1].
  PairStations(main, m_CandidateIds[static_cast<std::size_t>(k - 1)]);
  Fill();
  return true;
}

}  // namespace ui
