/*
 * Supplies the shared level panel with what is particular to input: the device list, the section
 * and key of each device's level, and the call that sends a gain to the host.
 */
#include "ui/dialogs/dlg_record_level.h"

#include "ui/dialogs/level_scale.h"

#include <QPushButton>

namespace ui {

CDlgRecordLevel::CDlgRecordLevel(QWidget* mainWindow, DialogServices services, SoundDialogHost& host)
    : CDlgLevelPanel(mainWindow, std::move(services), host, kIDD, QStringLiteral("Уровень входного сигнала"),
                     new QPushButton(QStringLiteral("Просл вкл"))) {
  QAbstractButton& selfListening = ColumnButton(0);
  selfListening.setCheckable(true);
  connect(&selfListening, &QAbstractButton::clicked, this, [this] { OnSelfListening(); });
}

std::vector<std::string> CDlgRecordLevel::ListDevices() { return m_host.GetSoundDeviceList(0); }

CDlgLevelPanel::LevelSetting CDlgRecordLevel::LevelSettingOf(const std::string& device) const {
  return {InputLevelSection(device), InputLevelKey(device)};
}

bool CDlgRecordLevel::SendGain(const std::string& device, double gain) { return m_host.SetInputGain(device, gain); }

void CDlgRecordLevel::OnSelfListening() {
  PlayClickSound();
  RestartVisibleTimer();
  // Qt toggles a checkable button before it emits clicked, so isChecked already gives the new
  // state. Calling this method directly does not press the button.
  m_bSelfListening = ColumnButton(0).isChecked();
}

}  // namespace ui
