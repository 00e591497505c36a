// web/device_pages.h - The speech-device and line-interface pages: one block of level fields per attached
// device, keyed "<device> :<setting>" in the page's own section.
//
// Building a page also hands every stored gain, self-listening and loop-back setting to the device's sound
// thread, so each build (the set-up and every device-page refresh) re-applies them. A post only stores the
// values; the devices take them at the next build.
#pragma once

#include <string>
#include <vector>

namespace platform {
class Config;
}

namespace web {

class CMyConfigPage;

/// What the device pages read from the USB device monitor and hand to it. The setters act on the named
/// device's sound thread and do nothing when it has none.
class DevicePageMonitor {
public:
  virtual ~DevicePageMonitor() = default;

  /// Kind 1: the sound devices that can play; kind 0: every sound device.
  virtual std::vector<std::string> GetSoundDeviceList(int kind) = 0;
  /// The devices that have a push-to-talk key.
  virtual std::vector<std::string> GetPttDeviceNames() = 0;
  virtual void SetInputGain(const std::string& device, double factor) = 0;
  virtual void SetOutputGain(const std::string& device, double factor) = 0;
  virtual void SetSelfListening(const std::string& device, bool enable, double level) = 0;
  virtual void SetLoopback(const std::string& device, bool enable, int value) = 0;
};

/// Headsets and handsets (input and output gain, push-to-talk control, self-listening), speakers (output
/// gain), record-only devices (input gain, control) and the remaining push-to-talk devices (control), each
/// under its name trimmed and lower-cased. Always true.
bool BuildSpeechDevicesPage(platform::Config& config, CMyConfigPage& page, DevicePageMonitor& monitor);

/// The line interfaces that can play and record: input and output gain and the digital loop-back.
/// Always true.
bool BuildChannelParametersPage(platform::Config& config, CMyConfigPage& page, DevicePageMonitor& monitor);

}  // namespace web
