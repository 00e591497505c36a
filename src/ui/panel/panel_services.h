// ui/panel/panel_services.h - What the panel asks of the rest of the terminal: station devices and modes,
// the number plan, the link thread's selected station and group numbers, the notify thread's receivers.
//
// The panel reaches other subsystems only through this interface, so tests give it a fake and the
// main window gives it the running threads' answers.
#pragma once

#include <functional>
#include <string>

namespace ui {

class PanelServices {
public:
  virtual ~PanelServices() = default;

  /// The device a station's (or, for any other address, the intercom's) current receive mode plays on;
  /// empty when none is configured.
  virtual std::string stationReceiveDevice(const std::string& address) = 0;
  virtual std::string stationTransmitDevice(const std::string& address) = 0;
  virtual std::string intercomReceiveDevice() = 0;
  virtual std::string intercomTransmitDevice() = 0;
  /// Current receive and transmit modes (the device pictures' numbers); -1 when none.
  virtual int stationReceiveMode(const std::string& station) = 0;
  virtual int stationTransmitMode(const std::string& station) = 0;
  virtual int intercomReceiveMode() = 0;
  virtual int intercomTransmitMode() = 0;

  /// The station whose control channel is `address`; empty when none.
  virtual std::string stationOnControl(const std::string& address) = 0;
  virtual float stationFrequency(const std::string& station) = 0;
  virtual bool inhibitReceiverDisable(const std::string& station) = 0;
  /// The link thread's selected station; empty when none or without a link thread.
  virtual std::string selectedStation() = 0;
  /// No host reports the station's receiver switched on.
  virtual bool isRadioReceiverIdle(const std::string& station) = 0;

  /// The number-plan address of a number; empty when it has none.
  virtual std::string convertNumber2Ip(const std::string& number) = 0;
  /// The address lies in this host's network under the mask 255.255.255.0.
  virtual bool isLocalNetworkAddress(const std::string& address) = 0;
  /// A radio-group, group or circular-call number of the number plan.
  virtual bool isGroupTypeNumber(const std::string& number) = 0;

  virtual void requestRegistryFlush() = 0;
  /// A line for the information window (terminal test mode).
  virtual void postInfoMessage(const std::string& text) = 0;
};

/// The answers of the station settings, the number plan and this host's address; what only the link and
/// notify threads know comes from the hooks, which answer "none" while they are empty.
class StationPanelServices final : public PanelServices {
public:
  struct Hooks {
    std::function<std::string()> selectedStation;
    std::function<bool(const std::string&)> isRadioReceiverIdle;
    std::function<bool(const std::string&)> isGroupTypeNumber;
    std::function<void(const std::string&)> postInfoMessage;
  };

  explicit StationPanelServices(Hooks hooks = {}) : m_hooks(std::move(hooks)) {}

  std::string stationReceiveDevice(const std::string& address) override;
  std::string stationTransmitDevice(const std::string& address) override;
  std::string intercomReceiveDevice() override;
  std::string intercomTransmitDevice() override;
  int stationReceiveMode(const std::string& station) override;
  int stationTransmitMode(const std::string& station) override;
  int intercomReceiveMode() override;
  int intercomTransmitMode() override;
  std::string stationOnControl(const std::string& address) override;
  float stationFrequency(const std::string& station) override;
  bool inhibitReceiverDisable(const std::string& station) override;
  std::string selectedStation() override;
  bool isRadioReceiverIdle(const std::string& station) override;
  std::string convertNumber2Ip(const std::string& number) override;
  bool isLocalNetworkAddress(const std::string& address) override;
  bool isGroupTypeNumber(const std::string& number) override;
  void requestRegistryFlush() override;
  void postInfoMessage(const std::string& text) override;

private:
  Hooks m_hooks;
};

}  // namespace ui
