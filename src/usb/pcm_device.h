// usb/pcm_device.h - A sound card reached by name, for sound devices that are not USB operator devices: one
// direction of 16-bit mono PCM at 8000 Hz, and the card's mixer. The back ends (the null one here, ALSA, test
// fakes) are chosen by whoever makes the sound threads.
#pragma once

#include "usb/mixer_backend.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace usb {

class PcmDevice {
public:
  virtual ~PcmDevice() = default;
  /// Sizes the device's buffering: `count` buffers of `bytes` each.
  virtual bool SetBuffers(std::size_t bytes, std::size_t count) = 0;
  /// Blocks until `bytes` were played; false when the device failed.
  virtual bool Write(const void* buffer, std::size_t bytes) = 0;
  /// Blocks until `bytes` were recorded; false when the device failed.
  virtual bool Read(void* buffer, std::size_t bytes) = 0;
  /// Ends a Read or Write that blocks now, and every later one, with false. Any thread may call it while the
  /// device's own thread reads or writes.
  virtual void Abort() = 0;
};

class PcmDeviceProvider {
public:
  virtual ~PcmDeviceProvider() = default;
  /// Opens the sound card of that name for playing (`player`) or recording; null when there is none.
  virtual std::unique_ptr<PcmDevice> Open(const std::string& name, bool player) = 0;
  /// The names of the cards that can play.
  virtual std::vector<std::string> GetPlayerNames() const = 0;
  /// The mixer of the card of that name; the null mixer when it has none.
  virtual std::shared_ptr<MixerBackend> OpenMixer(const std::string&) { return MakeNullMixer(); }
};

/// No sound cards at all.
class NullPcmDeviceProvider final : public PcmDeviceProvider {
public:
  std::unique_ptr<PcmDevice> Open(const std::string&, bool) override { return nullptr; }
  std::vector<std::string> GetPlayerNames() const override { return {}; }
};

}  // namespace usb
