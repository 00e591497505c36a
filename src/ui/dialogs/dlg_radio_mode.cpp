/*
 * Draws a button for each talk device and turns a press into a stored mode and a message on the
 * link queue. drawButtons carries the settings to the buttons; applyModes goes the other way,
 * comparing the buttons with the freshly read record. The station and intercom dialogs share both
 * and differ in their button tables, validity queries and messages. The station dialog needs
 * SetRadiostation to choose its record, as BeforeShowing only sets the title. Settings are loaded
 * and saved under ConfigMutex, and SaveToDisk follows after the handler's own lock is released.
 */
#include "ui/dialogs/dlg_radio_mode.h"

#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "foundation/radiostation_accessors.h"
#include "foundation/station_list.h"
#include "ui/dialogs/talk_device_icon.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <mutex>

namespace ui {

namespace {

using Cfg = foundation::CCommonCfg;
using Lock = std::lock_guard<std::recursive_mutex>;

constexpr int kCloseControl = 1;

struct ButtonText {
  int control;
  const char* text;
};

constexpr ButtonText kTexts[] = {
    {1185, "Гарнитура №1"},       {1186, "Гарнитура №2"},      {1187, "Динамик"},
    {1192, "МТТ"},                {1016, "Микроф. гарнит. №1"}, {1188, "Микрофо. гарнит. №2"},
    {1189, "Наст. микроф."},      {1190, "Ручной микроф. №1"}, {1191, "Ручной микроф. №2"},
    {1193, "МТТ"},
};

/// The button's text on two lines, broken at its first blank, so that the buttons stay narrow.
QString textOf(int control) {
  for (const ButtonText& entry : kTexts) {
    if (entry.control != control) continue;
    QString text = QString::fromUtf8(entry.text);
    // Only the first blank is replaced: "Микрофо. гарнит. №2" becomes "Микрофо." above "гарнит.
    // №2". An unknown control gets an empty text.
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    if (blank >= 0) text[blank] = QLatin1Char('\n');
    return text;
  }
  return {};
}

using Buttons = std::vector<CDlgRadioMode::DeviceButton>;

// The table order is the order of drawing; the intercom adds its telephone buttons at the end.
Buttons stationButtons() {
  // The third field is the stored mode and starts again at 0 in each direction: 1185 is receive
  // mode 0 and 1016 is transmit mode 0. Changing an index would change the meaning of settings
  // already saved.
  return {
      {1185, true, 0, &Cfg::m_strHeadset1, 248, 278},     {1186, true, 1, &Cfg::m_strHeadset2, 249, 279},
      {1187, true, 2, &Cfg::m_strSpeaker, 199, 280},      {1016, false, 0, &Cfg::m_strMicHeadset1, 248, 278},
      {1188, false, 1, &Cfg::m_strMicHeadset2, 249, 279}, {1189, false, 2, &Cfg::m_strMicDesk, 254, 281},
      {1190, false, 3, &Cfg::m_strMicHand1, 256, 282},    {1191, false, 4, &Cfg::m_strMicHand2, 257, 283},
  };
}

Buttons intercomButtons() {
  Buttons buttons = stationButtons();
  // The telephone takes the next free index of each group, 3 for receiving and 5 for transmitting.
  buttons.push_back({1192, true, 3, &Cfg::m_strTelephone, 260, 284});
  buttons.push_back({1193, false, 5, &Cfg::m_strMicTelephone, 260, 284});
  return buttons;
}

/// Posts `code` with `text` and its terminating zero.
void PostText(foundation::Queue& queue, std::uint32_t code, const std::string& text) {
  // The size counts the final zero, so an empty text is still posted as one byte.
  queue.Post(code, static_cast<std::uint32_t>(text.size() + 1), text.c_str());
}

}  // namespace

CDlgRadioMode::CDlgRadioMode(QWidget* mainWindow, DialogServices services, TalkDeviceQueries& devices)
    : CDlgRadioMode(mainWindow, std::move(services), devices, kIDD, QStringLiteral("Выбор режима радиосвязи"),
                    stationButtons()) {}

CDlgRadioMode::CDlgRadioMode(QWidget* mainWindow, DialogServices services, TalkDeviceQueries& devices, int idd,
                             const QString& caption, std::vector<DeviceButton> buttons)
    : CDlgBase(mainWindow, std::move(services), idd, caption),
      m_devices(devices),
      m_buttons(std::move(buttons)),
      m_modes{new QButtonGroup(this), new QButtonGroup(this)} {
  auto* layout = new QGridLayout(this);
  auto* receiveBox = new QGroupBox(QStringLiteral("Прием"), this);
  auto* transmitBox = new QGroupBox(QStringLiteral("Передача"), this);
  auto* receiveRow = new QHBoxLayout(receiveBox);
  auto* transmitRow = new QHBoxLayout(transmitBox);
  for (DeviceButton& entry : m_buttons) {
    QGroupBox* box = entry.receive ? receiveBox : transmitBox;
    auto* button = new QToolButton(box);
    button->setObjectName(QString::number(entry.control));
    button->setText(textOf(entry.control));
    button->setCheckable(true);
    button->setAutoRaise(false);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIconSize(kTalkDeviceIconSize);
    int textWidth = 0;
    for (const QString& line : button->text().split(QLatin1Char('\n')))
      textWidth = std::max(textWidth, button->fontMetrics().horizontalAdvance(line));
    // The width follows the longer text line but not below 96: a line of 70 pixels gives 96, one
    // of 100 gives 116.
    button->setMinimumSize(std::max(96, textWidth + 16), 96);
    (entry.receive ? receiveRow : transmitRow)->addWidget(button);
    // The group id is the mode itself, so the checked button's id can be stored without a lookup.
    m_modes.group(entry.receive).addButton(button, entry.index);
    entry.button = button;
    connect(button, &QToolButton::clicked, this, [this] { OnModeButton(); });
  }
  layout->addWidget(receiveBox, 0, 0);
  layout->addWidget(transmitBox, 1, 0);
  auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
  close->setObjectName(QString::number(kCloseControl));
  close->setMinimumHeight(40);
  close->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(close, 2, 0, Qt::AlignRight);
  connect(close, &QPushButton::clicked, this, [this] { OnOK(); });
}

QAbstractButton* CDlgRadioMode::Button(int control) const {
  for (const DeviceButton& entry : m_buttons)
    if (entry.control == control) return entry.button;
  return nullptr;
}

int CDlgRadioMode::IconOf(int control) const {
  for (const DeviceButton& entry : m_buttons)
    if (entry.control == control) return entry.icon;
  return 0;
}

void CDlgRadioMode::SetRadiostation(const std::string& station) {
  Lock lock(foundation::ConfigMutex);
  // Loading the intercom leaves the id alone, so it is emptied first.
  if (station.empty()) m_Station.m_strIdf.clear();
  m_Station.Load(station);
  // UpdateDeviceButtons takes the same mutex again, which works because it is recursive.
  UpdateDeviceButtons(station);
}

void CDlgRadioMode::UpdateDeviceButtons(const std::string& /*station*/) {
  Lock lock(foundation::ConfigMutex);
  drawButtons();
}

void CDlgRadioMode::drawButtons() {
  m_Station.Reload();
  // A receive device must be among the playing devices, while a transmit device is looked up in
  // the full list.
  const std::vector<std::string> playing = m_devices.GetSoundDeviceList(kPlayingSoundDevices);
  const std::vector<std::string> all = m_devices.GetSoundDeviceList(kAllSoundDevices);
  for (DeviceButton& entry : m_buttons) {
    const std::string& device = m_Station.*entry.device;
    const std::vector<std::string>& attached = entry.receive ? playing : all;
    // An unset device does not count as missing: it keeps the normal icon and its button is
    // disabled. A device that is set but not attached gets the missing icon and stays enabled, so
    // a press on it reaches the validity check.
    const bool missing = !device.empty() && std::find(attached.begin(), attached.end(), device) == attached.end();
    entry.icon = missing ? entry.missingIcon : entry.normalIcon;
    entry.button->setIcon(TalkDeviceIcon(entry.icon));
    entry.button->setEnabled(!device.empty());
  }
  m_modes.show(m_Station.m_nReciveMode, m_Station.m_nTransmitMode);
}

// The buttons are read first, then the record, and the two are compared per direction. With 0
// stored for receiving and 1 for transmitting, a press on receive button 2 finds 2 against 0, asks
// valid, then stores, saves and posts; transmitting has 1 on both sides and is skipped. A refused
// mode is neither saved nor posted.
template <class Valid, class Post>
void CDlgRadioMode::applyModes(Valid valid, Post post) {
  m_modes.read();
  PlayClickSound();
  RestartVisibleTimer();
  Lock lock(foundation::ConfigMutex);
  // The record is written whole: read it afresh, so that devices set on the web pages while the dialog
  // stood open are kept.
  m_Station.Reload();
  for (const bool receive : {true, false}) {
    // Both are references, so the assignments below change the button state and the record
    // directly.
    int& chosen = m_modes.mode(receive);
    int& stored = receive ? m_Station.m_nReciveMode : m_Station.m_nTransmitMode;
    if (chosen == stored) continue;
    if (!valid(receive, chosen)) {
      chosen = stored;
      continue;
    }
    stored = chosen;
    // Saving comes before post, since the station dialog's post loads the record again to copy it
    // to the pair.
    m_Station.Save();
    post(receive);
  }
  // Puts a refused press back on the button of the stored mode.
  m_modes.show();
}

void CDlgRadioMode::OnModeButton() {
  // The id is copied because applyModes reloads m_Station while the lambdas still use it.
  const std::string station = m_Station.m_strIdf;
  {
    // Held around the pair lookup and applyModes, which locks again, so that the pair and its
    // control channel cannot change between being read and being saved.
    Lock lock(foundation::ConfigMutex);
    const std::string pair = foundation::Radiostation_GetPair(station);
    const std::string pairControl = foundation::Radiostation_GetControl(pair);
    applyModes(
        [&](bool receive, int mode) {
          return receive ? m_devices.IsValidRadioReciveMode(mode, station)
                         : m_devices.IsValidRadioTransmitMode(mode, station);
        },
        [&](bool receive) {
          const std::uint32_t code = receive ? foundation::SET_RECEIVE_DEVICE : foundation::SET_TRANSMIT_DEVICE;
          PostText(m_services.linkQueue, code, station);
          if (pair.empty()) return;
          // The pair gets the same devices and modes on its own control channel.
          Cfg copy;
          // The copy is loaded under the station's id and then given the pair's id and control
          // channel, so Save writes the new mode to the pair's record. Without the control channel
          // read beforehand, the pair would take over the station's.
          copy.Load(station);
          copy.m_strIdf = pair;
          copy.m_strControl = pairControl;
          copy.Save();
          PostText(m_services.linkQueue, code, pair);
        });
  }
  // Written outside the settings' lock, which other threads' readers need while the disk is slow.
  SaveToDisk();
}

void CDlgRadioMode::setTitle() {
  Lock lock(foundation::ConfigMutex);
  const std::string description = foundation::Radiostation_GetDescription(m_Station.m_strIdf);
  // An empty description, as for a station without one, falls back to the fixed title.
  setWindowTitle(QString::fromStdString(description.empty() ? std::string(kNoStationTitle) : description));
}

void CDlgRadioMode::BeforeShowing() { setTitle(); }

CDlgInternalMode::CDlgInternalMode(QWidget* mainWindow, DialogServices services, TalkDeviceQueries& devices)
    : CDlgRadioMode(mainWindow, std::move(services), devices, kIDD, QStringLiteral("Выбор режима внутренней связи"),
                    intercomButtons()) {}

void CDlgInternalMode::InitControls() { SetRadiostation(""); }

// Passing the empty id loads the intercom record again and redraws through the base class's method
// of the same name, which takes an argument; this one does not call itself.
void CDlgInternalMode::UpdateDeviceButtons() { SetRadiostation(""); }

// The intercom has no pair, so a change needs one message per direction, and its text is empty
// because the code alone tells what changed. applyModes takes and releases the lock itself, which
// leaves SaveToDisk outside it.
void CDlgInternalMode::OnModeButton() {
  applyModes(
      [&](bool receive, int mode) {
        return receive ? m_devices.IsValidReciveMode(mode) : m_devices.IsValidTransmitMode(mode);
      },
      [&](bool receive) {
        PostText(m_services.linkQueue,
                 receive ? foundation::INTERNAL_RECEIVE_MODE_CHANGED : foundation::INTERNAL_TRANSMIT_MODE_CHANGED, "");
      });
  SaveToDisk();
}


}  // namespace ui
