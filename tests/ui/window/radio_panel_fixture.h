// A started window without a link thread on this host, 10.0.0.9, whose first page holds the control,
// receive and transmit buttons of two paired radio stations on the "radio control" device, and whose USB
// device states are the test's own. The settings are the application's, so that the station settings,
// the number plan and the radio groups read them.
#pragma once

#include "panel_window_fixture.h"

#include "foundation/host_address.h"
#include "foundation/message_codes.h"
#include "foundation/radio_channel_groups.h"
#include "platform/config_store.h"
#include "ui/window/device_states.h"

#include <fmt/format.h>

#include <map>

namespace ui::testing {

/// The radio-control device's state words: every line good unless the test says otherwise.
class FakeStationDevices final : public DeviceStates {
public:
  std::vector<std::string> GetAllSoundDeviceNames() const override { return sound; }
  std::vector<std::string> GetRadioControlDeviceNames() const override { return {"radio control"}; }
  std::uint32_t GetLineState(const std::string&, int line) const override {
    const auto it = lines.find(line);
    return it != lines.end() ? it->second : 1;
  }
  std::uint32_t GetLineStateWord8(const std::string&) const override { return 1; }
  std::uint32_t GetLineStateWord10(const std::string&) const override { return 1; }
  std::uint32_t GetTerminalInterfaceState(const std::string&, int) const override { return 0; }
  std::uint32_t GetTerminalStateWord4(const std::string&) const override { return 0; }
  std::uint32_t GetTerminalStateWord5(const std::string&) const override { return 0; }

  std::vector<std::string> sound{"headset #1", "headset #2"};
  std::map<int, std::uint32_t> lines;  // by station line; absent: good
};

struct StationDevicesHolder {
  FakeStationDevices devices;
  platform::ManualClock clock;  // the press debounce: later() lets the next press through
};

class RadioPanelFixture : public StationDevicesHolder, public PanelWindowFixture {
protected:
  RadioPanelFixture() : PanelWindowFixture(clock, &devices) {
    platform::setSettingsStore(&store);
    foundation::setHostAddressProvider([] { return std::optional<std::uint32_t>(0x0900000A); });  // 10.0.0.9
    station(1, "102");
    station(2, "101");
    int column = 1;
    for (int index : {1, 2}) {
      addOnHost(fmt::format("Р{}", index), Channel(index, 3), column, 1);
      addOnHost(fmt::format("Р{} прием", index), Channel(index, 1), column, 2);
      addOnHost(fmt::format("Р{} передача", index), Channel(index, 2), column, 3);
      ++column;
    }
    resetButtons();
    window->ProcessQueuedMessages();
  }
  ~RadioPanelFixture() override {
    foundation::setHostAddressProvider({});
    platform::setSettingsStore(nullptr);
  }

  /// Station "10<index>" on its own line of "radio control", paired with `pair`.
  void station(int index, const std::string& pair) {
    const std::string id = fmt::format("10{}", index);
    store.setString("Radiostations", id, fmt::format("Станция {},0,1,10.0.0.9", index));
    const std::string section = "RadiostationsControl\\" + id;
    store.setString(section, "Control", Channel(index, 3));
    store.setString(section, "Pair", pair);
    store.setString(section, "Input", "Headset #1");
    store.setString(section, "Output", "headset #2");
  }
  /// "<channel>*radio control" of the station line's channel in group 1 (receive), 2 (transmit) or 3
  /// (control).
  static std::string Channel(int index, int group) {
    using foundation::RadioChannelGroups;
    const int channel = group == 1   ? RadioChannelGroups::GetGroup1Channel(index)
                        : group == 2 ? RadioChannelGroups::GetGroup2Channel(index)
                                     : RadioChannelGroups::GetGroup3Channel(index);
    return fmt::format("{}*radio control", channel);
  }
  CallButton* addOnHost(const std::string& caption, const std::string& address, int column, int row) {
    foundation::BUTTON_PROPERTY_MSG record = buttonRecord(caption.c_str(), address.c_str());
    foundation::copyText(record.gateway, "10.0.0.9");
    return add(record, column, row);
  }
  /// Moves the clock past the press debounce of every button.
  void later() { clock.advance(std::chrono::seconds(1)); }
  /// Every button of every panel ready, steady, released and without the selection mark.
  void resetButtons() {
    for (const auto& [id, panel] : window->PagePanels())
      for (int i = 0; i < panel->pageCount(); ++i)
        for (CallButton* b : static_cast<OperatorPage*>(panel->pageAt(i))->GetAllButtons()) {
          b->SetState(1);
          b->SwitchOff();
          b->SetSelected(false);
          window->Button_SetBlinkMode(b->buttonId, 1);
        }
  }
  /// The button requests posted to the dispatch thread since the last call: "<code> <caption>", the code
  /// in hexadecimal.
  std::vector<std::string> dispatched() {
    std::vector<std::string> requests;
    foundation::LINK_MSG msg;
    while (window->DispatchQueue().Get(msg)) {
      if (msg.size != sizeof(foundation::USER_REQUEST_MSG)) continue;
      const auto& request = *reinterpret_cast<const foundation::USER_REQUEST_MSG*>(msg.data.get());
      requests.push_back(fmt::format("{:04X} {}", msg.code, foundation::fieldText(request.property.caption)));
    }
    return requests;
  }
  /// The number of error signals posted to the link thread since the last call.
  int errorSignals() {
    int count = 0;
    foundation::LINK_MSG msg;
    while (window->LinkQueue().Get(msg)) count += msg.code == foundation::PLAY_ERROR_SOUND ? 1 : 0;
    return count;
  }
};

}  // namespace ui::testing
