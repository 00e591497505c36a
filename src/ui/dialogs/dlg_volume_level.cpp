/*
 * Shows and changes one gain, which is a station's receive volume while perStation() holds and a
 * device's output gain otherwise. SetDevice chooses the station, device and channel and ends in
 * ShowLevel, which reads the stored gain, sends it to the host and moves the bar. The arrow keys
 * work the other way: stepLevel moves the bar, then ApplyLevel turns the bar's position into a
 * gain, sends it and stores it. The level has no field of its own here, so the bar's position is
 * what the next step starts from.
 */
#include "ui/dialogs/dlg_volume_level.h"

#include "engine/link_settings.h"
#include "foundation/globals.h"
#include "foundation/radio_channel_groups.h"
#include "foundation/radiostation_accessors.h"
#include "foundation/radiostation_cfg.h"
#include "foundation/reg_flush_thread.h"
#include "foundation/sound_signal_cfg.h"
#include "foundation/station_list.h"
#include "ui/dialogs/level_bar.h"
#include "ui/dialogs/level_scale.h"
#include "ui/window/command_label.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace ui {

namespace {

const QString kCaption = QStringLiteral("Громкость");
// The ring-back signal's tone when it has no file.
constexpr int kTestToneMs = 1000;
constexpr int kTestToneHz = 425;

}  // namespace

CDlgVolumeLevel::CDlgVolumeLevel(QWidget* mainWindow, DialogServices services, SoundDialogHost& host)
    : CDlgBase(mainWindow, std::move(services), kIDD, kCaption),
      m_host(host),
      m_TestButton(new QPushButton(QStringLiteral("Тест"), this)),
      m_LevelBar(NewLevelBar(this)),
      m_UpButton(new QPushButton(this)),
      m_DownButton(new QPushButton(this)) {
  m_LevelBar->setFixedWidth(40);
  auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(m_LevelBar);
  auto* keys = new QVBoxLayout;
  layout->addLayout(keys);
  for (QPushButton* key : {m_TestButton, m_UpButton, m_DownButton, close}) {
    key->setFixedSize(60, 48);
    key->setFocusPolicy(Qt::NoFocus);
    // The keys are narrow: a caption is wrapped and made smaller until it shows whole.
    FitCommandLabel(*key, key->text());
    keys->addWidget(key);
  }
  connect(m_TestButton, &QPushButton::clicked, this, [this] { OnTest(); });
  connect(m_UpButton, &QPushButton::clicked, this, [this] { OnLevelUp(); });
  connect(m_DownButton, &QPushButton::clicked, this, [this] { OnLevelDown(); });
  connect(close, &QPushButton::clicked, this, [this] { OnOK(); });
}

void CDlgVolumeLevel::InitControls() {
  m_UpButton->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
  m_DownButton->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
  m_LevelBar->setRange(0, kLevelBarMax);
}

int CDlgVolumeLevel::LevelPosition() const { return m_LevelBar->value(); }

// The flag is read at each call and not remembered from SetDevice. An empty station, the intercom,
// goes by the device's gain whatever the flag says.
bool CDlgVolumeLevel::perStation() const { return !m_Station.empty() && foundation::g_VolumeOnControlConfigKey != 0; }

void CDlgVolumeLevel::SetDevice(const std::string& station) {
  RestartVisibleTimer();
  m_Station = station;
  if (station.empty()) {
    m_Device = engine::CLinkSettings::GetCurrentReciveDevice();
    setWindowTitle(kCaption);
  } else {
    if (foundation::g_VolumeOnControlConfigKey != 0) {
      int channel = 0;
      m_Device = foundation::RadioChannelGroups::GetGroup1Device(station, channel);
      // No other place writes m_nChannel, so for the other targets it keeps its former value; the
      // calls that set a device's gain don't use it.
      m_nChannel = channel;
    } else {
      foundation::CRadiostationCfg record;
      m_Device = record.GetCurrentReciveDevice(station);
    }
    const std::string description = foundation::Radiostation_GetDescription(station);
    setWindowTitle(QString::fromStdString(description.empty() ? station : description));
  }
  ShowLevel(m_Device);
}

void CDlgVolumeLevel::ShowLevel(const std::string& device) {
  if (device.empty()) return;
  double gain = 1.0;
  bool taken = false;
  if (perStation()) {
    foundation::Radiostation_GetReciveVolume(m_Station, gain);
    taken = m_host.SendRadiostationVolume(static_cast<std::uint32_t>(m_nChannel), device, gain);
  } else {
    // With nothing stored the gain is 1.0, which GainToLevel puts at 50, the middle of the bar.
    gain = m_Config.getReal(kSpeechDevicesSection, OutputLevelKey(device), 1.0);
    taken = m_host.SetOutputGain(device, gain);
  }
  // If the host refuses the gain outside setup mode, the bar keeps the position it had.
  if (taken || foundation::g_SetupMode != 0) m_LevelBar->setValue(GainToLevel(gain));
}

// Returns 0 just for an empty device. A refused gain also gives 1, so the result does not tell
// whether the host took it.
int CDlgVolumeLevel::ApplyLevel(const std::string& device) {
  if (device.empty()) return 0;
  const double gain = LevelToGain(LevelPosition());
  const bool station = perStation();
  const bool taken = station ? m_host.SendRadiostationVolume(static_cast<std::uint32_t>(m_nChannel), device, gain)
                             : m_host.SetOutputGain(device, gain);
  // A refusal stores nothing and keeps the target whole, channel included: the next press tries the same
  // station's channel again.
  if (!taken && foundation::g_SetupMode == 0) return 1;
  // Storing uses the same choice of target as sending, taken once above, so both halves of one
  // press go to the same place.
  if (station)
    foundation::Radiostation_SetReciveVolume(m_Station, gain);
  else
    m_Config.setReal(kSpeechDevicesSection, OutputLevelKey(device), gain);
  foundation::RequestRegistryFlush();
  return 1;
}

void CDlgVolumeLevel::OnLevelUp() { stepLevel(LevelStepUp(LevelPosition())); }

void CDlgVolumeLevel::OnLevelDown() { stepLevel(LevelStepDown(LevelPosition())); }

// The bar must move before ApplyLevel, which reads its gain from the bar. One step up from 50
// gives 60, sent as 60 / 50 = 1.2.
void CDlgVolumeLevel::stepLevel(int position) {
  PlayClickSound();
  RestartVisibleTimer();
  m_LevelBar->setValue(position);
  ApplyLevel(m_Device);
}

void CDlgVolumeLevel::OnTest() {
  PlayClickSound();
  RestartVisibleTimer();
  const foundation::CSoundSignalCfg ringOut(foundation::CSoundSignalCfg::RingOut);
  if (ringOut.HasSoundFile())
    m_host.PlaySoundFile(ringOut.GetVolume(), m_Device, ringOut.GetSoundFile());
  else
    m_host.PlaySine(ringOut.GetVolume(), m_Device, kTestToneMs, kTestToneHz, 0);
}

}  // namespace ui
