// engine/tone_signals.h - CToneSignals, the operator's tone signals: the engine's copy of their settings,
// each signal played once on the endpoint's default play device, the busy and blocked series and the
// ring-in, ring-back and held signals repeated while their calls last.
//
// Threads: the link thread plays the signals and runs the series and repetitions; their timers'
// notifiers only post the expiry to the link queue, so the timers and counters are link thread only. The settings are written on the
// user-interface thread (the web page builder, the sound dialog) and read on the link thread, under
// m_SettingsMutex.
#pragma once

#include "engine/link_sound_settings.h"
#include "engine/link_timers.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace foundation {
class CCallTokenQueue;
}

namespace engine {

class EndPointPort;
class UsbMonitorPort;
struct ToneSignal;

class CToneSignals {
public:
  /// `usbMonitor` plays the signals (none: nothing plays); `endPoint` is the owner's slot of the endpoint,
  /// read at every play as the owner makes and drops it; `establishedCalls` shortens the ring-in while the
  /// operator talks. The series' timers run on `timers` and hand their expiries to `postExpiry`.
  CToneSignals(UsbMonitorPort* usbMonitor, const std::unique_ptr<EndPointPort>& endPoint,
               const foundation::CCallTokenQueue& establishedCalls, platform::TimerService& timers,
               CLinkTimer::PostExpiry postExpiry);
  CToneSignals(const CToneSignals&) = delete;
  CToneSignals& operator=(const CToneSignals&) = delete;

  /// Any thread.
  LinkSoundSettings GetSoundSettings() const;
  void SetSoundSettings(const LinkSoundSettings& settings);

  /// Makes the busy, blocked, ring-in, ring-back and held timers; the link thread, at its start.
  void CreateTimers();
  /// The link thread's exit: drops the ring-in timer, silences the play device, then drops the ring-back
  /// and held timers.
  void DeleteCallSignalTimers();
  /// The timer of `notifier` among the ones above; nullptr for any other notifier.
  std::optional<CLinkTimer>* FixedTimer(LinkTimerNotifier notifier);

  // The rest is link thread only.
  void PlayClickSound();
  void PlayUrgentCallSound();
  void PlayBusySound();
  void PlayErrorSound();
  void PlayRingOutSound();
  void PlayRingInSound();
  void PlayHeldSound();
  void PlayBlockedSound();
  void PlayOverloadSound();
  void PlayUreachebleSound();
  /// The error signal when it is enabled.
  void SignalError();
  /// The unreachable signal once the start-up is complete and the USB devices are ready.
  void SignalUnreachable();
  /// Six busy signals a period apart; during a series only its count restarts.
  void StartBusySound();
  /// The operator's trial of a signal (PLAY_SOUND_SIGNAL): the busy signal starts its series, the click
  /// and the buzzer play nothing here, every other kind plays once. An unknown kind is traced.
  void PlaySignalOfKind(std::uint32_t kind);
  /// The blocked signal, repeated until StopSwitchBlockedSound.
  void StartSwitchBlockedSound();
  void StopSwitchBlockedSound();
  bool IsBusySoundRunning() const;
  bool IsSwitchBlockedSoundRunning() const;
  /// The ring-in of an offered call, unless it rings already: repeated every "RingInSoundPeriod" ms, or
  /// practically never while the buzzer rings on by itself; only once without the ring-in signal enabled.
  void StartRingInSound();
  /// Ends the ring-in's repetition and silences the play device.
  void StopRingInSound();
  /// The ring-back of a placed call, repeated every "RingOutSoundPeriod" ms.
  void StartRingOutSound();
  void StopRingOutSound();
  /// The held signal, repeated until the far end retrieves the call.
  void StartRemoteHoldSound();
  void StopRemoteHoldSound();
  bool IsRingInSoundRunning() const;
  bool IsRingOutSoundRunning() const;
  bool IsRemoteHoldSoundRunning() const;
  // The series' and repetitions' timer expiries.
  void OnBusySoundAgain();
  void OnSwitchBlockedSoundAgain();
  void OnRingInSoundAgain();
  void OnRingOutSoundAgain();
  void OnRemoteHoldSoundAgain();

  /// Starts `timer` repeating every `periodMs`; a period of 0 or less leaves it idle (one play only).
  static bool StartRepeatedSignal(std::optional<CLinkTimer>& timer, int periodMs, const char* name);

private:
  void PlaySoundSignal(const ToneSignal& signal);

  UsbMonitorPort* m_UsbMonitor;
  const std::unique_ptr<EndPointPort>& m_EndPoint;
  const foundation::CCallTokenQueue& m_EstablishedCalls;
  platform::TimerService& m_Timers;
  CLinkTimer::PostExpiry m_PostExpiry;

  mutable std::mutex m_SettingsMutex;
  LinkSoundSettings m_SoundSettings;

  std::optional<CLinkTimer> m_SwitchBlockedSoundTimer;
  std::optional<CLinkTimer> m_BusySoundTimer;
  int m_BusySoundCount = 0;  // busy signals of the running series after the first
  int m_SwitchBlockedSoundCount = 0;
  std::optional<CLinkTimer> m_RingInSoundTimer;
  std::optional<CLinkTimer> m_RingOutSoundTimer;
  std::optional<CLinkTimer> m_RemoteHoldSoundTimer;
};

}  // namespace engine
