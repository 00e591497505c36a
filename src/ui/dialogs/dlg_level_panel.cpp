/*
 * Ties the attached devices to a row of buttons and one level bar shared by them all. Refresh
 * takes the names from the derived dialog's ListDevices, and button i stands for m_Devices[i]
 * until the next Refresh. Stored gains flow from the settings through ShowLevel to the device and
 * the bar; a step flows back from the bar through ApplyLevel to the device and then to the
 * settings. The derived dialog supplies the setting's place and the sending of the gain.
 */
#include "ui/dialogs/dlg_level_panel.h"

#include "foundation/globals.h"
#include "foundation/reg_flush_thread.h"
#include "ui/dialogs/level_bar.h"
#include "ui/dialogs/level_scale.h"
#include "ui/window/command_label.h"

#include <QProgressBar>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

namespace ui {

namespace {

QRect toRect(const LayoutRect& r) { return QRect(r.x, r.y, r.width, r.height); }

/// Sets the caption in the dialog's font, wrapped and made smaller where the button is too small for it: a
/// device's name is often wider than its cell.
void setCaption(QPushButton& button, const QString& caption, const QFont& font) {
  button.setFont(font);
  FitCommandLabel(button, caption);
}

}  // namespace

CDlgLevelPanel::CDlgLevelPanel(QWidget* mainWindow, DialogServices services, SoundDialogHost& host, int idd,
                               const QString& caption, QPushButton* firstColumnButton)
    : CDlgBase(mainWindow, std::move(services), idd, caption), m_host(host), m_LevelBar(NewLevelBar(this)) {
  // The bar's width goes into the layout calculation, so it is set before the first layOut.
  m_LevelBar->resize(40, 206);
  for (std::size_t k = 0; k < m_DeviceButtons.size(); ++k) {
    auto* button = new QPushButton(this);
    button->setCheckable(true);
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QPushButton::clicked, this, [this, k] { OnDeviceButton(static_cast<int>(k)); });
    m_DeviceButtons[k] = button;
  }
  auto* up = new QPushButton(this);
  auto* down = new QPushButton(this);
  auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
  up->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
  down->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
  firstColumnButton->setParent(this);
  m_ColumnButtons = {firstColumnButton, up, down, close};
  // The captions are kept before the first layOut, which may wrap the text on the buttons. Each
  // later layOut fits the given caption anew and not one already wrapped.
  for (std::size_t j = 0; j < m_ColumnButtons.size(); ++j) m_ColumnCaptions[j] = m_ColumnButtons[j]->text();
  for (QPushButton* button : m_ColumnButtons) button->setFocusPolicy(Qt::NoFocus);
  connect(up, &QPushButton::clicked, this, [this] { OnLevelUp(); });
  connect(down, &QPushButton::clicked, this, [this] { OnLevelDown(); });
  connect(close, &QPushButton::clicked, this, [this] { OnOK(); });
  // ListDevices is pure virtual and can't be called while the base is being constructed, so the
  // panel starts laid out for no devices and InitControls does the first Refresh.
  layOut(0);
}

void CDlgLevelPanel::InitControls() { Refresh(); }

int CDlgLevelPanel::LevelPosition() const { return m_LevelBar->value(); }

// QProgressBar ignores a value outside its range, so a step past an end is brought to that end: -2
// becomes 0.
void CDlgLevelPanel::SetLevelPosition(int position) { m_LevelBar->setValue(std::clamp(position, 0, kLevelBarMax)); }

int CDlgLevelPanel::ShowLevel(const std::string& device) {
  if (device.empty()) return 0;
  const LevelSetting setting = LevelSettingOf(device);
  // A device without a stored level gets gain 1.0.
  const double gain = m_Config.getReal(setting.section, setting.key, 1.0);
  // SendGain stands first in the condition so that the gain is sent in set-up mode too. When it is
  // refused outside that mode, the bar stays as it was and the result is still 1.
  if (SendGain(device, gain) || foundation::g_SetupMode != 0) SetLevelPosition(GainToLevel(gain));
  return 1;
}

int CDlgLevelPanel::ApplyLevel(const std::string& device) {
  if (device.empty()) return 0;
  const double gain = LevelToGain(LevelPosition());
  if (!SendGain(device, gain) && foundation::g_SetupMode == 0) {
    // This runs Refresh, which replaces m_Devices, so the caller must not pass a reference into
    // that vector.
    InitControls();
    return 1;
  }
  const LevelSetting setting = LevelSettingOf(device);
  m_Config.setReal(setting.section, setting.key, gain);
  foundation::RequestRegistryFlush();
  return 1;
}

