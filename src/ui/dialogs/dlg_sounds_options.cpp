/*
 * Lets the operator tune one sound signal at a time, with the settings of all eleven cached in
 * m_signals. The constructor builds and wires the controls; InitControls fills the list, loads the
 * cache and selects signal 1. Choosing a signal reads its settings from the configuration again
 * and shows them. A change goes from the control into the cache, then into the configuration,
 * followed by a request to flush it. Signal numbers start at 1, and 0 means no selection, which is
 * checked before the cache is touched.
 */
#include "ui/dialogs/dlg_sounds_options.h"

#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "foundation/reg_flush_thread.h"
#include "foundation/sound_signal_cfg.h"
#include "ui/dialogs/level_bar.h"
#include "ui/dialogs/level_scale.h"
#include "ui/dialogs/owner_drawn_controls.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>

namespace ui {

namespace {

constexpr const char* kSoundsSection = "SoundsParameters";
// The buzzer's trial: two tones for a second.
constexpr int kBuzzerMs = 1000;
constexpr int kBuzzerHz1 = 510;
constexpr int kBuzzerHz2 = 560;

}  // namespace

CSoundsOptionsDlg::CSoundsOptionsDlg(QWidget* mainWindow, DialogServices services, SoundDialogHost& host)
    : CDlgBase(mainWindow, std::move(services), kIDD, QStringLiteral("Акустические сигналы")),
      m_host(host),
      m_UpButton(new QPushButton(this)),
      m_DownButton(new QPushButton(this)),
      m_PlayButton(new QPushButton(QStringLiteral("Проиграть"), this)),
      m_EnableButton(new QPushButton(this)),
      m_VolumeBar(NewLevelBar(this)),
      m_SignalList(new CMyComboBox(this)) {
  // A checkable key holds the on/off state itself. Qt toggles it before emitting clicked, so
  // OnEnable already reads the new state.
  m_EnableButton->setCheckable(true);
  auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_SignalList);
  auto* row = new QHBoxLayout;
  layout->addLayout(row);
  auto* volume = new QGroupBox(QStringLiteral("Громкость"), this);
  auto* volumeLayout = new QHBoxLayout(volume);
  volumeLayout->addWidget(m_VolumeBar);
  auto* steps = new QVBoxLayout;
  volumeLayout->addLayout(steps);
  steps->addWidget(m_UpButton);
  steps->addWidget(m_DownButton);
  row->addWidget(volume);
  auto* keys = new QVBoxLayout;
  row->addLayout(keys);
  for (QPushButton* key : {m_PlayButton, m_EnableButton, close}) keys->addWidget(key);
  for (QPushButton* key : {m_UpButton, m_DownButton, m_PlayButton, m_EnableButton, close}) {
    key->setMinimumSize(60, 48);
    key->setFocusPolicy(Qt::NoFocus);
  }
  // QComboBox emits activated only for the user's own choice, so SelectSignal, which sets the
  // index from code, neither sounds the click nor reloads the settings.
  connect(m_SignalList, &QComboBox::activated, this, [this] { OnSignalSelected(); });
  connect(m_EnableButton, &QPushButton::clicked, this, [this] { OnEnable(); });
  connect(m_UpButton, &QPushButton::clicked, this, [this] { OnVolumeUp(); });
  connect(m_DownButton, &QPushButton::clicked, this, [this] { OnVolumeDown(); });
  connect(m_PlayButton, &QPushButton::clicked, this, [this] { OnPlay(); });
  connect(close, &QPushButton::clicked, this, [this] { OnClose(); });
}

void CSoundsOptionsDlg::InitControls() {
  m_SignalList->clear();
  // The names must stand in signal-number order, because a row's index plus one is taken as its
  // number.
  for (const std::string_view name : foundation::g_SoundSignalNames)
    m_SignalList->addItem(QString::fromUtf8(name.data(), static_cast<int>(name.size())));
  FitComboBox(m_SignalList);
  for (int number = 1; number <= kSignals; ++number) loadSignal(number);
  m_PlayButton->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  m_UpButton->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
  m_DownButton->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
  SelectSignal(1);
}

// Row 0 gives signal 1 and row 10 gives signal 11; the index -1 of an empty selection gives 0.
int CSoundsOptionsDlg::CurrentSignal() const {
  const int index = m_SignalList->currentIndex();
  return index >= 0 && index < kSignals ? index + 1 : 0;
}

// Shows the cached settings without reading the configuration, so the signal must have been loaded
// before. Number 0 sets index -1, which clears the selection and leaves the other controls as they
// were.
void CSoundsOptionsDlg::SelectSignal(int number) {
  m_SignalList->setCurrentIndex(number - 1);
  if (CurrentSignal() != 0) showSignal(number);
}

