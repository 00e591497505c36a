// Buttons whose USB devices come and go: a device that goes away makes every button it serves unusable
// (grey); when it comes back each of them becomes usable again once all its devices are attached and the
// states its control device reports are good, and station channels that were switched on before are
// switched on again.
#include "ui/window/main_window.h"

#include "foundation/channel_address.h"
#include "foundation/config_text.h"
#include "foundation/external_lines.h"
#include "foundation/number_plan.h"
#include "foundation/radio_channel_groups.h"
#include "foundation/radiostation_accessors.h"
#include "platform/trace.h"
#include "ui/panel/blink_mode.h"
#include "ui/panel/call_button.h"
#include "ui/panel/call_state.h"
#include "ui/panel/operator_page.h"
#include "ui/panel/operator_sheet.h"
#include "ui/panel/tab_bar.h"

#include <algorithm>
#include <chrono>

namespace ui {

namespace {

using foundation::RadioChannelGroups;

constexpr std::uint32_t kNeverAvailableType = 4;

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

/// Device names as the monitor reports them: trimmed and in lower case.
std::string DeviceName(const std::string& text) {
  return foundation::config_text::ToLowerAscii(foundation::config_text::Trim(text));
}

long long MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

/// Whether `button` may become usable again now that `device` is back.
bool isAvailableAgain(const CCorvaneDlg& w, const CallButton& button, const std::string& device, bool controlDevice) {
  const DeviceStates* states = w.Devices();
  if (states == nullptr) return false;
  const auto soundDevices = states->GetAllSoundDeviceNames();
  const auto attached = [&](const std::string& name) { return Contains(soundDevices, DeviceName(name)); };
  // A station channel: both of the station's sound devices, the control device's line states of the
  // station and the station's radio interface units without fault.
  const auto stationReady = [&](const std::string& control) {
    const std::string station = button.GetStationId();
    const int index = RadioChannelGroups::GetStationIndexOfChannel(RadioChannelGroups::GetControlChannel(station));
    const int bsr = w.NotifyThread() ? w.NotifyThread()->GetBsrChannelState(station) : 7;
    return attached(foundation::Radiostation_GetInputDevice(station)) &&
           attached(foundation::Radiostation_GetOutputDevice(station)) &&
           IsGoodStateWord(states->GetLineStateWord8(control)) &&
           IsGoodStateWord(states->GetLineState(control, index)) &&
           IsGoodStateWord(states->GetLineStateWord10(control)) && bsr == 0;
  };
  const auto terminalReady = [&](const std::string& control, int line) {
    return IsGoodStateWord(states->GetTerminalStateWord4(control)) &&
           IsGoodStateWord(states->GetTerminalInterfaceState(control, line)) &&
           IsGoodStateWord(states->GetTerminalStateWord5(control));
  };
  std::string lineDevice;
  const int line = foundation::ExternalLine_GetLiIdexOnNumber(button.GetAddress(), lineDevice);
  if (controlDevice) {
    if (button.IsStation()) return stationReady(device);
    return line > 0 && attached(button.GetAdditionalSpeaker()) && attached(button.GetAdditionalMicrophone()) &&
           terminalReady(device, line);
  }
  // A sound device came back.
  std::string text = foundation::NumberPlan::ConvertNumber2Ip(button.GetAddress());
  if (text.empty()) text = button.GetAddress();
  int channel = 0;
  std::string control;
  if (foundation::ParseLocalChannelAddress(text, channel, control)) {
    if (!Contains(states->GetRadioControlDeviceNames(), control)) return false;
    return button.IsStation() ? stationReady(control) : terminalReady(control, line);
  }
  // A button that only talks through its sound devices is usable once they are all attached.
  return (button.GetAdditionalSpeaker().empty() || attached(button.GetAdditionalSpeaker())) &&
         (button.GetAdditionalMicrophone().empty() || attached(button.GetAdditionalMicrophone()));
}

void Button_DeviceDetached(CCorvaneDlg& w, const std::string& name) {
  const std::string device = DeviceName(name);
  std::vector<CallButton*> buttons = w.Button_GetListByDevice(device);
  const auto more = w.Button_GetListByStationDevice(device);
  buttons.insert(buttons.end(), more.begin(), more.end());
  for (CallButton* button : buttons) {
    const std::uint32_t id = button->buttonId;
    w.Button_SetBlinkMode(id, kBlinkSteady);
    button->SwitchOff();
    button->SetState(kStateUnavailable);
    OperatorSheet* panel = nullptr;
    OperatorPage* page = nullptr;
    if (w.Button_FindById(id, &panel, &page) == nullptr || page == nullptr) continue;
    constexpr std::uint32_t kCallStates[] = {kStateConnected, kStateHeld, kStateIncoming, kStateSimplexAnswered};
    const bool callOnPage = std::any_of(std::begin(kCallStates), std::end(kCallStates),
                                        [&](std::uint32_t state) { return !page->GetButtonsByState(state).empty(); });
    if (callOnPage) continue;
    w.Page_SetTabBlink(page->GetPageId(), kBlinkSteady);
    w.Page_SetTabState(page->GetPageId(), kStateReady);
    panel->tabBar().RestartDefaultPageTimer();
  }
}

}  // namespace

const DeviceStates* CCorvaneDlg::Devices() const {
  return m_env.deviceStates != nullptr ? m_env.deviceStates : m_workers.MonitorStates();
}

void CCorvaneDlg::OnUsbDeviceGone(const std::string& device) { Button_DeviceDetached(*this, device); }

void CCorvaneDlg::OnUsbDeviceAlive(const std::string& device) { Button_Alive(device); }

void CCorvaneDlg::Button_Alive(const std::string& name) {
  const std::string device = DeviceName(name);
  auto start = std::chrono::steady_clock::now();
  std::vector<CallButton*> buttons = Button_GetListByDevice(device);
  CTRACE(5, "Button_GetListByDevice TIME:{}", MillisecondsSince(start));
  const bool controlDevice = !buttons.empty();
  if (!controlDevice) buttons = Button_GetListByStationDevice(device);
  start = std::chrono::steady_clock::now();
  for (CallButton* button : buttons) {
    if (button->GetState() != kStateUnavailable || button->GetType() == kNeverAvailableType) continue;
    if (!isAvailableAgain(*this, *button, device, controlDevice)) continue;
    button->SetState(kStateReady);
    Button_SetBlinkMode(button->buttonId, kBlinkSteady);
  }
  CTRACE(5, "{} TIME:{}", controlDevice ? "for control device" : "for sound device", MillisecondsSince(start));
}

void CCorvaneDlg::Button_LoadConnectedState(const std::string& name) {
  const std::string device = DeviceName(name);
  std::vector<CallButton*> buttons = Button_GetListByDevice(device);
  for (CallButton* button : Button_GetListByStationDevice(device))
    if (std::find(buttons.begin(), buttons.end(), button) == buttons.end()) buttons.push_back(button);
  // Each switched-on channel is pressed once, which switches it on again through the ordinary press.
  for (CallButton* button : buttons)
    if (button->IsStation() && button->GetRadioChannelEnable()) button->SimulatePress(true);
}

}  // namespace ui
