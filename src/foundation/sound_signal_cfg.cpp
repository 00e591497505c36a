/*
 * Finds the four setting names of a sound signal by its number and reads their values from the
 * settings store. The constructor picks the names from a fixed table once; each getter then does
 * its own store read under the chosen name. An empty name marks a signal number without settings,
 * and the getters answer it with the default and leave the store alone.
 */
#include "foundation/sound_signal_cfg.h"

#include "platform/config_store.h"

#include <array>
#include <string_view>

namespace foundation {
namespace {

constexpr std::string_view kSection = "SoundsParameters";

// The views point at string literals, which live as long as the program, so the table owns no
// memory.
struct SignalKeys {
  std::string_view enable, volume, file, period;
};

// Key names by kind 1..11, as the stored settings spell them ("BlockedSoundFilePeriod" and
// "Ureacheble" included).
constexpr std::array<SignalKeys, 11> kKeys = {{
    {"EnableRingOutSoundFile", "VolumeRingOutSoundFile", "RingOutSoundFile", "RingOutSoundPeriod"},
    {"EnableBusySoundFile", "VolumeBusySoundFile", "BusySoundFile", "BusySoundPeriod"},
    {"EnableClickSoundFile", "VolumeClickSoundFile", "ClickSoundFile", "ClickSoundPeriod"},
    {"EnableErrorSoundFile", "VolumeErrorSoundFile", "ErrorSoundFile", "ErrorSoundPeriod"},
    {"EnableBlockedSoundFile", "VolumeBlockedSoundFile", "BlockedSoundFile", "BlockedSoundFilePeriod"},
    {"EnableRingInSoundFile", "VolumeRingInSoundFile", "RingInSoundFile", "RingInSoundPeriod"},
    {"EnableOverloadSoundFile", "VolumeOverloadSoundFile", "OverloadSoundFile", "OverloadSoundPeriod"},
    {"EnableUreachebleSoundFile", "VolumeUreachebleSoundFile", "UreachebleSoundFile", "UreachebleSoundPeriod"},
    {"EnableUrgentCallSoundFile", "VolumeUrgentCallSoundFile", "UrgentCallSoundFile", "UrgentCallSoundPeriod"},
    {"EnableHeldSoundFile", "VolumeHeldSoundFile", "HeldSoundFile", "HeldSoundPeriod"},
    {"EnableBuzzerSoundFile", "VolumeBuzzerSoundFile", "BuzzerSoundFile", "BuzzerSoundPeriod"},
}};

// These defaults serve twice: as the answer for a kind without keys, and as the fallback handed to
// the store with a key.
constexpr bool kDefaultEnabled = true;
constexpr int kDefaultVolume = 50;
constexpr int kDefaultPeriodMs = 1000;

}  // namespace

CSoundSignalCfg::CSoundSignalCfg(std::uint32_t kind) : m_kind(kind) {
  // Kinds 0 and 12, for example, leave all four keys empty. The kind itself is kept, so GetKind
  // still returns the number given.
  if (kind < 1 || kind > kKeys.size())
    return;
  // Kinds count from 1 and rows from 0: RingIn (6) reads kKeys[5]. The table rows must therefore
  // stay in the order of the Kind enum.
  const SignalKeys& keys = kKeys[kind - 1];
  m_enableKey = keys.enable;
  m_volumeKey = keys.volume;
  m_fileKey = keys.file;
  m_periodKey = keys.period;
}

bool CSoundSignalCfg::IsEnabled() const {
  if (m_enableKey.empty())
    return kDefaultEnabled;
  return platform::settingsStore().getBoolean(kSection, m_enableKey, kDefaultEnabled);
}

int CSoundSignalCfg::GetVolume() const {
  if (m_volumeKey.empty())
    return kDefaultVolume;
  return platform::settingsStore().getInteger(kSection, m_volumeKey, kDefaultVolume);
}

// Tells only that a name is configured, not that the file exists. It is a separate store read, so
// a later GetSoundFile may already see a different value.
bool CSoundSignalCfg::HasSoundFile() const { return !GetSoundFile().empty(); }

std::string CSoundSignalCfg::GetSoundFile() const {
  if (m_fileKey.empty())
    return {};
  return platform::settingsStore().getString(kSection, m_fileKey);
}

int CSoundSignalCfg::GetPeriod() const {
  if (m_periodKey.empty())
    return kDefaultPeriodMs;
  return platform::settingsStore().getInteger(kSection, m_periodKey, kDefaultPeriodMs);
}

}  // namespace foundation
