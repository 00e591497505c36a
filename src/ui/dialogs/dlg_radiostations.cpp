/*
 * Edits the control address, devices and modes of the configured radio stations. Refresh loads one
 * working copy per station; m_StationIds, m_Stations and the items of the station box run in
 * parallel, so one index serves all three. ShowStation moves a copy into the controls, and the
 * handlers put control channel changes back into the copy of the selected station. A control
 * address joins a channel number and a device name with a star, so changing the device drops the
 * chosen channel until a button is pressed again. Only OnApply passes a copy on to the settings
 * and to disk.
 */
#include "ui/dialogs/dlg_radiostations.h"

#include "engine/link_settings.h"
#include "foundation/radiostation_accessors.h"
#include "foundation/station_list.h"
#include "ui/dialogs/device_combo_box.h"
#include "ui/dialogs/dlg_radio_mode.h"
#include "ui/dialogs/dlg_radiostation_set.h"
#include "ui/dialogs/mode_buttons.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <array>

#include <fmt/format.h>

namespace ui {

namespace {

constexpr int kReserveStatus = 2;
/// The modes a station gets back when its settings are emptied.
constexpr int kDefaultStationMode = 2;

// Ties a radio button to its channel: `control` becomes the button's object name, `channel` the
// number written before the star of a control address.
struct ControlChannelButton {
  int control;
  int channel;  // 0: the button stands for no channel
};

/// The station control channels of a radio control device, in the order of their buttons.
constexpr std::array<ControlChannelButton, CDlgRadiostations::kControlChannelCount> kControlChannels = {{
    {1148, 11}, {1149, 12}, {1150, 13}, {1153, 14}, {1151, 15}, {1154, 25}, {1155, 26}, {1170, 27}, {1168, 0},
    {1166, 0},
}};

/// The device part of a control channel address: the text after its first star; empty without one.
std::string devicePartOf(const std::string& control) {
  // For "13*Dev" this gives "Dev". Only the first star separates, so a device name may hold
  // further stars.
  const auto star = control.find('*');
  return star == std::string::npos ? std::string() : control.substr(star + 1);
}

}  // namespace

// Button 2 gives channel 13. Buttons 8 and 9 give 0, and so does an index outside the table, such
// as the -1 of no checked button.
int ControlChannelOfIndex(int index) {
  return index >= 0 && index < CDlgRadiostations::kControlChannelCount
             ? kControlChannels[static_cast<std::size_t>(index)].channel
             : 0;
}

int IndexOfControlChannel(int channel) {
  // Two buttons carry channel 0, so 0 is refused here; otherwise "no channel" would come back as
  // button 8. Channel 25 gives button 5.
  for (std::size_t i = 0; i < kControlChannels.size(); ++i)
    if (channel != 0 && kControlChannels[i].channel == channel) return static_cast<int>(i);
  return -1;
}

CDlgRadiostations::CDlgRadiostations(QWidget* mainWindow, DialogServices services, TalkDeviceQueries& devices,
                                     CDlgRadioMode* radioMode)
    : CDlgDeviceSettings(mainWindow, std::move(services), devices, kIDD, QStringLiteral("Назначение радиоканалов"),
                         StationDeviceBoxes(), QStringLiteral("Ввести")),
      m_StationBox(new CMyComboBox(this)),
      m_ControlDeviceBox(new DeviceComboBox(this)),
      m_controlChannels(new QButtonGroup(this)),
      m_radioMode(radioMode) {
  QGridLayout& top = topLayout();
  m_StationBox->setObjectName(QStringLiteral("1152"));
  top.addWidget(new QLabel(QStringLiteral("Радиостанция"), this), 0, 0);
  top.addWidget(m_StationBox, 0, 1);
  auto* control = new QGroupBox(QStringLiteral("Устройство управления"), this);
  auto* controlGrid = new QGridLayout(control);
  m_ControlDeviceBox->setObjectName(QStringLiteral("1147"));
  controlGrid->addWidget(m_ControlDeviceBox, 0, 0, 1, 2);
  // The loop index is at once the button's id in the group, its place in kControlChannels and its
  // cell: button 5 is named "1154" and stands in row 3, column 1, below the device box in row 0.
  for (int i = 0; i < kControlChannelCount; ++i) {
    auto* button = new QRadioButton(QStringLiteral("Канал управления №%1").arg(i + 1), control);
    button->setObjectName(QString::number(kControlChannels[static_cast<std::size_t>(i)].control));
    button->setFocusPolicy(Qt::NoFocus);
    m_controlChannels->addButton(button, i);
    controlGrid->addWidget(button, 1 + i / 2, i % 2);
    // QRadioButton::clicked comes from the user and not from setChecked, so showing a stored
    // channel does not run the handler that edits the copy.
    connect(button, &QRadioButton::clicked, this, [this] { OnControlChannel(); });
  }
  top.addWidget(control, 1, 0, 1, 2);
  m_StationBox->setMinimumWidth(260);
  // QComboBox::activated and QLineEdit::textEdited also report user input only. Refresh and
  // ShowStation can therefore fill the boxes freely, but must call the handlers themselves where
  // their effect is wanted.
  connect(m_StationBox, &QComboBox::activated, this, [this] { OnSelchangeStation(); });
  connect(m_ControlDeviceBox->lineEdit(), &QLineEdit::textEdited, this, [this] { OnEditchangeControlDevice(); });
  connect(m_ControlDeviceBox, &QComboBox::activated, this, [this] { OnSelchangeControlDevice(); });
  m_ControlDeviceBox->SetDropdownListener([this] { RestartVisibleTimer(); });

  auto* reservation = new QPushButton(QStringLiteral("Резервирование"), this);
  auto* reset = new QPushButton(QStringLiteral("Сброс"), this);
  // Inserting at 0 and then 1 puts the two keys above whatever the column already holds, in this
  // order.
  for (int i = 0; QPushButton* button : {reservation, reset}) {
    button->setMinimumHeight(40);
    button->setFocusPolicy(Qt::NoFocus);
    buttonColumn().insertWidget(i++, button);
  }
  m_reservation = reservation;
  connect(reservation, &QPushButton::clicked, this, [this] { OnReservation(); });
  connect(reset, &QPushButton::clicked, this, [this] { OnReset(); });
}

// Defined here because the header only declares CDlgRadiostationSet, and the unique_ptr needs the
// full type to delete it.
CDlgRadiostations::~CDlgRadiostations() = default;

// The header knows DeviceComboBox by name only; its conversion to QComboBox needs the class
// definition.
QComboBox& CDlgRadiostations::ControlDeviceBox() { return *m_ControlDeviceBox; }

QAbstractButton* CDlgRadiostations::ControlChannelButton(int index) const { return m_controlChannels->button(index); }

// Gives -1 for an empty box as well as for an item with no working copy behind it, so callers need
// to test only for a negative index.
int CDlgRadiostations::selectedStation() const {
  const int index = m_StationBox->currentIndex();
  return index >= 0 && static_cast<std::size_t>(index) < m_Stations.size() ? index : -1;
}

// The pointer leads into m_Stations and is good only until Refresh assigns the vector anew.
foundation::CCommonCfg* CDlgRadiostations::record() {
  const int index = selectedStation();
  return index >= 0 ? &m_Stations[static_cast<std::size_t>(index)] : nullptr;
}

// Touches the first eight buttons only; the last two stand for no channel and are disabled in
// Refresh.
void CDlgRadiostations::EnableControlChannels(bool enable) {
  for (int i = 0; i < kUsableControlChannels; ++i) m_controlChannels->button(i)->setEnabled(enable);
}

// Changes the working copy alone and ignores an index out of range. The controls show the new
// address after the next ShowStation.
void CDlgRadiostations::SetStationControl(int index, const std::string& control) {
  if (index >= 0 && static_cast<std::size_t>(index) < m_Stations.size())
    m_Stations[static_cast<std::size_t>(index)].m_strControl = control;
}

// m_nControlChannel holds a button index, not a channel number; -1 stands for no button.
void CDlgRadiostations::showControlChannel() { CheckGroupButton(*m_controlChannels, m_nControlChannel); }

void CDlgRadiostations::Refresh() {
  m_reservation->setEnabled(true);
  for (int i = kUsableControlChannels; i < kControlChannelCount; ++i) m_controlChannels->button(i)->setEnabled(false);

  m_StationBox->clear();
  m_StationIds = foundation::Radiostation_GetAllowed();
  // Assigning fresh records drops the unsaved edits. Both vectors get the same length here, which
  // ShowStation and the handlers rely on when they use one index for both.
  m_Stations.assign(m_StationIds.size(), foundation::CCommonCfg());
  for (std::size_t i = 0; i < m_StationIds.size(); ++i) {
    m_StationBox->addItem(QString::fromStdString(foundation::Radiostation_GetDescription(m_StationIds[i])));
    m_Stations[i].Load(m_StationIds[i]);
  }

  m_ControlDeviceBox->clear();
  // The attached control devices come first; the loop below then adds devices that are only named
  // in a station's stored control, so that a detached one can still be shown.
  for (const std::string& device : m_devices.GetRadioControlDeviceNames())
    m_ControlDeviceBox->addItem(QString::fromStdString(device));
  for (const std::string& station : m_StationIds) {
    const std::string control = foundation::Radiostation_GetControl(station);
    if (control.empty()) continue;
    int channel = 0;
    std::string device;
    // A control that is no channel address is offered as it stands, so that it can be picked again.
    const QString text =
        QString::fromStdString(engine::CLinkSettings::SplitChannelAddress(control, channel, device) ? device : control);
    // The text is skipped when some item already begins with it, not only when one equals it.
    // ShowStation makes up for this by adding the exact name if it needs it.
    if (m_ControlDeviceBox->findText(text, Qt::MatchStartsWith) < 0) m_ControlDeviceBox->addItem(text);
  }

  const bool any = !m_StationIds.empty();
  m_StationBox->setEnabled(any);
  m_ControlDeviceBox->setEnabled(any);
  EnableControlChannels(any);
  m_StationBox->setCurrentIndex(any ? 0 : -1);
  // Setting the index from code does not emit activated, so the handler is called directly.
  // Without stations the index is -1 and ShowStation returns at once.
  OnSelchangeStation();
  // The device boxes offer the devices there are, each with the selected station's stored choice.
  foundation::CCommonCfg stored;
  if (any) {
    // The first station is the one just selected, so its stored devices are the choices the boxes
    // have to show.
    const std::string& station = m_StationIds.front();
    foundation::Radiostation_GetReciveDevices(station, stored.m_strHeadset1, stored.m_strHeadset2, stored.m_strSpeaker);
    foundation::Radiostation_GetTransmitDevices(station, stored.m_strMicHeadset1, stored.m_strMicHeadset2,
                                                stored.m_strMicDesk, stored.m_strMicHand1, stored.m_strMicHand2);
  }
  fillBoxes(any ? &stored : nullptr);
  // Comes last, so that the dialog starts with nothing to write, whatever the filling above did to
  // the key.
  setApplyEnabled(false);
}

// Brings the controls in line with one working copy without changing the copy's control address.
// The handlers call it again after they alter a copy as a whole or find that its stored address
// fits once more.
void CDlgRadiostations::ShowStation(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= m_Stations.size()) return;
  const foundation::CCommonCfg& station = m_Stations[static_cast<std::size_t>(index)];
  // The status is asked anew each time, since the pairing can change in the reservation dialog
  // while this one keeps its copies.
  const bool reserve = foundation::Radiostation_GetStatus(m_StationIds[static_cast<std::size_t>(index)]) == kReserveStatus;
  int channel = 0;
  std::string device;
  if (engine::CLinkSettings::SplitChannelAddress(station.m_strControl, channel, device)) {
    m_nControlChannel = IndexOfControlChannel(channel);
    const QString text = QString::fromStdString(device);
    // The match is exact and by case, so "Dev1" is not taken for "Dev10" or "dev1". A name not yet
    // listed is added, and the box can then select it.
    int item = m_ControlDeviceBox->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (item < 0) {
      m_ControlDeviceBox->addItem(text);
      item = m_ControlDeviceBox->count() - 1;
    }
    m_ControlDeviceBox->setCurrentIndex(item);
    EnableControlChannels(true);
  } else {
    // A control that is no channel address leaves the device box blank and no channel chosen. If
    // it is not empty, the channel buttons are enabled, so that a proper address can be built; if
    // it is empty, they stay as they were.
    m_nControlChannel = -1;
    m_ControlDeviceBox->setCurrentIndex(-1);
    m_ControlDeviceBox->setEditText({});
    if (!station.m_strControl.empty()) EnableControlChannels(true);
  }
  // A reserve station's devices follow its main station.
  enableDeviceControls(!reserve);
  showValues(station);
  m_modes.show(station.m_nReciveMode, station.m_nTransmitMode);
  showControlChannel();
}

