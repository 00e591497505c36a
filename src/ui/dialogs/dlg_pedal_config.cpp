/*
 * Edits the set of stations tied to the foot pedal through two sorted lists of descriptions. A row
 * holds nothing but its description, so adding and removing search the configured stations for the
 * one with that text. The engine's set is changed first; the pedal list follows when that
 * succeeds, and SaveToDisk comes last. Refresh rebuilds both lists from the configuration and the
 * engine's set.
 */
#include "ui/dialogs/dlg_pedal_config.h"

#include "engine/link_settings.h"
#include "foundation/radiostation_accessors.h"
#include "foundation/station_list.h"
#include "ui/dialogs/owner_drawn_controls.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace ui {

namespace {

const QString kEmptyId = QStringLiteral("Идентификатор радиостанции не должен быть пустой!");

std::vector<std::string> descriptionsOf(const std::vector<std::string>& stations) {
  std::vector<std::string> texts;
  texts.reserve(stations.size());
  for (const std::string& station : stations) texts.push_back(foundation::Radiostation_GetDescription(station));
  return texts;
}

/// The first configured station with exactly this description; empty when none has it.
std::string stationWithDescription(const std::string& description) {
  for (const std::string& station : foundation::Radiostation_GetAllowed())
    if (foundation::Radiostation_GetDescription(station) == description) return station;
  return {};
}

}  // namespace

CDlgPedalConfig::CDlgPedalConfig(QWidget* mainWindow, DialogServices services)
    : CDlgBase(mainWindow, std::move(services), kIDD, QStringLiteral("Ножная тангента")),
      m_AllStationsList(new CMyListBox(this)),
      m_PedalStationsList(new CMyListBox(this)) {
  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Радиостанции"), this), 0, 0);
  layout->addWidget(new QLabel(QStringLiteral("Используемые радиостанции"), this), 0, 2);
  layout->addWidget(m_AllStationsList, 1, 0, 4, 1);
  layout->addWidget(m_PedalStationsList, 1, 2, 4, 1);
  int row = 1;
  // The three buttons take rows 1 to 3 of the middle column, which leaves row at 4 for the exit
  // button; the lists span the same four rows.
  for (const auto& [text, handler] : {std::pair<QString, void (CDlgPedalConfig::*)()>{QStringLiteral("Добавить"), &CDlgPedalConfig::OnAdd},
                                      {QStringLiteral("Удалить"), &CDlgPedalConfig::OnRemove},
                                      {QStringLiteral("Удалить все"), &CDlgPedalConfig::OnRemoveAll}}) {
    auto* button = new QPushButton(text, this);
    button->setMinimumHeight(40);
    button->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(button, row++, 1);
    // The member pointer is copied into the lambda, because the loop's binding is gone by the time
    // a click arrives.
    connect(button, &QPushButton::clicked, this, [this, h = handler] { (this->*h)(); });
  }
  auto* exit = new QPushButton(QStringLiteral("Выход"), this);
  exit->setMinimumHeight(40);
  exit->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(exit, row, 1);
  connect(exit, &QPushButton::clicked, this, [this] { OnOK(); });
  // Sorting separates a row's position from its place in the source array, so a row number cannot
  // serve as an index into the stations.
  for (CMyListBox* list : {m_AllStationsList, m_PedalStationsList}) list->setSortingEnabled(true);
  resize(520, 300);
}

void CDlgPedalConfig::Refresh() {
  ListBox_FillFromArray(*m_AllStationsList, descriptionsOf(foundation::Radiostation_GetAllowed()));
  ListBox_FillFromArray(*m_PedalStationsList, descriptionsOf(engine::CLinkSettings::GetPttPedalStations()));
  m_AllStationsList->setEnabled(true);
  m_PedalStationsList->setEnabled(true);
}

void CDlgPedalConfig::OnAdd() {
  const QListWidgetItem* selected = m_AllStationsList->currentItem();
  // A list can have a current item that is not selected, so both conditions are tested before the
  // row is used.
  if (selected == nullptr || !selected->isSelected()) return;
  const std::string text = selected->text().toStdString();
  const std::string station = stationWithDescription(text);
  if (station.empty()) {
    ShowMessage(kEmptyId);
  } else if (engine::CLinkSettings::AddPttPedalStation(station)) {
    m_PedalStationsList->addItem(QString::fromStdString(text));
    SaveToDisk();
  } else {
    ShowMessage(QStringLiteral("Эта радиостанция уже присутсвует в конфигурации ножной тангенты"));
  }
}

void CDlgPedalConfig::OnRemove() {
  QListWidgetItem* selected = m_PedalStationsList->currentItem();
  if (selected == nullptr || !selected->isSelected()) return;
  std::string name = selected->text().toStdString();
  // The id replaces the text when a configured station matches; otherwise the row's own text is
  // what the engine is asked to remove.
  if (std::string station = stationWithDescription(name); !station.empty()) name = std::move(station);
  if (name.empty()) {
    ShowMessage(kEmptyId);
  } else if (engine::CLinkSettings::RemovePttPedalStation(name)) {
    // takeItem hands the item over to the caller, hence the delete; selected must not be used
    // after this.
    delete m_PedalStationsList->takeItem(m_PedalStationsList->row(selected));
    SaveToDisk();
  } else {
    ShowMessage(QStringLiteral("Ошибка удаления радиостанции из конфигурации ножной тангенты"));
  }
}

void CDlgPedalConfig::OnRemoveAll() {
  for (const std::string& station : foundation::Radiostation_GetAllowed())
    if (!station.empty()) engine::CLinkSettings::RemovePttPedalStation(station);
  m_PedalStationsList->clear();
  SaveToDisk();
}

}  // namespace ui