void CDlgLevelPanel::Refresh() {
  // Devices come and go while the dialog is hidden: a hidden dialog's time-out would only stop what plays
  // on the default device.
  if (IsShown()) RestartVisibleTimer();
  // The range comes before the ShowLevel calls below, as the bar drops values outside it.
  m_LevelBar->setRange(0, kLevelBarMax);
  m_Devices = ListDevices();
  const int count = static_cast<int>(m_Devices.size());
  layOut(count);
  const int buttons = std::min(count, LevelPanelLayout::kDeviceButtons);
  // Each ShowLevel sends that device's gain but also moves the one bar, so the chosen device has
  // to be shown after the loop.
  for (int i = 0; i < buttons; ++i) {
    QPushButton& button = DeviceButton(i);
    setCaption(button, QString::fromStdString(m_Devices[static_cast<std::size_t>(i)]), font());
    button.setChecked(false);
    ShowLevel(m_Devices[static_cast<std::size_t>(i)]);
  }
  const auto current = std::find(m_Devices.begin(), m_Devices.end(), m_CurrentDevice);
  // With devices A and B and B chosen, the index is 1. If B is gone it is 0 and A becomes the
  // current device. With no devices at all the remembered name is kept, so B is chosen again if it
  // is listed next time.
  const int index = current != m_Devices.end() ? static_cast<int>(current - m_Devices.begin()) : 0;
  // A chosen device past the sixteenth has no button; it stays chosen without one.
  if (count > 0 && index < LevelPanelLayout::kDeviceButtons) chooseDevice(index);
}

// Does not release the other buttons: Refresh has done that before the call. The index must be
// valid for both m_Devices and the buttons.
void CDlgLevelPanel::chooseDevice(int index) {
  const std::string& name = m_Devices[static_cast<std::size_t>(index)];
  QPushButton& button = DeviceButton(index);
  setCaption(button, QString::fromStdString(name), font());
  button.setChecked(true);
  ShowLevel(name);
  m_CurrentDevice = name;
}

// Qt toggles a checkable button on each click, so pressing the chosen one would release it; the
// loop below sets it in again.
void CDlgLevelPanel::OnDeviceButton(int index) {
  PlayClickSound();
  if (index >= 0 && index < std::min(static_cast<int>(m_Devices.size()), LevelPanelLayout::kDeviceButtons)) {
    // The buttons form one radio group: only the pressed one stays in.
    for (QPushButton* button : m_DeviceButtons) button->setChecked(button == &DeviceButton(index));
    // The device's own name: a caption may be wrapped to fit its button.
    const std::string name = m_Devices[static_cast<std::size_t>(index)];
    ShowLevel(name);
    m_CurrentDevice = name;
  }
  RestartVisibleTimer();
}

void CDlgLevelPanel::OnLevelUp() { stepLevel(LevelStepUp(LevelPosition())); }

void CDlgLevelPanel::OnLevelDown() { stepLevel(LevelStepDown(LevelPosition())); }

void CDlgLevelPanel::stepLevel(int position) {
  PlayClickSound();
  RestartVisibleTimer();
  // The bar moves first, because ApplyLevel takes the gain from the bar's position and not from an
  // argument.
  SetLevelPosition(position);
  const int buttons = std::min(static_cast<int>(m_Devices.size()), LevelPanelLayout::kDeviceButtons);
  // Copied: a refused level rebuilds the dialog, and with it the device list.
  const std::vector<std::string> devices = m_Devices;
  for (int i = 0; i < buttons; ++i)
    if (DeviceButton(i).isChecked()) ApplyLevel(devices[static_cast<std::size_t>(i)]);
}

// Fits the whole window to the number of devices, so it runs again at each Refresh. Buttons
// without a device are both hidden and disabled.
void CDlgLevelPanel::layOut(int devices) {
  const LevelPanelLayout layout = LayOutLevelPanel(devices, m_LevelBar->width());
  m_LevelBar->setVisible(layout.barShown);
  m_LevelBar->setEnabled(layout.barShown);
  if (layout.barShown) m_LevelBar->setGeometry(toRect(layout.bar));
  for (int k = 0; k < LevelPanelLayout::kDeviceButtons; ++k) {
    QPushButton& button = DeviceButton(k);
    const bool shown = k < layout.shownDeviceButtons;
    if (layout.barShown) button.setGeometry(toRect(layout.deviceButtons[static_cast<std::size_t>(k)]));
    button.setEnabled(shown);
    button.setVisible(shown);
  }
  for (int j = 0; j < LevelPanelLayout::kColumnButtons; ++j) {
    QPushButton& button = ColumnButton(j);
    // The last button of the column, close, is shown for any number of devices; the three above it
    // follow the layout's flag.
    const bool shown = j == LevelPanelLayout::kColumnButtons - 1 || layout.firstThreeColumnButtonsShown;
    if (shown) {
      button.setGeometry(toRect(layout.columnButtons[static_cast<std::size_t>(j)]));
      setCaption(button, m_ColumnCaptions[static_cast<std::size_t>(j)], font());
    }
    button.setEnabled(shown);
    button.setVisible(shown);
  }
  setFixedSize(layout.clientWidth, layout.clientHeight);
}

}  // namespace ui