// The write key goes off with the switch, while edits already in the working copy of the station
// left behind stay there and show again on return.
void CDlgRadiostations::OnSelchangeStation() {
  RestartVisibleTimer();
  setApplyEnabled(false);
  ShowStation(selectedStation());
}

void CDlgRadiostations::OnControlChannel() {
  RestartVisibleTimer();
  setApplyEnabled(true);
  // checkedId gives the index the button was added with, or -1 when none is checked.
  m_nControlChannel = m_controlChannels->checkedId();
  m_modes.read();
  const int index = selectedStation();
  if (index < 0) {
    m_nControlChannel = -1;
    showControlChannel();
    return;
  }
  foundation::CCommonCfg& station = m_Stations[static_cast<std::size_t>(index)];
  const bool reserve = foundation::Radiostation_GetStatus(m_StationIds[static_cast<std::size_t>(index)]) == kReserveStatus;
  const std::string device = ComboBox_GetEditText(*m_ControlDeviceBox);
  // An address needs a device. Without one the button is released again and the copy's control
  // stays as it was.
  if (device.empty()) {
    m_nControlChannel = -1;
    showControlChannel();
  } else {
    const int channel = ControlChannelOfIndex(m_nControlChannel);
    // Button 3 with device "Dev" gives "14*Dev". A button of channel 0 would empty the control
    // instead.
    station.m_strControl = channel != 0 ? fmt::format("{}*{}", channel, device) : std::string();
  }
  enableDeviceControls(!reserve);
}

