// Attached devices for the talk-device dialogs: lists the test sets, and modes valid when the stored
// device of the mode is in the list of its kind.
#pragma once

#include "foundation/radiostation_cfg.h"
#include "ui/dialogs/talk_device_queries.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ui::testing {

class FakeTalkDevices final : public TalkDeviceQueries {
public:
  std::vector<std::string> playing, all, radioControl;

  std::vector<std::string> GetSoundDeviceList(int kind) override { return kind == kPlayingSoundDevices ? playing : all; }
  std::vector<std::string> GetRadioControlDeviceNames() override { return radioControl; }
  bool IsValidReciveMode(int mode) override { return in(playing, foundation::CCommonCfg().GetReciveDevice(mode)); }
  bool IsValidTransmitMode(int mode) override { return in(all, foundation::CCommonCfg().GetTransmitDevice(mode)); }
  bool IsValidRadioReciveMode(int mode, const std::string& station) override {
    return in(playing, foundation::CRadiostationCfg(station).GetReciveDevice(mode));
  }
  bool IsValidRadioTransmitMode(int mode, const std::string& station) override {
    return in(all, foundation::CRadiostationCfg(station).GetTransmitDevice(mode));
  }

private:
  static bool in(const std::vector<std::string>& list, const std::string& device) {
    return !device.empty() && std::find(list.begin(), list.end(), device) != list.end();
  }
};

}  // namespace ui::testing
