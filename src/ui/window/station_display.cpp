// Radio stations on the panel: a station's state report sets its control, receive and transmit buttons
// and those of its paired station; a station that comes back has its switched-on channels pressed again;
// other terminals taking or freeing a station, and frequency results, show on its buttons.
#include "ui/window/main_window.h"

#include "foundation/config_text.h"
#include "foundation/radio_channel_groups.h"
#include "foundation/radiostation_accessors.h"
#include "foundation/record_text.h"
#include "platform/trace.h"
#include "ui/panel/blink_mode.h"
#include "ui/panel/call_button.h"
#include "ui/panel/call_state.h"
#include "ui/panel/operator_page.h"
#include "ui/panel/operator_sheet.h"
#include "ui/panel/tab_bar.h"

#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>

namespace ui {

namespace {

using foundation::RadioChannelGroups;

/// The pause between pressing a restored station's receive channels and its transmit channels.
constexpr std::chrono::milliseconds kTransmitRestoreDelay{100};

/// Device names as the monitor reports them: trimmed and in lower case.
std::string DeviceName(const std::string& text) {
  return foundation::config_text::ToLowerAscii(foundation::config_text::Trim(text));
}

/// Pressed from code, with the key click, when its channel was switched on before.
void PressIfSwitchedOn(CallButton& button) {
  if (button.GetRadioChannelEnable()) button.SimulatePress(true);
}

}  // namespace

void CCorvaneDlg::Button_ResetPageTab(std::uint32_t id) {
  OperatorSheet* panel = nullptr;
  OperatorPage* page = nullptr;
  if (Button_FindById(id, &panel, &page) == nullptr || panel == nullptr || page == nullptr) return;
  constexpr std::array<std::uint32_t, 4> kCallStates = {kStateConnected, kStateHeld, kStateIncoming,
                                                       kStateSimplexAnswered};
  if (std::any_of(kCallStates.begin(), kCallStates.end(),
                  [&](std::uint32_t state) { return !page->GetButtonsByState(state).empty(); }))
    return;
  Page_SetTabBlink(page->GetPageId(), kBlinkSteady);
  Page_SetTabState(page->GetPageId(), kStateReady);
  panel->tabBar().update();
}

bool CCorvaneDlg::Radiostation_LinesGood(const std::string& station) const {
  const DeviceStates* states = Devices();
  int controlChannel = 0;
  const std::string device = RadioChannelGroups::GetControlDevice(station, controlChannel);
  if (states == nullptr || device.empty()) return false;
  return IsGoodStateWord(states->GetLineStateWord8(device)) &&
         IsGoodStateWord(states->GetLineState(device, RadioChannelGroups::GetStationIndexOfChannel(controlChannel))) &&
         IsGoodStateWord(states->GetLineStateWord10(device));
}

void CCorvaneDlg::Button_RadiostationStateChanged(const std::string& station, int state, int second) {
  const bool working = state == 0 && second == 0;
  const std::string pair = foundation::Radiostation_GetPair(station);
  const bool pairHealthy = !pair.empty() && Radiostation_LinesGood(pair) && m_workers.NotifyThread() != nullptr &&
                           m_workers.NotifyThread()->GetBsrChannelState(pair) == 0;
  CTRACE(5, "Button_RadiostationStateChanged [Idf={}, State={}, Second={}, Pair={}, PairHealthy={}]", station, state,
         second, pair, pairHealthy);

  // A failed station stays ready to call while its pair can take over.
  for (CallButton* button : Button_GetListByRadiostationControl(station)) {
    if (working) {
      button->SetState(kStateReady);
      Button_SetBlinkMode(button->buttonId, kBlinkSteady);
    } else {
      if (button->IsOn()) button->SimulateRelease(true);
      button->SetState(pairHealthy ? kStateReady : kStateUnavailable);
      Button_SetBlinkMode(button->buttonId, kBlinkSteady);
      Button_ResetPageTab(button->buttonId);
    }
    button->update();
  }
  // A healthy pair of a failed station is left alone.
  if (!pair.empty() && (working || !pairHealthy)) {
    for (CallButton* button : Button_GetListByRadiostationControl(pair)) {
      Button_SetBlinkMode(button->buttonId, kBlinkSteady);
      button->SetState(pairHealthy ? kStateReady : kStateUnavailable);
      Button_ResetPageTab(button->buttonId);
    }
  }

  std::vector<CallButton*> channels = Button_GetListByRadiostation(station);
  const auto transmit = Button_GetListByRadiostationTransmitter(station);
  channels.insert(channels.end(), transmit.begin(), transmit.end());
  bool devicesAttached = false;
  if (working) {
    const DeviceStates* states = Devices();
    const auto attached = states != nullptr ? states->GetAllSoundDeviceNames() : std::vector<std::string>();
    const auto isAttached = [&](const std::string& device) {
      return std::find(attached.begin(), attached.end(), DeviceName(device)) != attached.end();
    };
    devicesAttached = isAttached(foundation::Radiostation_GetInputDevice(station)) &&
                      isAttached(foundation::Radiostation_GetOutputDevice(station));
  }
  for (CallButton* button : channels) {
    if (!working) {
      if (button->IsOn()) button->SimulateRelease(true);
      button->SetState(kStateUnavailable);
      Button_SetBlinkMode(button->buttonId, kBlinkSteady);
      Button_ResetPageTab(button->buttonId);
    } else if (devicesAttached) {
      button->SetState(kStateReady);
      PressIfSwitchedOn(*button);
      Button_SetBlinkMode(button->buttonId, kBlinkSteady);
    }
    button->update();
  }
}

void CCorvaneDlg::Button_RestoreRadiostationChannels(const std::string& station) {
  for (CallButton* button : Button_GetListByRadiostation(station)) PressIfSwitchedOn(*button);
  // The transmit channels follow on this thread once the pause is over; the buttons are looked up
  // afresh, since the panels may have been rebuilt meanwhile.
  QTimer::singleShot(kTransmitRestoreDelay, this, [this, station] {
    for (CallButton* button : Button_GetListByRadiostationTransmitter(station)) PressIfSwitchedOn(*button);
  });
}

void CCorvaneDlg::OnRadiostationDownOnHost(const std::string& station) {
  for (CallButton* button : Button_GetListByRadiostationControl(station)) {
    const std::uint32_t state = button->GetState();
    if (state != kStateConnected && state != kStateUnavailable && state != kStateMarked)
      button->SetState(kStateBusyElsewhere);
  }
}

void CCorvaneDlg::OnRadiostationUpOnHost(const std::string& station) {
  for (CallButton* button : Button_GetListByRadiostationControl(station)) {
    const std::uint32_t state = button->GetState();
    if (state != kStateConnected && state != kStateUnavailable && state != kStateMarked) button->SetState(kStateIdle);
  }
}

void CCorvaneDlg::Button_RepaintRadiostation(const std::string& station) {
  for (CallButton* button : Button_GetListOfRadiostation(station)) button->update();
}

void CCorvaneDlg::OnRadiostationRequestResult(const foundation::RADIOSTATION_REQUEST_MSG& r) {
  const std::string station(foundation::fieldText(r.szStationId));
  // Failures and state queries are the link thread's to report.
  if (r.result < 0 || (r.kind != 1 && r.kind != 2) || station.empty()) return;
  const std::string frequency(foundation::fieldText(r.szText));
  for (CallButton* button : Button_GetListOfRadiostation(station)) button->SetFrequencyText(frequency);
}

}  // namespace ui
