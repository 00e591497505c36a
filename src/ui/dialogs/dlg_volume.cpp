/*
 * Fits the general level panel to playback by supplying the device list, the settings key and the
 * call that applies a gain, and adds a test key that plays a signal's sound file on the current
 * device.
 */
#include "ui/dialogs/dlg_volume.h"

#include "foundation/sound_signal_cfg.h"
#include "ui/dialogs/level_scale.h"

#include <QPushButton>

namespace ui {

CDlgVolume::CDlgVolume(QWidget* mainWindow, DialogServices services, SoundDialogHost& host)
    : CDlgLevelPanel(mainWindow, std::move(services), host, kIDD, QStringLiteral("Уровень выходного сигнала "),
                     new QPushButton(QStringLiteral("Тест"))) {
  connect(&ColumnButton(0), &QPushButton::clicked, this, [this] { OnTest(); });
}

std::vector<std::string> CDlgVolume::ListDevices() { return m_host.GetSoundDeviceList(1); }

CDlgLevelPanel::LevelSetting CDlgVolume::LevelSettingOf(const std::string& device) const {
  return {kSpeechDevicesSection, OutputLevelKey(device)};
}

bool CDlgVolume::SendGain(const std::string& device, double gain) { return m_host.SetOutputGain(device, gain); }

void CDlgVolume::OnTest() {
  PlayClickSound();
  RestartVisibleTimer();
  const foundation::CSoundSignalCfg ringOut(foundation::CSoundSignalCfg::RingOut);
  const std::string file = ringOut.GetSoundFile();
  // With no file the key just clicks and restarts the timer; no tone takes its place, unlike in
  // CDlgVolumeLevel::OnTest.
  if (file.empty()) return;
  m_host.PlaySoundFile(ringOut.GetVolume(), CurrentDevice(), file);
}

}  // namespace ui
