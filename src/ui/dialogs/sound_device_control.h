// ui/dialogs/sound_device_control.h - What the sound channels dialog asks of the USB device monitor: the
// device lists, digital loop-back, a device's documenting channel to itself, and sine tones. Without a
// monitor the lists are empty and the requests do nothing; a device that has gone makes them fail quietly.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace usb {
class CUsbDeviceMonitor;
}

namespace ui {

class SoundDeviceControl {
public:
  virtual ~SoundDeviceControl() = default;
  /// Kind 1: the devices that can play; 0: every sound device.
  virtual std::vector<std::string> GetSoundDeviceList(int kind) const = 0;
  virtual std::vector<std::string> GetControlDeviceNames() const = 0;
  virtual void SetLoopback(const std::string& device, bool enable, int value) = 0;
  virtual bool HasDocumentingChannel(const std::string& device, const std::string& source) = 0;
  virtual void AddDocumentingChannel(const std::string& device, const std::string& source, bool telephone,
                                     int value) = 0;
  virtual void RemoveDocumentingChannel(const std::string& device, const std::string& source) = 0;
  /// A tone of one or two frequencies at full volume, copied to the telephone documenting device;
  /// a duration of -1 plays until stopped.
  virtual void PlaySine(const std::string& device, int durationMs, int frequency1, int frequency2) = 0;
  /// Stops whatever plays on the device.
  virtual void PlayingListDelete(const std::string& device) = 0;
};

/// The control over the monitor `monitor` gives at each call (null: none yet); tones are copied to the
/// device `documentingDevice` names.
std::unique_ptr<SoundDeviceControl> MakeMonitorSoundDeviceControl(
    std::function<usb::CUsbDeviceMonitor*()> monitor, std::function<std::string()> documentingDevice);

}  // namespace ui