// The number must be 1 to 11, as signal() indexes the cache with number - 1 and does not check it.
// The defaults passed here make a signal with nothing stored enabled at volume 50.
void CSoundsOptionsDlg::loadSignal(int number) {
  const foundation::CSoundSignalCfg config(static_cast<std::uint32_t>(number));
  signal(number) = {m_Config.getBoolean(kSoundsSection, config.GetEnableKey(), true),
                    m_Config.getInteger(kSoundsSection, config.GetVolumeKey(), 50)};
}

void CSoundsOptionsDlg::showSignal(int number) {
  const Signal& shown = signal(number);
  // QProgressBar ignores a value outside its range, so without the clamp an odd stored volume
  // would leave the previous signal's level standing. The cached value itself is not clamped.
  m_VolumeBar->setValue(std::clamp(shown.volume, 0, kLevelBarMax));
  m_EnableButton->setChecked(shown.enabled);
  m_EnableButton->setIcon(style()->standardIcon(shown.enabled ? QStyle::SP_MediaVolume : QStyle::SP_MediaVolumeMuted));
}

// Copies both controls into the cache, although OnEnable then writes only the flag. The icon is
// renewed here because showSignal does not run after a click on the key.
void CSoundsOptionsDlg::takeSignal(int number) {
  signal(number) = {m_EnableButton->isChecked(), m_VolumeBar->value()};
  m_EnableButton->setIcon(
      style()->standardIcon(m_EnableButton->isChecked() ? QStyle::SP_MediaVolume : QStyle::SP_MediaVolumeMuted));
}

void CSoundsOptionsDlg::saveEnabled(int number) {
  const bool enabled = signal(number).enabled;
  m_host.SetSignalEnabled(static_cast<std::uint32_t>(number), enabled);
  m_Config.setBoolean(kSoundsSection, foundation::CSoundSignalCfg(static_cast<std::uint32_t>(number)).GetEnableKey(),
                      enabled);
  foundation::RequestRegistryFlush();
}

// Unlike saveEnabled, this tells the host nothing: the new volume goes to the configuration alone.
void CSoundsOptionsDlg::saveVolume(int number) {
  m_Config.setInteger(kSoundsSection, foundation::CSoundSignalCfg(static_cast<std::uint32_t>(number)).GetVolumeKey(),
                      signal(number).volume);
  foundation::RequestRegistryFlush();
}

void CSoundsOptionsDlg::OnSignalSelected() {
  RestartVisibleTimer();
  PlayClickSound();
  if (const int number = CurrentSignal(); number != 0) {
    loadSignal(number);
    showSignal(number);
  }
}

void CSoundsOptionsDlg::OnEnable() {
  RestartVisibleTimer();
  PlayClickSound();
  if (const int number = CurrentSignal(); number != 0) {
    takeSignal(number);
    saveEnabled(number);
  }
}

void CSoundsOptionsDlg::OnVolumeUp() { stepVolume(LevelStepUp(m_VolumeBar->value())); }

void CSoundsOptionsDlg::OnVolumeDown() { stepVolume(LevelStepDown(m_VolumeBar->value())); }

// The position is stored as given, so the caller must pass one within the bar's range. With no
// signal selected the click still sounds and the window timer restarts, but the bar stays where it
// is.
void CSoundsOptionsDlg::stepVolume(int position) {
  PlayClickSound();
  RestartVisibleTimer();
  const int number = CurrentSignal();
  if (number == 0) return;
  m_VolumeBar->setValue(position);
  signal(number).volume = position;
  saveVolume(number);
}

void CSoundsOptionsDlg::OnPlay() {
  RestartVisibleTimer();
  PlayClickSound();
  if (const int number = CurrentSignal(); number != 0) playSignal(number);
}

void CSoundsOptionsDlg::playSignal(int number) {
  if (number == foundation::CSoundSignalCfg::Buzzer) {
    const foundation::CSoundSignalCfg buzzer(foundation::CSoundSignalCfg::Buzzer);
    // The host plays the buzzer directly, for 1000 ms at 510 and 560 Hz. Its volume comes from a
    // freshly built CSoundSignalCfg, not from this dialog's cache.
    m_host.PlaySine(buzzer.GetVolume(), m_host.GetDefaultSoundPlayDevice(), kBuzzerMs, kBuzzerHz1, kBuzzerHz2);
    return;
  }
  // The click that every handler sounds first is the trial of the click signal.
  if (number == foundation::CSoundSignalCfg::Click) return;
  // The other signals are played by whoever reads the link queue; the message carries just the
  // signal number as a 32-bit value.
  const auto kind = static_cast<std::uint32_t>(number);
  m_services.linkQueue.Post(foundation::PLAY_SOUND_SIGNAL, sizeof kind, &kind);
}

// Every change was written when it was made; writing all the signals again here would put back the values
// this dialog last read over those set on the web page since. Closing puts the changes on disk.
void CSoundsOptionsDlg::OnClose() {
  // A buzzer trial lasts a second, so it may still be sounding when the window is closed.
  m_host.StopPlaying(m_host.GetDefaultSoundPlayDevice());
  OnOK();
}

}  // namespace ui
