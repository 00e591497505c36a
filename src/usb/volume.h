// usb/volume.h - One volume line of the sound card's mixer: its level, its line state and a change callback.
#pragma once

namespace usb {

using VolumeChangeCallback = void (*)(int level, int userData);

/// Without a usable control every query answers -1 and every setter does nothing.
class IVolume {
public:
  virtual ~IVolume() = default;
  virtual bool HasVolumeControl() = 0;
  virtual void EnableLine() = 0;
  virtual void DisableLine() = 0;
  virtual int GetLevelSteps() = 0;
  virtual int GetMinLevel() = 0;
  virtual int GetMaxLevel() = 0;
  /// The first channel's level; -1 without a control or when the card does not answer.
  virtual int GetLevel() = 0;
  /// Ignored below the minimum or above the maximum.
  virtual void SetLevel(unsigned level) = 0;
  /// Called with the new level and `userData` when the card reports a change of this line's volume. The call
  /// comes on the mixer's event thread.
  virtual void SetChangeCallback(VolumeChangeCallback callback, int userData) = 0;
};

}  // namespace usb
