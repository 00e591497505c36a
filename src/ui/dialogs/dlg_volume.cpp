#include "ui/dialogs/dlg_volume.h"

#include "foundation/globals.h"
#include "foundation/reg_flush_thread.h"
#include "foundation/sound_signal_cfg.h"
#include "ui/dialogs/level_scale.h"

#include <QPushButton>

namespace ui {

CDlgVolume::CDlgVolume(QWidget* mainWindow, DialogServices services, SoundDialogHost& host)
    : CDlgLevelPanel(mainWindow, std::move(services), host, kIDD, QStringLiteral("Уровень выходного сигнала "),
                     new QPushButton(QStringLiteral("Тест"))) {
  connect(static_cast<QPushButton*>(&ColumnButton(0)), &QPushButton::clicked, this, [this] { OnTest(); });
}

std::vector<std::string> CDlgVolume::ListDevices() { return m_host.GetSoundDeviceList(1); }

int CDlgVolume::ShowLevel(const std::string& device) {
  if (device.empty()) return 0;
  const double gain = m_Config.getReal(kSpeechDevicesSection, OutputLevelKey(device), 1.0);
  if (m_host.SetOutputGain(device, gain) || foundation::g_SetupMode != 0) SetLevelPosition(GainToLevel(gain));
  return 1;
}

int CDlgVolume::ApplyLevel(const std::string& device) {
  if (device.empty()) return 0;
  const double gain = LevelToGain(LevelPosition());
  if (!m_host.SetOutputGain(device, gain) && foundation::g_SetupMode == 0) {
    InitControls();
    return 1;
  }
  m_Config.setReal(kSpeechDevicesSection, OutputLevelKey(device), gain);
  foundation::RequestRegistryFlush();
  return 1;
}

void CDlgVolume::OnTest() {
  PlayClickSound();
  RestartVisibleTimer();
  const std::string file = m_Config.getString("SoundsParameters", "RingOutSoundFile");
  if (file.empty()) return;
  const foundation::CSoundSignalCfg ringOut(foundation::CSoundSignalCfg::RingOut);
  m_host.PlaySoundFile(ringOut.GetVolume(), CurrentDevice(), file);
}

}  // namespace ui
