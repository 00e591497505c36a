/*
 * Turns a table of device rows into two grids of editable boxes with a mode button each, and
 * writes the operator's input straight into the working record. Each row ties a control id to a
 * member pointer of CCommonCfg, so one handler of each kind serves all the boxes. The constructor
 * stores the created widgets back in the rows; from then on handlers look a row up by id, and
 * filling or enabling walks all rows. Where record() returns null, the handlers still react on
 * screen but store nothing.
 */
#include "ui/dialogs/dlg_device_settings.h"

#include "ui/dialogs/device_combo_box.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ui {

namespace {

using Cfg = foundation::CCommonCfg;

/// The control whose list opening also stores its text: the receive headset 1 microphone box.
constexpr int kStoreOnDropdownControl = 1159;

}  // namespace

// Row order matters: within its group it gives both the grid row and the mode button's id. The
// desk microphone, 1161, is the third transmit row and so gets row 2 and id 2. The widget pointers
// stay null until the dialog's constructor sets them.
std::vector<CDlgDeviceSettings::DeviceBox> StationDeviceBoxes() {
  return {
      {1156, "Гарнитура №1", &Cfg::m_strHeadset1, true, 1192},
      {1157, "Гарнитура №2", &Cfg::m_strHeadset2, true, 1014},
      {1158, "Динамик", &Cfg::m_strSpeaker, true, 1015},
      {1159, "Гарнитура №1", &Cfg::m_strMicHeadset1, false, 1016},
      {1160, "Гарнитура №2", &Cfg::m_strMicHeadset2, false, 1017},
      {1161, "Наст.микр.", &Cfg::m_strMicDesk, false, 1018},
      {1162, "Ручн. микр.№1", &Cfg::m_strMicHand1, false, 1019},
      {1163, "Ручн. микр.№2", &Cfg::m_strMicHand2, false, 1020},
  };
}

CDlgDeviceSettings::CDlgDeviceSettings(QWidget* mainWindow, DialogServices services, TalkDeviceQueries& devices,
                                       int idd, const QString& caption, std::vector<DeviceBox> boxes,
                                       const QString& applyText)
    : CDlgBase(mainWindow, std::move(services), idd, caption),
      m_devices(devices),
      m_ApplyButton(new QPushButton(applyText, this)),
      m_modes{new QButtonGroup(this), new QButtonGroup(this)},
      m_boxes(std::move(boxes)),
      m_top(new QGridLayout),
      m_buttons(new QVBoxLayout) {
  auto* layout = new QGridLayout(this);
  layout->addLayout(m_top, 0, 0, 1, 2);
  auto* receiveBox = new QGroupBox(QStringLiteral("Прием"), this);
  auto* transmitBox = new QGroupBox(QStringLiteral("Передача"), this);
  auto* receiveGrid = new QGridLayout(receiveBox);
  auto* transmitGrid = new QGridLayout(transmitBox);
  int receiveRow = 0;
  int transmitRow = 0;
  for (DeviceBox& entry : m_boxes) {
    QGroupBox* group = entry.receive ? receiveBox : transmitBox;
    QGridLayout* grid = entry.receive ? receiveGrid : transmitGrid;
    // A reference, so that ++row below advances the counter of this row's own group.
    int& row = entry.receive ? receiveRow : transmitRow;
    auto* box = new DeviceComboBox(group);
    box->setObjectName(QString::number(entry.control));
    box->setMinimumWidth(220);
    auto* mode = new QRadioButton(QStringLiteral(" "), group);
    mode->setObjectName(QString::number(entry.modeControl));
    mode->setFocusPolicy(Qt::NoFocus);
    QButtonGroup& modes = m_modes.group(entry.receive);
    // The id is the number of buttons already in the group, so ids run 0, 1, 2 in table order,
    // separately for receive and transmit.
    modes.addButton(mode, static_cast<int>(modes.buttons().size()));
    grid->addWidget(new QLabel(QString::fromUtf8(entry.label), group), row, 0);
    grid->addWidget(box, row, 1);
    grid->addWidget(mode, row, 2);
    ++row;
    entry.box = box;
    entry.modeButton = mode;
    const int control = entry.control;
    // textEdited, activated and clicked are emitted for the operator's actions only, not for
    // setEditText, setCurrentIndex or setChecked. Filling the boxes from a record therefore
    // neither writes back nor enables the apply button.
    connect(box->lineEdit(), &QLineEdit::textEdited, this, [this, control] { OnEditchangeDevice(control); });
    connect(box, &QComboBox::activated, this, [this, control] { OnSelchangeDevice(control); });
    box->SetDropdownListener([this, control] { OnDropdownDevice(control); });
    connect(mode, &QRadioButton::clicked, this, [this, modeControl = entry.modeControl] { OnModeButton(modeControl); });
  }
  layout->addWidget(receiveBox, 1, 0);
  layout->addWidget(transmitBox, 2, 0);
  layout->addLayout(m_buttons, 1, 1, 2, 1);
  // The stretch comes first and pushes the buttons after it to the bottom of the column.
  m_buttons->addStretch();
  auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
  for (QPushButton* button : {m_ApplyButton, close}) {
    button->setMinimumHeight(40);
    button->setFocusPolicy(Qt::NoFocus);
    m_buttons->addWidget(button);
  }
  connect(m_ApplyButton, &QPushButton::clicked, this, [this] { OnApply(); });
  connect(close, &QPushButton::clicked, this, [this] { OnOK(); });
  m_ApplyButton->setEnabled(false);
}