// Follows the typing letter by letter. With "12*Dev" stored, "De" releases the channel button but
// leaves the copy alone, and the full "Dev" brings the channel back through ShowStation. Emptying
// the text clears the control at once.
void CDlgRadiostations::OnEditchangeControlDevice() {
  RestartVisibleTimer();
  setApplyEnabled(true);
  const int index = selectedStation();
  if (index < 0) return;
  foundation::CCommonCfg& station = m_Stations[static_cast<std::size_t>(index)];
  const std::string text = ComboBox_GetEditText(*m_ControlDeviceBox);
  if (text.empty()) {
    station.m_strControl.clear();
  } else if (text == devicePartOf(station.m_strControl)) {
    ShowStation(index);
  } else {
    m_nControlChannel = -1;
    EnableControlChannels(true);
    showControlChannel();
  }
}

// A device picked from the list starts without a channel. The copy keeps its former address until
// OnControlChannel joins a channel with the new device.
void CDlgRadiostations::OnSelchangeControlDevice() {
  RestartVisibleTimer();
  setApplyEnabled(true);
  m_nControlChannel = -1;
  EnableControlChannels(true);
  showControlChannel();
}

void CDlgRadiostations::OnApply() {
  PlayClickSound();
  RestartVisibleTimer();
  const int index = selectedStation();
  if (index < 0) return;
  foundation::CCommonCfg& station = m_Stations[static_cast<std::size_t>(index)];
  // Save hands the values to the settings, and SaveToDisk follows so that it includes them. The
  // copies of other stations are not written, even if they hold edits.
  station.Save();
  SaveToDisk();
  setApplyEnabled(false);
  // The radio mode dialog is set to the station again only if it is showing this one; another
  // station's display is left alone.
  if (m_radioMode != nullptr && m_radioMode->Station() == station.m_strIdf) m_radioMode->SetRadiostation(station.m_strIdf);
}

