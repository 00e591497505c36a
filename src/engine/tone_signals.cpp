// engine/tone_signals.cpp - The operator's tone signals: each played once on the default play device,
// from the operator's WAV file or else as a built-in tone pattern, and the repetition of the busy,
// blocked, held, ring-in and ring-back signals. The repetition timers only post their expiry to the link
// queue, so the counters and every play run on the link thread.
#include "engine/link_thread.h"

#include "foundation/globals.h"
#include "foundation/sound_signal_cfg.h"
#include "platform/trace.h"

#include <chrono>

namespace engine {

using foundation::CSoundSignalCfg;

/// A burst of f1 (+ f2) for `duration` ms, then `silence` ms, `pulses` times; f3 replaces f1 on every
/// second burst. Zero pulses: one burst without silence.
struct TonePattern {
  int duration, f1, f2, f3, silence, pulses;
};

/// One signal of the play family: its guard and file in the engine's copy of the settings, its kind (for
/// the volume) and the pattern played without a file. A `silence` copy, when given, replaces the pattern's
/// silence by the current value of that period.
struct ToneSignal {
  int LinkSoundSettings::*enable;
  std::string LinkSoundSettings::*file;
  std::uint32_t kind;
  TonePattern pattern;
  int LinkSoundSettings::*silence = nullptr;
  /// Silences the play device first.
  bool interrupts = false;
};

namespace {

using S = LinkSoundSettings;
constexpr ToneSignal kClick{&S::EnableClickSoundFile, &S::ClickSoundFile, CSoundSignalCfg::Click, {10, 2501, 3001, 0, 0, 0}};
constexpr ToneSignal kUrgentCall{&S::EnableUrgentCallSoundFile, &S::UrgentCallSoundFile, CSoundSignalCfg::UrgentCall,
                                 {100, 500, 0, 1001, 100, 6}};
constexpr ToneSignal kBusy{&S::EnableBusySoundFile, &S::BusySoundFile, CSoundSignalCfg::Busy, {500, 350, 440, 0, 0, 0}};
constexpr ToneSignal kError{&S::EnableErrorSoundFile, &S::ErrorSoundFile, CSoundSignalCfg::Error,
                            {125, 350, 440, 350, 0, 6}, &S::ErrorSoundPeriod};
constexpr ToneSignal kRingOut{&S::EnableRingOutSoundFile, &S::RingOutSoundFile, CSoundSignalCfg::RingOut,
                              {1000, 425, 0, 0, 0, 0}};
constexpr ToneSignal kHeld{&S::EnableHeldSoundFile, &S::HeldSoundFile, CSoundSignalCfg::Held, {100, 751, 0, 0, 0, 0}};
constexpr ToneSignal kBlocked{&S::EnableBlockedSoundFile, &S::BlockedSoundFile, CSoundSignalCfg::Blocked,
                              {50, 1801, 0, 0, 0, 0}};
constexpr ToneSignal kOverload{&S::EnableOverloadSoundFile, &S::OverloadSoundFile, CSoundSignalCfg::Overload,
                               {500, 425, 0, 1001, 0, 6}, &S::OverloadSoundPeriod};
constexpr ToneSignal kUnreachable{&S::EnableUreachebleSoundFile, &S::UreachebleSoundFile, CSoundSignalCfg::Unreachable,
                                  {500, 1001, 0, 0, 0, 4}, &S::UreachebleSoundPeriod, true};

/// The ring-in tones without a file: with the buzzer an endless tone (until the device's players are
/// stopped), without it a ring shortened while the operator talks.
constexpr int kEndless = -1;
constexpr int kRingLongMs = 1000;
constexpr int kRingShortMs = 200;

void TraceTimerHandler(const char* edge, const char* name) { CTRACE(5, "{} - {}", edge, name); }

}  // namespace

/// Plays `signal` once on the endpoint's default play device. Nothing without the USB side or the endpoint.
void CLinkThread::PlaySoundSignal(const ToneSignal& signal) {
  const LinkSoundSettings settings = GetSoundSettings();
  if (settings.*signal.enable == 0 || !m_UsbMonitor || !m_EndPoint) return;
  const int volume = CSoundSignalCfg(signal.kind).GetVolume();
  const std::string device = m_EndPoint->GetDefaultSoundPlayDevice();
  const std::string documenting = m_EndPoint->GetSoundTelefoneDocumentizeDevice();
  if (signal.interrupts) m_UsbMonitor->PlayingListDelete(device);
  const std::string& file = settings.*signal.file;
  if (!file.empty()) {
    m_UsbMonitor->Usb_PlaySoundFile(volume, device, documenting, file);
    return;
  }
  const TonePattern& p = signal.pattern;
  const int silence = signal.silence != nullptr ? settings.*signal.silence : p.silence;
  m_UsbMonitor->Usb_PlaySine(volume, device, documenting, p.duration, p.f1, p.f2, p.f3, silence, p.pulses);
}

void CLinkThread::PlayClickSound() { PlaySoundSignal(kClick); }
void CLinkThread::PlayUrgentCallSound() { PlaySoundSignal(kUrgentCall); }
void CLinkThread::PlayBusySound() { PlaySoundSignal(kBusy); }
void CLinkThread::PlayErrorSound() { PlaySoundSignal(kError); }
void CLinkThread::PlayRingOutSound() { PlaySoundSignal(kRingOut); }
void CLinkThread::PlayHeldSound() { PlaySoundSignal(kHeld); }
void CLinkThread::PlayBlockedSound() { PlaySoundSignal(kBlocked); }
void CLinkThread::PlayOverloadSound() { PlaySoundSignal(kOverload); }
void CLinkThread::PlayUreachebleSound() { PlaySoundSignal(kUnreachable); }

void CLinkThread::PlayRingInSound() {
  if (!m_UsbMonitor || !m_EndPoint) return;
  const LinkSoundSettings settings = GetSoundSettings();
  const std::string device = m_EndPoint->GetDefaultSoundPlayDevice();
  const std::string documenting = m_EndPoint->GetSoundTelefoneDocumentizeDevice();
  if (!settings.RingInSoundFile.empty()) {
    if (settings.EnableRingInSoundFile == 0) return;
    const int volume = CSoundSignalCfg(CSoundSignalCfg::RingIn).GetVolume();
    m_UsbMonitor->Usb_PlaySoundFile(volume, device, documenting, settings.RingInSoundFile);
    return;
  }
  const CSoundSignalCfg ringIn(CSoundSignalCfg::RingIn);
  const CSoundSignalCfg buzzer(CSoundSignalCfg::Buzzer);
  const bool ringOn = ringIn.IsEnabled();
  const bool buzzerOn = buzzer.IsEnabled();
  if (ringOn && buzzerOn) {
    m_UsbMonitor->Usb_PlaySine(buzzer.GetVolume(), device, documenting, kEndless, 510, 560, 0, 0, 0);
  } else if (ringOn) {
    const int duration = m_EstablishedCalls.IsEmpty() ? kRingLongMs : kRingShortMs;
    m_UsbMonitor->Usb_PlaySine(ringIn.GetVolume(), device, documenting, duration, 601, 1801, 0, 0, 0);
  } else if (buzzerOn) {
    m_UsbMonitor->Usb_PlaySine(buzzer.GetVolume(), device, documenting, kRingLongMs, 510, 560, 0, 0, 0);
  }
}

void CLinkThread::PlaySignalOfKind(std::uint32_t kind) {
  switch (kind) {
    case CSoundSignalCfg::RingOut: PlayRingOutSound(); break;
    case CSoundSignalCfg::Busy: StartBusySound(); break;
    case CSoundSignalCfg::Click: break;  // the click that came with the request was this signal
    case CSoundSignalCfg::Error: PlayErrorSound(); break;
    case CSoundSignalCfg::Blocked: PlayBlockedSound(); break;
    case CSoundSignalCfg::RingIn: PlayRingInSound(); break;
    case CSoundSignalCfg::Overload: PlayOverloadSound(); break;
    case CSoundSignalCfg::Unreachable: PlayUreachebleSound(); break;
    case CSoundSignalCfg::UrgentCall: PlayUrgentCallSound(); break;
    case CSoundSignalCfg::Held: PlayHeldSound(); break;
    default: CTRACE(2, "LinkThread: no sound signal of kind {} to play", kind); break;
  }
}

void CLinkThread::SignalError() {
  if (GetSoundSettings().EnableErrorSoundFile != 0) PlayErrorSound();
}

void CLinkThread::SignalUnreachable() {
  if (foundation::g_StartupComplete.load() != 0 && foundation::g_UsbDevicesReady.load() != 0) PlayUreachebleSound();
}

bool CLinkThread::StartRepeatedSignal(std::optional<CLinkTimer>& timer, int periodMs, const char* name) {
  if (!timer) return false;
  if (periodMs <= 0) {
    // A timer without a period would repeat without pause: the signal sounds once.
    CTRACE(3, "LinkThread: {} period {} ms; the signal is not repeated", name, periodMs);
    return false;
  }
  timer->startPeriodic(std::chrono::milliseconds(periodMs));
  return true;
}

void CLinkThread::StartBusySound() {
  const LinkSoundSettings settings = GetSoundSettings();
  if (settings.EnableBusySoundFile == 0) return;
  m_BusySoundCount = 0;
  if (m_BusySoundTimer && m_BusySoundTimer->isRunning()) return;
  PlayBusySound();
  StartRepeatedSignal(m_BusySoundTimer, settings.BusySoundPeriod, "BusySoundPeriod");
}

void CLinkThread::StartSwitchBlockedSound() {
  const LinkSoundSettings settings = GetSoundSettings();
  if (settings.EnableBlockedSoundFile == 0) return;
  m_SwitchBlockedSoundCount = 0;
  if (m_SwitchBlockedSoundTimer && m_SwitchBlockedSoundTimer->isRunning()) return;
  PlayBlockedSound();
  StartRepeatedSignal(m_SwitchBlockedSoundTimer, settings.BlockedSoundFilePeriod, "BlockedSoundFilePeriod");
}

void CLinkThread::StopSwitchBlockedSound() {
  m_SwitchBlockedSoundCount = 0;
  if (m_SwitchBlockedSoundTimer) m_SwitchBlockedSoundTimer->stop();
}

void CLinkThread::StartRemoteHoldSound() {
  const LinkSoundSettings settings = GetSoundSettings();
  if (settings.EnableHeldSoundFile == 0 || IsRemoteHoldSoundRunning()) return;
  PlayHeldSound();
  StartRepeatedSignal(m_RemoteHoldSoundTimer, settings.HeldSoundPeriod, "HeldSoundPeriod");
}

bool CLinkThread::IsBusySoundRunning() const { return m_BusySoundTimer && m_BusySoundTimer->isRunning(); }
bool CLinkThread::IsSwitchBlockedSoundRunning() const {
  return m_SwitchBlockedSoundTimer && m_SwitchBlockedSoundTimer->isRunning();
}
bool CLinkThread::IsRemoteHoldSoundRunning() const { return m_RemoteHoldSoundTimer && m_RemoteHoldSoundTimer->isRunning(); }

void CLinkThread::OnBusySoundAgain() {
  TraceTimerHandler("Enter", "OnBusySoundAgain");
  if (m_BusySoundCount >= 5) {
    m_BusySoundCount = 0;
    m_BusySoundTimer->stop();
  } else {
    PlayBusySound();
    ++m_BusySoundCount;
  }
  TraceTimerHandler("Exit", "OnBusySoundAgain");
}

void CLinkThread::OnSwitchBlockedSoundAgain() {
  TraceTimerHandler("Enter", "OnSwitchBlockedSoundAgain");
  PlayBlockedSound();
  ++m_SwitchBlockedSoundCount;
  TraceTimerHandler("Exit", "OnSwitchBlockedSoundAgain");
}

void CLinkThread::OnRingInSoundAgain() {
  TraceTimerHandler("Enter", "OnRingInSoundAgain");
  PlayRingInSound();
  TraceTimerHandler("Exit", "OnRingInSoundAgain");
}

void CLinkThread::OnRingOutSoundAgain() {
  TraceTimerHandler("Enter", "OnRingOutSoundAgain");
  PlayRingOutSound();
  TraceTimerHandler("Exit", "OnRingOutSoundAgain");
}

void CLinkThread::OnRemoteHoldSoundAgain() {
  TraceTimerHandler("Enter", "OnRemoteHoldSoundAgain");
  PlayHeldSound();
  TraceTimerHandler("Exit", "OnRemoteHoldSoundAgain");
}

}  // namespace engine
