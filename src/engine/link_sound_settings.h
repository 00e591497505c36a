// engine/link_sound_settings.h - The engine's copy of the sound-signal settings. The "SoundsParameters"
// form fills it from the stored settings at start-up (and the sound dialog rewrites the enable flags);
// until then every field is zero or empty, so no signal plays.
#pragma once

#include <string>

namespace engine {

struct LinkSoundSettings {
  std::string RingInSoundFile;
  std::string RingOutSoundFile;
  std::string ErrorSoundFile;
  std::string HeldSoundFile;
  std::string BusySoundFile;
  std::string UreachebleSoundFile;
  std::string ClickSoundFile;
  std::string UrgentCallSoundFile;
  std::string BlockedSoundFile;
  std::string OverloadSoundFile;

  int EnableBuzzerSoundFile = 0;
  int EnableRingInSoundFile = 0;
  int EnableRingOutSoundFile = 0;
  int EnableErrorSoundFile = 0;
  int EnableHeldSoundFile = 0;
  int EnableBusySoundFile = 0;
  int EnableUreachebleSoundFile = 0;
  int EnableClickSoundFile = 0;
  int EnableUrgentCallSoundFile = 0;
  int EnableBlockedSoundFile = 0;
  int EnableOverloadSoundFile = 0;

  // Milliseconds.
  int RingInSoundPeriod = 0;
  int RingOutSoundPeriod = 0;
  int ErrorSoundPeriod = 0;
  int HeldSoundPeriod = 0;
  int BusySoundPeriod = 0;
  int UreachebleSoundPeriod = 0;
  int UrgentCallSoundPeriod = 0;
  int BlockedSoundFilePeriod = 0;
  int OverloadSoundPeriod = 0;

  bool operator==(const LinkSoundSettings&) const = default;
};

}  // namespace engine
