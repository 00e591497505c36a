// tools/guigallery/gallery_services.h - Fixed answers for the panel's outside questions, so that the
// gallery shows station pictures and marks without a running terminal.
#pragma once

#include "ui/panel/panel_services.h"
#include "ui/panel/ui_prompts.h"

namespace gallery {

// Answers the panel's questions with constants, so the same settings lead to the same answers on
// each run. The answers agree with one another: each device question yields one headset name, and
// the station on control is also the selected one. The two requests that would act outside the
// panel do nothing, and SilentPrompts treats the operator dialogs alike, declining each choice.
// Neither class keeps any state, so the order of calls does not matter.
class GalleryServices final : public ui::PanelServices {
public:
  std::string stationReceiveDevice(const std::string&) override { return "headset #1"; }
  std::string stationTransmitDevice(const std::string&) override { return "headset #1"; }
  std::string intercomReceiveDevice() override { return "headset #1"; }
  std::string intercomTransmitDevice() override { return "headset #1"; }
  int stationReceiveMode(const std::string&) override { return 0; }
  int stationTransmitMode(const std::string&) override { return 2; }
  int intercomReceiveMode() override { return 2; }
  int intercomTransmitMode() override { return 3; }
  // Must stay the same text as in selectedStation(), or the station on control and the selected
  // one would differ.
  std::string stationOnControl(const std::string&) override { return "РС1"; }
  float stationFrequency(const std::string&) override { return 151.125f; }
  bool inhibitReceiverDisable(const std::string&) override { return true; }
  std::string selectedStation() override { return "РС1"; }
  bool isRadioReceiverIdle(const std::string&) override { return true; }
  std::string convertNumber2Ip(const std::string&) override { return {}; }
  bool isLocalNetworkAddress(const std::string&) override { return false; }
  bool isGroupTypeNumber(const std::string&) override { return false; }
  void requestRegistryFlush() override {}
  void postInfoMessage(const std::string&) override {}
};

/// Nothing is ever asked in a rendering.
class SilentPrompts final : public ui::UiPrompts {
public:
  bool askYesNo(QWidget*, const QString&) override { return false; }
  void showMessage(QWidget*, const QString&) override {}
  // An empty optional means no choice was made, which is not the same as handing back the current
  // colour.
  std::optional<QColor> chooseColour(QWidget*, const QColor&) override { return std::nullopt; }
  std::optional<QFont> chooseFont(QWidget*, const QFont&) override { return std::nullopt; }
};

}  // namespace gallery
