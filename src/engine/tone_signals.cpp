// engine/tone_signals.cpp - The operator's tone signals: each played once on the default play device,
// from the operator's WAV file or else as a built-in tone pattern, the busy and blocked series and the
// repeated ring-in, ring-back and held signals.
#include "engine/tone_signals.h"

#include "engine/ports/endpoint_port.h"
#include "engine/ports/usb_monitor_port.h"
#include "foundation/call_token_queue.h"
#include "foundation/globals.h"
#include "foundation/sound_signal_cfg.h"
#include "platform/trace.h"

#include <chrono>
#include <utility>

namespace engine {

using foundation::CSoundSignalCfg;

/// A burst of f1 (+ f2) for `duration` ms, then `silence` ms, `pulses` times; f3 replaces f1 on every
/// second burst. Zero pulses: one burst without silence.
struct TonePattern {
  // The signals below fill these fields by position, so their order must not change. {100, 500, 0,
  // 1001, 100, 6} means six bursts of 100 ms, alternating between 500 and 1001, with 100 ms of
  // silence after each.
  int duration, f1, f2, f3, silence, pulses;
};

/// One signal of the play family: its guard and file in the engine's copy of the settings, its kind (for
/// the volume) and the pattern played without a file. A `silence` copy, when given, replaces the pattern's
/// silence by the current value of that period.
struct ToneSignal {
  // Pointers to members, not values: the constants stay fixed while PlaySoundSignal applies them
  // to the settings copied for that one playing.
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
// A single 500 ms burst. The busy series comes from m_BusySoundTimer playing it again, not from
// the pulse count.
constexpr ToneSignal kBusy{&S::EnableBusySoundFile, &S::BusySoundFile, CSoundSignalCfg::Busy, {500, 350, 440, 0, 0, 0}};
// f3 equals f1, so all six bursts sound alike. The silence of 0 is only a placeholder, as
// ErrorSoundPeriod replaces it: with a period of 300 each 125 ms burst is followed by 300 ms of
// silence.
constexpr ToneSignal kError{&S::EnableErrorSoundFile, &S::ErrorSoundFile, CSoundSignalCfg::Error,
                            {125, 350, 440, 350, 0, 6}, &S::ErrorSoundPeriod};
constexpr ToneSignal kRingOut{&S::EnableRingOutSoundFile, &S::RingOutSoundFile, CSoundSignalCfg::RingOut,
                              {1000, 425, 0, 0, 0, 0}};
constexpr ToneSignal kHeld{&S::EnableHeldSoundFile, &S::HeldSoundFile, CSoundSignalCfg::Held, {100, 751, 0, 0, 0, 0}};
constexpr ToneSignal kBlocked{&S::EnableBlockedSoundFile, &S::BlockedSoundFile, CSoundSignalCfg::Blocked,
                              {50, 1801, 0, 0, 0, 0}};
constexpr ToneSignal kOverload{&S::EnableOverloadSoundFile, &S::OverloadSoundFile, CSoundSignalCfg::Overload,
                               {500, 425, 0, 1001, 0, 6}, &S::OverloadSoundPeriod};
// The closing `true` sets `interrupts`; of these signals only this one stops what is playing on
// the device before it sounds.
constexpr ToneSignal kUnreachable{&S::EnableUreachebleSoundFile, &S::UreachebleSoundFile, CSoundSignalCfg::Unreachable,
                                  {500, 1001, 0, 0, 0, 4}, &S::UreachebleSoundPeriod, true};

/// The ring-in tones without a file: with the buzzer an endless tone (until the device's players are
/// stopped), without it a ring shortened while the operator talks.
constexpr int kEndless = -1;
constexpr int kRingLongMs = 1000;
constexpr int kRingShortMs = 200;
/// The ring-in period while the buzzer sounds: the buzzer rings on by itself, so the signal practically
/// never repeats.
constexpr std::chrono::milliseconds kBuzzerRingInPeriod{4294967295LL};

void TraceTimerHandler(const char* edge, const char* name) { CTRACE(5, "{} - {}", edge, name); }

}  // namespace

// No timer exists yet. Until CreateTimers runs, the Start methods sound their signal once without
// repeating it and the Is...Running methods answer false.
CToneSignals::CToneSignals(UsbMonitorPort* usbMonitor, const std::unique_ptr<EndPointPort>& endPoint,
                           const foundation::CCallTokenQueue& establishedCalls, platform::TimerService& timers,
                           CLinkTimer::PostExpiry postExpiry)
    : m_UsbMonitor(usbMonitor),
      m_EndPoint(endPoint),
      m_EstablishedCalls(establishedCalls),
      m_Timers(timers),
      m_PostExpiry(std::move(postExpiry)) {}

// Hands out a copy made under the lock, so a caller works with one consistent set of settings even
// if SetSoundSettings replaces them meanwhile.
LinkSoundSettings CToneSignals::GetSoundSettings() const {
  std::lock_guard lock(m_SettingsMutex);
  return m_SoundSettings;
}

void CToneSignals::SetSoundSettings(const LinkSoundSettings& settings) {
  std::lock_guard lock(m_SettingsMutex);
  m_SoundSettings = settings;
}

// Each timer carries its own notifier, the same value by which FixedTimer finds it. Calling this
// again replaces the timers, which ends any repetition in progress.
void CToneSignals::CreateTimers() {
  m_SwitchBlockedSoundTimer.emplace(m_Timers, LinkTimerNotifier::OnSwitchBlockedSoundAgain, m_PostExpiry);
  m_BusySoundTimer.emplace(m_Timers, LinkTimerNotifier::OnBusySoundAgain, m_PostExpiry);
  m_RingInSoundTimer.emplace(m_Timers, LinkTimerNotifier::OnRingInSoundAgain, m_PostExpiry);
  m_RingOutSoundTimer.emplace(m_Timers, LinkTimerNotifier::OnRingOutSoundAgain, m_PostExpiry);
  m_RemoteHoldSoundTimer.emplace(m_Timers, LinkTimerNotifier::OnRemoteHoldSoundAgain, m_PostExpiry);
}

// Removes only the ring-in, ring-back and held timers; the busy and blocked series keep theirs.
// Afterwards those three signals can still sound, but do not repeat until CreateTimers runs again.
void CToneSignals::DeleteCallSignalTimers() {
  // The ring-in timer goes first, so that nothing rings again once the play device is silenced.
  m_RingInSoundTimer.reset();
  if (m_UsbMonitor && m_EndPoint) m_UsbMonitor->PlayingListDelete(m_EndPoint->GetDefaultSoundPlayDevice());
  m_RingOutSoundTimer.reset();
  m_RemoteHoldSoundTimer.reset();
}

// Returns the address of the slot, not of the timer, so a non-null result may still point to an
// empty optional. Null means the notifier belongs to none of these five timers.
std::optional<CLinkTimer>* CToneSignals::FixedTimer(LinkTimerNotifier notifier) {
  switch (notifier) {
    case LinkTimerNotifier::OnSwitchBlockedSoundAgain: return &m_SwitchBlockedSoundTimer;
    case LinkTimerNotifier::OnBusySoundAgain: return &m_BusySoundTimer;
    case LinkTimerNotifier::OnRingInSoundAgain: return &m_RingInSoundTimer;
    case LinkTimerNotifier::OnRingOutSoundAgain: return &m_RingOutSoundTimer;
    case LinkTimerNotifier::OnRemoteHoldSoundAgain: return &m_RemoteHoldSoundTimer;
    default: return nullptr;
  }
}

/// Plays `signal` once on the endpoint's default play device. Nothing without the USB side or the endpoint.
void CToneSignals::PlaySoundSignal(const ToneSignal& signal) {
  const LinkSoundSettings settings = GetSoundSettings();
  // The enable flag guards the whole signal, not just its file: at 0 the built-in pattern is not
  // played either.
  if (settings.*signal.enable == 0 || !m_UsbMonitor || !m_EndPoint) return;
  const int volume = CSoundSignalCfg(signal.kind).GetVolume();
  const std::string device = m_EndPoint->GetDefaultSoundPlayDevice();
  const std::string documenting = m_EndPoint->GetSoundTelefoneDocumentizeDevice();
  // Comes after the guard, so a disabled signal does not cut off what is already playing.
  if (signal.interrupts) m_UsbMonitor->PlayingListDelete(device);
  const std::string& file = settings.*signal.file;
  if (!file.empty()) {
    m_UsbMonitor->Usb_PlaySoundFile(volume, device, documenting, file);
    return;
  }
  const TonePattern& p = signal.pattern;
  // The period is read at each playing, so a changed setting applies from the next signal on.
  const int silence = signal.silence != nullptr ? settings.*signal.silence : p.silence;
  m_UsbMonitor->Usb_PlaySine(volume, device, documenting, p.duration, p.f1, p.f2, p.f3, silence, p.pulses);
}

void CToneSignals::PlayClickSound() { PlaySoundSignal(kClick); }
void CToneSignals::PlayUrgentCallSound() { PlaySoundSignal(kUrgentCall); }
void CToneSignals::PlayBusySound() { PlaySoundSignal(kBusy); }
void CToneSignals::PlayErrorSound() { PlaySoundSignal(kError); }
void CToneSignals::PlayRingOutSound() { PlaySoundSignal(kRingOut); }
void CToneSignals::PlayHeldSound() { PlaySoundSignal(kHeld); }
void CToneSignals::PlayBlockedSound() { PlaySoundSignal(kBlocked); }
void CToneSignals::PlayOverloadSound() { PlaySoundSignal(kOverload); }
void CToneSignals::PlayUreachebleSound() { PlaySoundSignal(kUnreachable); }

// Two separate rules decide here. With a file set, EnableRingInSoundFile alone says whether it is
// played. Without one that flag is not looked at, and the ring-in and buzzer entries of
// CSoundSignalCfg choose the tone and its volume.
void CToneSignals::PlayRingInSound() {
  if (!m_UsbMonitor || !m_EndPoint) return;
  const LinkSoundSettings settings = GetSoundSettings();
  const std::string device = m_EndPoint->GetDefaultSoundPlayDevice();
  const std::string documenting = m_EndPoint->GetSoundTelefoneDocumentizeDevice();
  if (!settings.RingInSoundFile.empty()) {
    // A file that is set but disabled means silence; it does not fall back to the tones below.
    if (settings.EnableRingInSoundFile == 0) return;
    const int volume = CSoundSignalCfg(CSoundSignalCfg::RingIn).GetVolume();
    m_UsbMonitor->Usb_PlaySoundFile(volume, device, documenting, settings.RingInSoundFile);
    return;
  }
  const CSoundSignalCfg ringIn(CSoundSignalCfg::RingIn);
  const CSoundSignalCfg buzzer(CSoundSignalCfg::Buzzer);
  const bool ringOn = ringIn.IsEnabled();
  const bool buzzerOn = buzzer.IsEnabled();
  // With both on, the buzzer tone sounds endlessly at the buzzer's volume. Ring-in alone gives the
  // 601 and 1801 tone, the buzzer alone one second of its own tone, and with neither nothing is
  // played.
  if (ringOn && buzzerOn) {
    m_UsbMonitor->Usb_PlaySine(buzzer.GetVolume(), device, documenting, kEndless, 510, 560, 0, 0, 0);
  } else if (ringOn) {
    // With no established call the ring lasts 1000 ms, with at least one 200 ms.
    const int duration = m_EstablishedCalls.IsEmpty() ? kRingLongMs : kRingShortMs;
    m_UsbMonitor->Usb_PlaySine(ringIn.GetVolume(), device, documenting, duration, 601, 1801, 0, 0, 0);
  } else if (buzzerOn) {
    m_UsbMonitor->Usb_PlaySine(buzzer.GetVolume(), device, documenting, kRingLongMs, 510, 560, 0, 0, 0);
  }
}

// Busy is the one kind that starts a timed series here. The others sound once, ring-in and blocked
// included, and leave their timers as they are.
void CToneSignals::PlaySignalOfKind(std::uint32_t kind) {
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

void CToneSignals::SignalError() {
  if (GetSoundSettings().EnableErrorSoundFile != 0) PlayErrorSound();
}

void CToneSignals::SignalUnreachable() {
  // Both flags must be set, so the signal stays silent until start-up is complete and the USB
  // devices are ready.
  if (foundation::g_StartupComplete.load() != 0 && foundation::g_UsbDevicesReady.load() != 0) PlayUreachebleSound();
}

// Only arms the repetition. The callers play the signal themselves first, so it is heard at once
// and the timer adds the repeats; when this returns false the signal has simply sounded once.
bool CToneSignals::StartRepeatedSignal(std::optional<CLinkTimer>& timer, int periodMs, const char* name) {
  if (!timer) return false;
  if (periodMs <= 0) {
    // A timer without a period would repeat without pause: the signal sounds once.
    CTRACE(3, "LinkThread: {} period {} ms; the signal is not repeated", name, periodMs);
    return false;
  }
  timer->startPeriodic(std::chrono::milliseconds(periodMs));
  return true;
}

void CToneSignals::StartBusySound() {
  const LinkSoundSettings settings = GetSoundSettings();
  if (settings.EnableBusySoundFile == 0) return;
  // Reset before the running check, so a new request prolongs a running series instead of starting
  // a second one. After three repeats it brings five more, not the remaining two.
  m_BusySoundCount = 0;
  if (m_BusySoundTimer && m_BusySoundTimer->isRunning()) return;
  PlayBusySound();
  StartRepeatedSignal(m_BusySoundTimer, settings.BusySoundPeriod, "BusySoundPeriod");
}

// Works like StartBusySound, except that its timer handler sets no limit: the series goes on until
// StopSwitchBlockedSound.
void CToneSignals::StartSwitchBlockedSound() {
  const LinkSoundSettings settings = GetSoundSettings();
  if (settings.EnableBlockedSoundFile == 0) return;
  m_SwitchBlockedSoundCount = 0;
  if (m_SwitchBlockedSoundTimer && m_SwitchBlockedSoundTimer->isRunning()) return;
  PlayBlockedSound();
  StartRepeatedSignal(m_SwitchBlockedSoundTimer, settings.BlockedSoundFilePeriod, "BlockedSoundFilePeriod");
}

// Stops the repetition only; a signal already sounding is left to finish.
void CToneSignals::StopSwitchBlockedSound() {
  m_SwitchBlockedSoundCount = 0;
  if (m_SwitchBlockedSoundTimer) m_SwitchBlockedSoundTimer->stop();
}

bool CToneSignals::IsBusySoundRunning() const { return m_BusySoundTimer && m_BusySoundTimer->isRunning(); }
bool CToneSignals::IsSwitchBlockedSoundRunning() const {
  return m_SwitchBlockedSoundTimer && m_SwitchBlockedSoundTimer->isRunning();
}

// The running timer is what keeps a second call from ringing again. Where the timer was not
// started, each call plays the signal anew.
void CToneSignals::StartRingInSound() {
  if (IsRingInSoundRunning()) return;
  PlayRingInSound();
  // With the ring-in entry disabled the signal may still have sounded above, from a file or as the
  // buzzer alone, but it is not repeated.
  if (!m_RingInSoundTimer || !CSoundSignalCfg(CSoundSignalCfg::RingIn).IsEnabled()) return;
  if (CSoundSignalCfg(CSoundSignalCfg::Buzzer).IsEnabled()) {
    // The period is about 49.7 days. The timer is started all the same, because
    // IsRingInSoundRunning depends on it and would otherwise let a second call start another
    // endless tone.
    m_RingInSoundTimer->startPeriodic(kBuzzerRingInPeriod);
    return;
  }
  const int period = GetSoundSettings().RingInSoundPeriod;
  if (period <= 0) {
    // A timer without a time never fires: the signal sounds once.
    CTRACE(3, "LinkThread: RingInSoundPeriod {} ms; the ring-in signal is not repeated", period);
    return;
  }
  m_RingInSoundTimer->startPeriodic(std::chrono::milliseconds(period));
}

// The timer stops first, so that no further ring is due when the device is silenced. Clearing the
// device's players is needed as well, since the endless buzzer tone does not end with the timer.
void CToneSignals::StopRingInSound() {
  if (m_RingInSoundTimer) m_RingInSoundTimer->stop();
  if (m_UsbMonitor && m_EndPoint) m_UsbMonitor->PlayingListDelete(m_EndPoint->GetDefaultSoundPlayDevice());
}

void CToneSignals::StartRingOutSound() {
  // Unlike the ring-in there is no running check, so each call sounds the signal at once and
  // starts the timer again.
  const int period = GetSoundSettings().RingOutSoundPeriod;
  PlayRingOutSound();
  // A period of 0 (no settings yet) would repeat without pause: the signal then plays once.
  if (period > 0 && m_RingOutSoundTimer) m_RingOutSoundTimer->startPeriodic(std::chrono::milliseconds(period));
}

void CToneSignals::StopRingOutSound() {
  if (m_RingOutSoundTimer) m_RingOutSoundTimer->stop();
}

void CToneSignals::StartRemoteHoldSound() {
  const LinkSoundSettings settings = GetSoundSettings();
  // The running check prevents a second sound in the middle of a series, and a disabled signal
  // does not start the timer at all.
  if (settings.EnableHeldSoundFile == 0 || IsRemoteHoldSoundRunning()) return;
  PlayHeldSound();
  StartRepeatedSignal(m_RemoteHoldSoundTimer, settings.HeldSoundPeriod, "HeldSoundPeriod");
}

void CToneSignals::StopRemoteHoldSound() {
  if (m_RemoteHoldSoundTimer) m_RemoteHoldSoundTimer->stop();
}

bool CToneSignals::IsRingInSoundRunning() const { return m_RingInSoundTimer && m_RingInSoundTimer->isRunning(); }
bool CToneSignals::IsRingOutSoundRunning() const { return m_RingOutSoundTimer && m_RingOutSoundTimer->isRunning(); }
bool CToneSignals::IsRemoteHoldSoundRunning() const {
  return m_RemoteHoldSoundTimer && m_RemoteHoldSoundTimer->isRunning();
}

void CToneSignals::OnBusySoundAgain() {
  TraceTimerHandler("Enter", "OnBusySoundAgain");
  // The series is six sounds: one from StartBusySound and one at each of the first five expiries,
  // as the count goes from 0 to 5. The sixth expiry plays nothing and stops the timer.
  if (m_BusySoundCount >= 5) {
    m_BusySoundCount = 0;
    m_BusySoundTimer->stop();
  } else {
    PlayBusySound();
    ++m_BusySoundCount;
  }
  TraceTimerHandler("Exit", "OnBusySoundAgain");
}

void CToneSignals::OnSwitchBlockedSoundAgain() {
  TraceTimerHandler("Enter", "OnSwitchBlockedSoundAgain");
  PlayBlockedSound();
  ++m_SwitchBlockedSoundCount;
  TraceTimerHandler("Exit", "OnSwitchBlockedSoundAgain");
}

void CToneSignals::OnRingInSoundAgain() {
  TraceTimerHandler("Enter", "OnRingInSoundAgain");
  // Tone and length are chosen anew at each repeat, so a call established between two rings
  // shortens the next one from 1000 to 200 ms.
  PlayRingInSound();
  TraceTimerHandler("Exit", "OnRingInSoundAgain");
}

void CToneSignals::OnRingOutSoundAgain() {
  TraceTimerHandler("Enter", "OnRingOutSoundAgain");
  // The enable flag is read again on each playing. Disabling the signal mutes the next repeat,
  // while the timer runs on until StopRingOutSound.
  PlayRingOutSound();
  TraceTimerHandler("Exit", "OnRingOutSoundAgain");
}

void CToneSignals::OnRemoteHoldSoundAgain() {
  TraceTimerHandler("Enter", "OnRemoteHoldSoundAgain");
  // The handler neither counts nor stops, so the held signal repeats until StopRemoteHoldSound or
  // until its timer is deleted.
  PlayHeldSound();
  TraceTimerHandler("Exit", "OnRemoteHoldSoundAgain");
}

}  // namespace engine
