// usb/sound_volume.h - The recording volume of one source of the sound card, selected for recording when
// enabled and followed as the card reports changes. The counter that numbers call buttons lives with the
// other process-wide counters (foundation/time_stamp.h).
#pragma once

#include "usb/volume_controls.h"

#include <atomic>
#include <memory>

namespace usb {

class CSoundVolume {
public:
  /// Opens the source line `sourceIndex` of the card's recording sources; a machine without a card, or an
  /// index past the last source, gives a control that is not available.
  CSoundVolume(std::shared_ptr<MixerBackend> mixer, int sourceIndex);
  virtual ~CSoundVolume() = default;

  /// Selects the source as the one the card records from.
  void EnableLine() { m_line.EnableLine(); }
  /// The first channel's volume; -1 when unavailable or when the card does not answer.
  int GetVolume() { return m_line.GetLevel(); }
  /// Ignored outside the control's bounds.
  void SetVolume(unsigned value) { m_line.SetLevel(value); }
  int GetMinimalVolume() { return m_line.GetMinLevel(); }
  int GetMaximalVolume() { return m_line.GetMaxLevel(); }
  int GetVolumeStep() { return m_line.GetLevelSteps(); }
  bool IsAvailable() { return m_line.HasVolumeControl(); }
  bool GetMicrophoneSourceLine(int& index) const { return m_line.GetMicrophoneSource(index); }
  /// Reads the volume again; the card's change reports call it on the mixer's event thread.
  void OnControlChanged();
  /// The volume as last read on a change; -1 before the first.
  int GetFollowedVolume() const { return m_followed.load(); }

  static bool EnumerateInputLines(const std::shared_ptr<MixerBackend>& mixer, const MixerSourceCallback& callback) {
    return CVolumeInXXX::EnumerateInputSources(mixer, callback);
  }

private:
  std::atomic<int> m_followed{-1};
  CVolumeInXXX m_line;  // last: its change watch ends before the rest goes
};

}  // namespace usb