// Empties the working copy only; the settings change when the user presses "Ввести" afterwards.
void CDlgRadiostations::OnReset() {
  PlayClickSound();
  RestartVisibleTimer();
  setApplyEnabled(true);
  m_modes.read();
  const int index = selectedStation();
  if (index >= 0) {
    foundation::CCommonCfg& station = m_Stations[static_cast<std::size_t>(index)];
    // The station id m_strIdf is not in this list, so the emptied copy still belongs to the same
    // station when OnApply saves it.
    for (std::string* text : {&station.m_strControl, &station.m_strHeadset1, &station.m_strHeadset2,
                              &station.m_strSpeaker, &station.m_strMicHeadset1, &station.m_strMicHeadset2,
                              &station.m_strMicDesk, &station.m_strMicHand1, &station.m_strMicHand2,
                              &station.m_strDefaultSoundPlayDevice, &station.m_strDefaultSoundRecordDevice})
      text->clear();
    station.m_nReciveMode = kDefaultStationMode;
    station.m_nTransmitMode = kDefaultStationMode;
    ShowStation(index);
  }
  m_modes.show();
}

void CDlgRadiostations::OnReservation() {
  RestartVisibleTimer();
  PlayClickSound();
  // The dialog is built and created once and then kept. Fill runs on each opening, so pairings
  // changed in the meantime are shown.
  if (!m_stationSet) {
    m_stationSet = std::make_unique<CDlgRadiostationSet>(m_pMainDlg, m_services);
    m_stationSet->Create();
  }
  m_stationSet->Fill();
  m_stationSet->Show(true);
}

}  // namespace ui
