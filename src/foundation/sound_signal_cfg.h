// foundation/sound_signal_cfg.h - The settings of one of the eleven sound signals played to the operator.
#pragma once

#include <cstdint>
#include <string>

namespace foundation {

/// The four settings of one signal kind in section "SoundsParameters": whether it is on, its volume, its
/// WAV file and its repeat period. Each read goes to the settings store afresh, so a value the dialog or
/// the web form wrote is seen at the next read; nothing is cached. Cheap: build one where a signal is
/// about to be played. Kinds outside 1..11 have no keys and read every default.
class CSoundSignalCfg {
public:
  enum Kind : std::uint32_t {
    RingOut = 1,
    Busy = 2,
    Click = 3,
    Error = 4,
    Blocked = 5,
    RingIn = 6,
    Overload = 7,
    Unreachable = 8,
    UrgentCall = 9,
    Held = 10,
    Buzzer = 11,
  };

  explicit CSoundSignalCfg(std::uint32_t kind);

  std::uint32_t GetKind() const { return m_kind; }
  const std::string& GetEnableKey() const { return m_enableKey; }
  const std::string& GetVolumeKey() const { return m_volumeKey; }
  const std::string& GetFileKey() const { return m_fileKey; }
  const std::string& GetPeriodKey() const { return m_periodKey; }

  bool IsEnabled() const;             // default true
  int GetVolume() const;              // default 50
  bool HasSoundFile() const;          // the file key holds a non-empty text
  std::string GetSoundFile() const;   // default empty
  int GetPeriod() const;              // milliseconds, default 1000

private:
  std::uint32_t m_kind;
  std::string m_enableKey;
  std::string m_volumeKey;
  std::string m_fileKey;
  std::string m_periodKey;
};

}  // namespace foundation
