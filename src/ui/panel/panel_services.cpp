// ui/panel/panel_services.cpp - The panel's questions answered from the station settings and the number plan.
#include "ui/panel/panel_services.h"

#include "foundation/config_text.h"
#include "foundation/host_address.h"
#include "foundation/number_plan.h"
#include "foundation/radiostation_accessors.h"
#include "foundation/radiostation_cfg.h"
#include "foundation/reg_flush_thread.h"

namespace ui {

// The station queries pass their argument on unchanged and keep no copy of the answer, so each
// call asks the foundation functions anew.
std::string StationPanelServices::stationReceiveDevice(const std::string& address) {
  return foundation::Radiostation_GetCurrentReciveDevice(address);
}

std::string StationPanelServices::stationTransmitDevice(const std::string& address) {
  return foundation::Radiostation_GetCurrentTransmitDevice(address);
}

// The intercom's settings as the link thread reads them, with the endpoint's default devices of the reserve
// modes.
std::string StationPanelServices::intercomReceiveDevice() {
  return foundation::CCommonCfg(std::string()).GetCurrentReciveDevice();
}

std::string StationPanelServices::intercomTransmitDevice() {
  return foundation::CCommonCfg(std::string()).GetCurrentTransmitDevice();
}

int StationPanelServices::stationReceiveMode(const std::string& station) {
  return foundation::Radiostation_GetCurrentReciveMode(station);
}

int StationPanelServices::stationTransmitMode(const std::string& station) {
  return foundation::Radiostation_GetCurrentTransmitMode(station);
}

// The field of a temporary CCommonCfg is returned as it stands, so the interface's -1 for "none"
// has to be in the field already.
int StationPanelServices::intercomReceiveMode() { return foundation::CCommonCfg().m_nReciveMode; }

int StationPanelServices::intercomTransmitMode() { return foundation::CCommonCfg().m_nTransmitMode; }

std::string StationPanelServices::stationOnControl(const std::string& address) {
  return foundation::Radiostation_GetIdfOnControl(address);
}

float StationPanelServices::stationFrequency(const std::string& station) { return foundation::Radiostation_GetFreq(station); }

bool StationPanelServices::inhibitReceiverDisable(const std::string& station) {
  return foundation::Radiostation_GetInhibitRadioReceiverDisable(station);
}

// Calling an empty std::function throws std::bad_function_call, so each hook is tested before its
// call.
std::string StationPanelServices::selectedStation() { return m_hooks.selectedStation ? m_hooks.selectedStation() : ""; }

bool StationPanelServices::isRadioReceiverIdle(const std::string& station) {
  // Without the hook the answer is false, the same as when some host reports the receiver switched
  // on.
  return m_hooks.isRadioReceiverIdle && m_hooks.isRadioReceiverIdle(station);
}

std::string StationPanelServices::convertNumber2Ip(const std::string& number) {
  return foundation::NumberPlan::ConvertNumber2Ip(number);
}

bool StationPanelServices::isLocalNetworkAddress(const std::string& address) {
  std::uint32_t value = 0;
  const auto host = foundation::hostAddress();
  // An unknown own address or text that does not parse counts as not local; the test also guards
  // the dereference of host below.
  if (!host || !foundation::config_text::ParseIpv4(address, value)) return false;
  // The first octet sits in the lowest byte, so the mask drops the last octet: 10, 1, 2, 7 reads
  // as 0x0702010A and leaves 0x0002010A, as does any other last octet.
  constexpr std::uint32_t kMask = 0x00FFFFFF;  // 255.255.255.0 in network byte order, read little-endian
  return (value & kMask) == (*host & kMask);
}

bool StationPanelServices::isGroupTypeNumber(const std::string& number) {
  // While the hook is empty, every number counts as an ordinary one.
  return m_hooks.isGroupTypeNumber && m_hooks.isGroupTypeNumber(number);
}

void StationPanelServices::requestRegistryFlush() { foundation::RequestRegistryFlush(); }

void StationPanelServices::postInfoMessage(const std::string& text) {
  // The text is dropped when no hook is set.
  if (m_hooks.postInfoMessage) m_hooks.postInfoMessage(text);
}

}  // namespace ui
