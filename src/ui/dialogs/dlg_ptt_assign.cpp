/*
 * Assigns radio stations and the ground channel to the key of a push-to-talk device. RefreshLists
 * ties the parts together: it takes the selected device row as the current device, m_strDevice,
 * and rebuilds both lists from the host and the link settings. The add and remove handlers act on
 * m_strDevice, not on the row selected at that moment, and each change is followed by SaveToDisk
 * and another RefreshLists. The station rows are thus never edited in place but always filled
 * again from the settings.
 */
#include "ui/dialogs/dlg_ptt_assign.h"

#include "engine/link_settings.h"
#include "foundation/radiostation_accessors.h"
#include "foundation/station_list.h"
#include "ui/dialogs/owner_drawn_controls.h"

#include <QCursor>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

namespace {

// Stored in the same list as the station ids; addStationRow tells it apart and gives it a fixed
// text instead of looking up a description.
constexpr const char* kGroundChannel = "GGS";
// The id travels with the row under this role, so a removal does not depend on the text shown,
// which may be the same for two stations.
constexpr int kStationIdRole = Qt::UserRole;

/// A list in a titled group box.
QGroupBox* framed(const QString& title, CMyListCtrl* list, QWidget* parent) {
  auto* box = new QGroupBox(title, parent);
  auto* layout = new QVBoxLayout(box);
  layout->addWidget(list);
  return box;
}

// Actions are numbered from 1 because 0 means that the menu was closed without a choice. exec
// waits for the operator and returns null in that case.
int chooseFromMenu(const QStringList& names) {
  QMenu menu;
  for (int i = 0; i < names.size(); ++i) menu.addAction(names[i])->setData(i + 1);
  const QAction* chosen = menu.exec(QCursor::pos());
  return chosen != nullptr ? chosen->data().toInt() : 0;
}

}  // namespace

CDlgPttAssign::CDlgPttAssign(QWidget* mainWindow, DialogServices services, SoundDialogHost& host)
    : CDlgBase(mainWindow, std::move(services), kIDD, QStringLiteral("Назначение тангент разг. приборов")),
      m_host(host),
      m_StationList(new CMyListCtrl(this)),
      m_DeviceList(new CMyListCtrl(this)),
      m_pPopup(new QMenu(QStringLiteral("Меню настройки PTT"), this)),
      m_chooseStation(chooseFromMenu) {
  auto* layout = new QVBoxLayout(this);
  auto* lists = new QHBoxLayout;
  layout->addLayout(lists, 1);
  lists->addWidget(framed(QStringLiteral("Тангента разг. прибора"), m_DeviceList, this));
  lists->addWidget(framed(QStringLiteral("Управление"), m_StationList, this));
  auto* exit = new QPushButton(QStringLiteral("Выход"), this);
  exit->setMinimumHeight(40);
  exit->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(exit);
  connect(exit, &QPushButton::clicked, this, [this] { OnOK(); });

  connect(m_pPopup->addAction(QStringLiteral("Добавить р/с")), &QAction::triggered, this, [this] { OnAddStation(); });
  connect(m_pPopup->addAction(QStringLiteral("Добавить ГГС")), &QAction::triggered, this, [this] { OnAddGgs(); });
  connect(m_pPopup->addAction(QStringLiteral("Удалить")), &QAction::triggered, this, [this] { OnRemoveStation(); });
  connect(m_pPopup->addAction(QStringLiteral("Удалить все")), &QAction::triggered, this,
          [this] { OnRemoveAllStations(); });
  connect(m_DeviceList, &QTreeWidget::itemClicked, this, [this] { OnClickDeviceList(); });
  m_StationList->setContextMenuPolicy(Qt::CustomContextMenu);
  // A scrolling view reports the point in its viewport's coordinates, so the viewport does the
  // mapping to the screen.
  connect(m_StationList, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { onStationListMenu(m_StationList->viewport()->mapToGlobal(at)); });
  resize(500, 300);
}

void CDlgPttAssign::InitControls() {
  // One width serves both lists: 300 pixels give columns of 200 and 84, the 16 being held back
  // from the second column.
  const int width = m_DeviceList->viewport()->width();
  for (CMyListCtrl* list : {m_DeviceList, m_StationList}) {
    list->setEnabled(true);
    list->InsertColumn(0, QStringLiteral("Имя"), Qt::AlignCenter, width * 2 / 3);
    list->InsertColumn(1, QStringLiteral("Номер"), Qt::AlignCenter, width / 3 - 16);
    list->setFont(m_SmallFont);
    list->HideScrollBars(0);
  }
  RefreshLists();
}

