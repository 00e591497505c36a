// audio/hold_signal_rhythm.h - The rhythm in which a channel sounds the held-call signal: the hold timer's
// period, and its tick, which turns the signal off while it sounds and on again while it is silent.
#pragma once

#include "foundation/sound_signal_cfg.h"

#include <atomic>
#include <chrono>

namespace audio {

/// The signal's configured period; one second when none is set.
inline std::chrono::milliseconds holdTimerPeriod(const foundation::CSoundSignalCfg& signal) {
  const int period = signal.GetPeriod();
  return std::chrono::milliseconds(period > 0 ? period : 1000);
}

/// The hold timer's tick: inverts `sounding` in one atomic step, whatever the reading thread does meanwhile.
inline void toggleHoldSignal(std::atomic<bool>& sounding) {
  bool now = sounding.load();
  while (!sounding.compare_exchange_weak(now, !now)) {
  }
}

}  // namespace audio
