#include "ui/dialogs/dlg_record_level.h"

#include "foundation/globals.h"
#include "foundation/reg_flush_thread.h"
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

int CDlgRecordLevel::ShowLevel(const std::string& device) {
  if (device.empty()) return 0;
  const double gain = m_Config.getReal(InputLevelSection(device), InputLevelKey(device), 1.0);
  if (m_host.SetInputGain(device, gain) || foundation::g_SetupMode != 0) SetLevelPosition(GainToLevel(gain));
  return 1;
}

int CDlgRecordLevel::ApplyLevel(const std::string& device) {
  if (device.empty()) return 0;
  const double gain = LevelToGain(LevelPosition());
  if (!m_host.SetInputGain(device, gain) && foundation::g_SetupMode == 0) {
    InitControls();
    return 1;
  }
  m_Config.setReal(InputLevelSection(device), InputLevelKey(device), gain);
  foundation::RequestRegistryFlush();
  return 1;
}

void CDlgRecordLevel::OnSelfListening() {
  PlayClickSound();
  RestartVisibleTimer();
  m_bSelfListening = ColumnButton(0).isChecked();
}

}  // namespace ui