void CDlgPttAssign::RefreshLists() {
  const int selected = m_DeviceList->SelectedRow();
  if (selected >= 0) {
    // The name must be read before fillDeviceList deletes the rows.
    const std::string device = m_DeviceList->ItemText(selected, 0).toStdString();
    if (device.empty()) return;
    m_strDevice = device;
    fillDeviceList(m_host.GetPttDeviceNames());
    fillStationList(engine::CLinkSettings::GetSpeechDevicePttStations(m_strDevice));
    // The chosen device keeps its row's selection while it stays attached.
    for (int row = 0; row < m_DeviceList->RowCount(); ++row)
      if (m_DeviceList->ItemText(row, 0).toStdString() == m_strDevice) m_DeviceList->SelectRow(row);
  } else {
    fillDeviceList(m_host.GetPttDeviceNames());
    m_StationList->DeleteAllRows();
    // This row becomes the current device at the next call, since m_strDevice is set in the branch
    // above and not here.
    if (m_DeviceList->RowCount() > 0) m_DeviceList->SelectRow(0);
  }
  const bool deviceTaken = !m_strDevice.empty();
  for (QAction* action : m_pPopup->actions()) action->setEnabled(deviceTaken);
}

void CDlgPttAssign::fillDeviceList(const std::vector<std::string>& names) {
  m_DeviceList->DeleteAllRows();
  for (const std::string& name : names)
    if (!name.empty()) m_DeviceList->AppendRow({QString::fromStdString(name)});
  // Column 0 takes the whole viewport, which moves the second column out of the visible part.
  m_DeviceList->SetColumnWidth(0, m_DeviceList->viewport()->width());
}

void CDlgPttAssign::fillStationList(const std::vector<std::string>& stations) {
  m_StationList->DeleteAllRows();
  for (const std::string& station : stations) addStationRow(station);
}

void CDlgPttAssign::addStationRow(const std::string& station) {
  if (station.empty()) return;
  std::string text = "Тангента наземной связи";
  if (station != kGroundChannel) {
    text = foundation::Radiostation_GetDescription(station);
    if (text.empty()) text = "Описание отсутсвует";
  }
  m_StationList->AppendRow({QString::fromStdString(text)});
  // The id is put on the last row, which relies on AppendRow adding at the end; the two steps must
  // stay together.
  m_StationList->topLevelItem(m_StationList->RowCount() - 1)->setData(0, kStationIdRole, QString::fromStdString(station));
  m_StationList->SetColumnWidth(0, m_StationList->viewport()->width());
}

// A row outside the list has no item and yields an empty id.
std::string CDlgPttAssign::StationIdAt(int row) const {
  const QTreeWidgetItem* item = m_StationList->topLevelItem(row);
  return item != nullptr ? item->data(0, kStationIdRole).toString().toStdString() : std::string();
}

void CDlgPttAssign::onStationListMenu(const QPoint& at) {
  PlayClickSound();
  RestartVisibleTimer();
  m_pPopup->popup(at);
}

void CDlgPttAssign::OnClickDeviceList() { RefreshLists(); }

void CDlgPttAssign::OnAddStation() {
  if (m_strDevice.empty()) return;
  const std::vector<std::string> assigned = engine::CLinkSettings::GetSpeechDevicePttStations(m_strDevice);
  // ids and names grow in step, so a menu position leads back to an id. With A, B and C configured
  // and B assigned, ids holds A and C, and choice 2 adds ids[1], which is C.
  std::vector<std::string> ids;
  QStringList names;
  const std::vector<std::string> allowed = foundation::Radiostation_GetAllowed();
  for (const std::string& station : allowed) {
    if (std::find(assigned.begin(), assigned.end(), station) != assigned.end()) continue;
    ids.push_back(station);
    names.push_back(QString::fromStdString(foundation::Radiostation_GetDescription(station)));
  }
  // With every station on the key a menu would open empty, invisible, and take the next click: the
  // operator is told why nothing is offered instead.
  if (names.isEmpty()) {
    ShowMessage(allowed.empty() ? QStringLiteral("Радиостанции не настроены: добавить нечего.")
                                : QStringLiteral("Все радиостанции уже назначены тангенте этого прибора."));
    return;
  }
  const int chosen = m_chooseStation(names);
  // The range test covers both the 0 of a dismissed menu and a position beyond the list from a
  // chooser set through SetStationChooser.
  if (chosen >= 1 && chosen <= static_cast<int>(ids.size()))
    engine::CLinkSettings::AddSpeechDevicePttStation(m_strDevice, ids[static_cast<std::size_t>(chosen - 1)]);
  SaveToDisk();
  RefreshLists();
}

void CDlgPttAssign::OnAddGgs() {
  if (m_strDevice.empty()) return;
  engine::CLinkSettings::AddSpeechDevicePttStation(m_strDevice, kGroundChannel);
  SaveToDisk();
  RefreshLists();
}

void CDlgPttAssign::OnRemoveStation() {
  const int row = m_StationList->SelectedRow();
  if (m_strDevice.empty() || row < 0) return;
  engine::CLinkSettings::RemoveSpeechDevicePttStation(m_strDevice, StationIdAt(row));
  SaveToDisk();
  RefreshLists();
}

void CDlgPttAssign::OnRemoveAllStations() {
  if (m_strDevice.empty() || m_StationList->RowCount() == 0) return;
  // The removals change the settings and not the rows, so the row numbers stay valid through the
  // loop; RefreshLists empties the list afterwards.
  for (int row = 0; row < m_StationList->RowCount(); ++row)
    engine::CLinkSettings::RemoveSpeechDevicePttStation(m_strDevice, StationIdAt(row));
  SaveToDisk();
  RefreshLists();
}

}  // namespace ui
