// ui/dialogs/talk_device_queries.h - What the talk-device dialogs ask of the USB devices and the link
// thread: the attached sound and radio control devices, and whether a receive or transmit mode's device is
// configured and attached. The main window answers from its monitor and link thread; tests give their own.
#pragma once

#include <string>
#include <vector>

namespace ui {

class TalkDeviceQueries {
public:
  virtual ~TalkDeviceQueries() = default;
  /// Names of the attached sound devices: kind 1 those that can play, kind 0 all.
  virtual std::vector<std::string> GetSoundDeviceList(int kind) = 0;
  virtual std::vector<std::string> GetRadioControlDeviceNames() = 0;
  /// The intercom's mode `mode` has a configured device that is attached.
  virtual bool IsValidReciveMode(int mode) = 0;
  virtual bool IsValidTransmitMode(int mode) = 0;
  /// The same for a radio station's mode.
  virtual bool IsValidRadioReciveMode(int mode, const std::string& station) = 0;
  virtual bool IsValidRadioTransmitMode(int mode, const std::string& station) = 0;
};

/// Kinds of GetSoundDeviceList.
inline constexpr int kAllSoundDevices = 0;
inline constexpr int kPlayingSoundDevices = 1;

}  // namespace ui
