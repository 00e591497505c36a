// audio/device_filter_host.h - What the filters that run on a sound device ask of the sound thread that calls
// them (it is the FilterInfo's producer), and the device channels the second-operator filter opens.
#pragma once

#include "audio/filter_info.h"

#include <cstdint>
#include <memory>
#include <string>

namespace audio {

/// A USB sound thread as its device filters see it. Every query may come from the thread's reading or playing
/// path while other threads change the settings, so implementations answer under their own locks.
class DeviceFilterHost : public FilterProducer {
public:
  /// False while the device is absent; else whether it is of a sound kind for `direction` (0: any).
  virtual bool CheckUsbDeviceKind(int direction) const = 0;
  /// Whether self-listening is on, with its level (a factor) in `level`.
  virtual bool GetSelfListening(double& level) const = 0;
  /// Whether the device's push-to-talk key is pressed now.
  virtual bool IsPttPressed() const = 0;
  /// The output gain for the device's audio; leaves `gain` as it was when there is none.
  virtual void GetOutputGain(double& gain) const = 0;
  /// Whether the output scale is held (the operator's recording key on a radio station's device).
  virtual bool GetOutputScaleHold() const = 0;
};

/// The device host behind a filter call, or null when the producer is not a sound thread (a filter then sees
/// an absent device with every setting off).
inline const DeviceFilterHost* DeviceHostOf(const FilterInfo& info) {
  return dynamic_cast<const DeviceFilterHost*>(&info.codec);
}

/// One direction of audio to or from another device, opened by name.
class DeviceAudioChannel {
public:
  virtual ~DeviceAudioChannel() = default;
  /// Hands a block to the device to be played.
  virtual bool WritePlayData(const int16_t* samples, int bytes) = 0;
  /// Fills the block with the device's next recorded samples; false, block untouched, when nothing is open.
  virtual bool ReadRecordData(int16_t* samples, int bytes) = 0;
};

/// Opens device channels for the second-operator filter (the device monitor).
class DeviceChannelOpener {
public:
  virtual ~DeviceChannelOpener() = default;
  virtual std::string GetSecondOperatorDevice() const = 0;
  /// Opens a play (`player` true) or record channel on `device` at 8000 Hz, 16 bits, mono, with two buffers
  /// of one audio block; null when the device cannot be attached.
  virtual std::unique_ptr<DeviceAudioChannel> OpenDeviceChannel(const std::string& device, bool player) = 0;
};

}  // namespace audio
