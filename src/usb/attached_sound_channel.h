// usb/attached_sound_channel.h - What the device monitor touches in a USB sound channel when it attaches the
// channel to a device's sound thread and registers it with the listening mixer.
#pragma once

#include "audio/audio_buffer.h"
#include "audio/sound_listening_mixer.h"

#include <memory>
#include <string>

namespace usb {

/// A channel that plays to (IsPlayer) or records from one sound device, known by the device's name. The sound
/// thread makes its play or record buffer; the channel holds it while attached.
class AttachedSoundChannel : public audio::ListeningChannel {
public:
  virtual bool IsPlayer() const = 0;
  virtual std::string GetDeviceName() const = 0;
  virtual void SetPlayBuffer(std::shared_ptr<audio::AudioBuffer> buffer) = 0;
  virtual std::shared_ptr<audio::AudioBuffer> GetPlayBuffer() const = 0;
  virtual void SetRecordBuffer(std::shared_ptr<audio::AudioBuffer> buffer) = 0;
  virtual std::shared_ptr<audio::AudioBuffer> GetRecordBuffer() const = 0;
  /// Whether what the channel carries is replaced by silence.
  virtual bool IsMuted() const { return false; }
  /// Whether the channel documents towards the radio documenting device; the sound thread keeps the RT
  /// buffer silent unless such a channel takes the device's audio.
  virtual bool IsRadioDocumenting() const { return false; }
};

}  // namespace usb