// The result points into m_boxes, so it holds only while that vector is not resized. An unknown id
// gives nullptr, which the handlers take as nothing to do.
const CDlgDeviceSettings::DeviceBox* CDlgDeviceSettings::find(int control) const {
  for (const DeviceBox& entry : m_boxes)
    if (entry.control == control) return &entry;
  return nullptr;
}

const CDlgDeviceSettings::DeviceBox* CDlgDeviceSettings::findMode(int modeControl) const {
  for (const DeviceBox& entry : m_boxes)
    if (entry.modeControl == modeControl) return &entry;
  return nullptr;
}

QComboBox* CDlgDeviceSettings::Box(int control) const {
  const DeviceBox* entry = find(control);
  return entry != nullptr ? entry->box : nullptr;
}

QAbstractButton* CDlgDeviceSettings::ModeButton(int control) const {
  const DeviceBox* entry = findMode(control);
  return entry != nullptr ? entry->modeButton : nullptr;
}

void CDlgDeviceSettings::setApplyEnabled(bool enable) { m_ApplyButton->setEnabled(enable); }

// Runs on each keystroke, so the record follows the text even before the operator leaves the box.
void CDlgDeviceSettings::OnEditchangeDevice(int control) {
  const DeviceBox* entry = find(control);
  if (entry == nullptr) return;
  RestartVisibleTimer();
  setApplyEnabled(true);
  if (foundation::CCommonCfg* working = record()) working->*entry->field = ComboBox_GetEditText(*entry->box);
}

void CDlgDeviceSettings::OnSelchangeDevice(int control) {
  const DeviceBox* entry = find(control);
  if (entry == nullptr) return;
  PlayClickSound();
  RestartVisibleTimer();
  setApplyEnabled(true);
  foundation::CCommonCfg* working = record();
  // With no item selected the field keeps its value instead of being emptied.
  if (working != nullptr && entry->box->currentIndex() >= 0)
    working->*entry->field = entry->box->currentText().toStdString();
}

void CDlgDeviceSettings::OnDropdownDevice(int control) {
  PlayClickSound();
  RestartVisibleTimer();
  // For this one box, opening the list counts as an edit: its text is stored and the apply button
  // enabled even if nothing was typed.
  if (control == kStoreOnDropdownControl) OnEditchangeDevice(control);
}

void CDlgDeviceSettings::OnModeButton(int modeControl) {
  const DeviceBox* entry = findMode(modeControl);
  if (entry == nullptr) return;
  PlayClickSound();
  RestartVisibleTimer();
  foundation::CCommonCfg* working = record();
  // The click has already checked the button by now, so refusing it means setting the buttons
  // back, not just returning.
  if (ComboBox_GetEditText(*entry->box).empty()) {
    // A mode without a device cannot be chosen: the stored mode stays.
    if (working != nullptr)
      m_modes.show(working->m_nReciveMode, working->m_nTransmitMode);
    else
      m_modes.show();
    return;
  }
  setApplyEnabled(true);
  // The modes are taken from the buttons first; then only the mode of the clicked button's
  // direction goes into the record, the other one staying as it was.
  m_modes.read();
  if (working == nullptr) return;
  (entry->receive ? working->m_nReciveMode : working->m_nTransmitMode) = m_modes.mode(entry->receive);
}

// Both device lists are fetched once for each fill and shared by the boxes.
void CDlgDeviceSettings::fillBoxes(const foundation::CCommonCfg* source) {
  const std::vector<std::string> playing = m_devices.GetSoundDeviceList(kPlayingSoundDevices);
  const std::vector<std::string> all = m_devices.GetSoundDeviceList(kAllSoundDevices);
  for (const DeviceBox& entry : m_boxes)
    ComboBox_FillAndSelect(*entry.box, entry.receive ? playing : all,
                           source != nullptr ? source->*entry.field : std::string());
}

// Works on the lists as they stand, without asking for the devices again, so that a stored device
// that is not attached can still be shown.
void CDlgDeviceSettings::showValues(const foundation::CCommonCfg& source) {
  for (const DeviceBox& entry : m_boxes) {
    const QString value = QString::fromStdString(source.*entry.field);
    // An empty value deselects and clears the box; going on would add a blank item to the list.
    if (value.isEmpty()) {
      entry.box->setCurrentIndex(-1);
      entry.box->setEditText({});
      continue;
    }
    // Case counts: with "USB Mic" in the list, a stored "usb mic" is not found and becomes an item
    // of its own.
    int index = entry.box->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
      entry.box->addItem(value);
      // addItem appends, so in a list of three the new item has index 3.
      index = entry.box->count() - 1;
    }
    entry.box->setCurrentIndex(index);
  }
}

void CDlgDeviceSettings::enableDeviceControls(bool enable) {
  for (const DeviceBox& entry : m_boxes) {
    entry.box->setEnabled(enable);
    entry.modeButton->setEnabled(enable);
  }
}

}  // namespace ui
