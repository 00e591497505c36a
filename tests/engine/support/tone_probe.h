// engine/support/tone_probe.h - The sound settings the web page fills in by default, and how often each
// tone signal sounded, told from the fake USB monitor's log of plays.
#pragma once

#include "engine/link_sound_settings.h"
#include "engine/support/engine_harness.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace engine::test {

/// Every signal enabled but the click, no files, the default periods.
inline LinkSoundSettings DefaultSoundSettings() {
  LinkSoundSettings s;
  s.EnableBuzzerSoundFile = s.EnableRingInSoundFile = s.EnableRingOutSoundFile = s.EnableErrorSoundFile = 1;
  s.EnableHeldSoundFile = s.EnableBusySoundFile = s.EnableUreachebleSoundFile = s.EnableUrgentCallSoundFile = 1;
  s.EnableBlockedSoundFile = s.EnableOverloadSoundFile = 1;
  s.RingInSoundPeriod = s.RingOutSoundPeriod = s.HeldSoundPeriod = 4000;
  s.BusySoundPeriod = 1000;
  s.ErrorSoundPeriod = 125;
  s.UreachebleSoundPeriod = s.OverloadSoundPeriod = 500;
  s.UrgentCallSoundPeriod = 100;
  s.BlockedSoundFilePeriod = 50;
  return s;
}

/// `line` ends with a blank and `tail`.
inline bool EndsWithField(std::string_view line, std::string_view tail) {
  return line.size() > tail.size() && line.ends_with(tail) && line[line.size() - tail.size() - 1] == ' ';
}

enum class Tone { Click, UrgentCall, Busy, Error, RingOut, RingIn, Held, Blocked, Overload, Unreachable };

/// How many plays of `tone` the fake monitor logged: its file when the engine's settings name one, else
/// its built-in pattern (duration, frequencies, silence and pulses, with the default periods).
inline std::size_t Sounded(EngineHarness& h, Tone tone) {
  const LinkSoundSettings s = h.engine().GetSoundSettings();
  const auto count = [&](const std::string& file, std::initializer_list<std::string_view> patterns) {
    std::size_t n = 0;
    for (const std::string& line : h.usb().log().lines()) {
      if (!file.empty()) {
        if (line.starts_with("Usb_PlaySoundFile ") && EndsWithField(line, file)) ++n;
        continue;
      }
      for (std::string_view pattern : patterns)
        if (line.starts_with("Usb_PlaySine ") && EndsWithField(line, pattern)) ++n;
    }
    return n;
  };
  switch (tone) {
    case Tone::Click: return count(s.ClickSoundFile, {"10 2501 3001 0 0 0"});
    case Tone::UrgentCall: return count(s.UrgentCallSoundFile, {"100 500 0 1001 100 6"});
    case Tone::Busy: return count(s.BusySoundFile, {"500 350 440 0 0 0"});
    case Tone::Error: return count(s.ErrorSoundFile, {"125 350 440 350 125 6"});
    case Tone::RingOut: return count(s.RingOutSoundFile, {"1000 425 0 0 0 0"});
    case Tone::RingIn:
      return count(s.RingInSoundFile, {"-1 510 560 0 0 0", "1000 601 1801 0 0 0", "200 601 1801 0 0 0",
                                       "1000 510 560 0 0 0"});
    case Tone::Held: return count(s.HeldSoundFile, {"100 751 0 0 0 0"});
    case Tone::Blocked: return count(s.BlockedSoundFile, {"50 1801 0 0 0 0"});
    case Tone::Overload: return count(s.OverloadSoundFile, {"500 425 0 1001 500 6"});
    case Tone::Unreachable: return count(s.UreachebleSoundFile, {"500 1001 0 0 500 4"});
  }
  return 0;
}

}  // namespace engine::test
