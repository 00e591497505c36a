// usb/play_channel.h - What a tone or file player needs of the play channel it was handed: the USB sound
// channel opened on the device for it.
#pragma once

#include "audio/my_sound.h"

#include <string>

namespace usb {

/// Abort and Close may be called from another thread while a playback runs: Abort makes PlaySound and
/// PlaySineSequence return at their next block, and closing twice is harmless.
class PlayChannel {
public:
  virtual ~PlayChannel() = default;
  virtual std::string GetDeviceName() const = 0;
  /// Plays the sound's samples; returns when all is written or the channel was aborted.
  virtual int PlaySound(const audio::CMySound& sound) = 0;
  /// Plays `pulses` tone periods each followed by a pause (one tone and no pause for 0); every second period
  /// takes `frequency3` in place of `frequency1` when it is not 0. Returns when done or aborted.
  virtual int PlaySineSequence(int tonePeriodMs, int frequency1, int frequency2, int frequency3, int silencePeriodMs,
                               int pulses) = 0;
  virtual void Abort() = 0;
  virtual bool Close() = 0;
};

}  // namespace usb
