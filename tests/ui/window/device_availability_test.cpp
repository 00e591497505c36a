// Buttons whose USB devices come and go: a device that goes away greys every button it serves; when it
// returns a button is usable again only once all its devices are attached and the control device's states
// are good, and a station channel that was switched on is pressed once to switch it on again.
#include "panel_window_fixture.h"

#include "foundation/host_address.h"
#include "foundation/message_codes.h"
#include "foundation/radio_channel_groups.h"
#include "foundation/record_text.h"
#include "notify/notify_fixture.h"
#include "platform/config_store.h"
#include "support/wait_until.h"
#include "ui/panel/call_button.h"
#include "ui/panel/operator_page.h"
#include "ui/window/device_states.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace ui::testing {
namespace {

using namespace foundation;

// Checks which buttons turn grey or usable as USB devices detach and attach, with device states
// supplied by a fake that starts with everything good. Tests change the fake's fields first and
// then post the device message, since the window asks for the states while handling it. The
// station's settings tie the receiver button to a control device, an input and an output; the
// phone button names its headset in its own record. The fake answers for the station's line only
// and gives 0 for other lines, so asking for the wrong line shows as a bad state.
class FakeDeviceStates final : public DeviceStates {
public:
  std::vector<std::string> GetAllSoundDeviceNames() const override { return sound; }
  std::vector<std::string> GetRadioControlDeviceNames() const override { return radioControl; }
  std::uint32_t GetLineState(const std::string&, int line) const override { return line == stationLine ? lineState : 0; }
  std::uint32_t GetLineStateWord8(const std::string&) const override { return word8; }
  std::uint32_t GetLineStateWord10(const std::string&) const override { return word10; }
  std::uint32_t GetTerminalInterfaceState(const std::string&, int) const override { return 0; }
  std::uint32_t GetTerminalStateWord4(const std::string&) const override { return 0; }
  std::uint32_t GetTerminalStateWord5(const std::string&) const override { return 0; }

  std::vector<std::string> sound{"headset #1", "headset #2"};
  std::vector<std::string> radioControl{"radio control"};
  int stationLine = 1;
  std::uint32_t lineState = 1;
  std::uint32_t word8 = 2;
  std::uint32_t word10 = 3;
};

/// The settings the station accessors read, and this terminal's own address, 10.0.0.9.
struct StationSettings {
  StationSettings() {
    // The accessors get a pointer to the member below, so the destructor must take it back before
    // the member is gone.
    platform::setSettingsStore(&settings);
    setHostAddressProvider([] { return std::optional<std::uint32_t>(0x0900000A); });
  }
  ~StationSettings() {
    setHostAddressProvider({});
    platform::setSettingsStore(nullptr);
  }
  platform::ConfigStore settings;
  FakeDeviceStates devices;
};

// StationSettings stands first among the bases, so the settings and the fake exist before the
// window fixture receives their addresses and are destroyed after it.
class DeviceAvailabilityTest : public StationSettings, public PanelWindowFixture {
protected:
  DeviceAvailabilityTest() : PanelWindowFixture(platform::steadyClock(), &devices) {
    settings.setString("Radiostations", "101", "Станция 1,0,1,0.0.0.0");
    const std::string section = "RadiostationsControl\\101";
    // The control channel comes from group 3 and the button's channel from group 1, both with
    // index 1: the button has to be traced to its station, as their addresses differ.
    settings.setString(section, "Control", fmt::format("{}*radio control", RadioChannelGroups::GetGroup3Channel(1)));
    // Written with a capital letter although the device list has "headset #1", so the names must
    // be compared without regard to case.
    settings.setString(section, "Input", "Headset #1");
    settings.setString(section, "Output", "headset #2");
    BUTTON_PROPERTY_MSG receiver =
        buttonRecord("Приемник", fmt::format("{}*radio control", RadioChannelGroups::GetGroup1Channel(1)).c_str());
    copyText(receiver.gateway, "10.0.0.9");
    add(receiver, 1, 1);
    BUTTON_PROPERTY_MSG phone = buttonRecord("Пульт 2", "10.77.0.2");
    // One headset serves as speaker and microphone, so losing it takes both from this button.
    copyText(phone.additionalSpeaker, "headset #1");
    copyText(phone.additionalMicrophone, "headset #1");
    add(phone, 1, 2);
    add(buttonRecord("Другой", "10.77.0.3"), 1, 3);
  }
  void post(std::uint32_t code, const char* device) {
    ADDRESS_MSG record{};
    copyText(record.szAddress, device);
    window->DialogQueue().Post(code, sizeof record, &record);
    window->ProcessQueuedMessages();
  }
  /// The presses of the button waiting for the dispatch thread, which the start-up without a link thread
  /// leaves suspended.
  int presses(const CallButton& b) {
    int found = 0;
    LINK_MSG msg;
    // The queue is emptied while counting and other messages are dropped, so a second call counts
    // only presses made since the first.
    while (window->DispatchQueue().Get(msg)) {
      std::uint32_t id = 0;
      // The button's id stands at the start of the data. It is copied only when the data is long
      // enough; otherwise the id stays 0.
      if (msg.data && msg.size >= sizeof id) std::memcpy(&id, msg.data.get(), sizeof id);
      found += msg.code == BUTTON_DOWN && id == b.buttonId ? 1 : 0;
    }
    return found;
  }
};

TEST_F(DeviceAvailabilityTest, StationButtonReturnsWithItsControlDeviceOnlyWhenEverythingItNeedsIsGood) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, as the lambdas in the table capture nothing.
    void (*spoil)(FakeDeviceStates&);
    std::uint32_t type;
    bool available;
  };
  const Case cases[] = {
      {"everything good", [](FakeDeviceStates&) {}, 1, true},
      {"input device missing", [](FakeDeviceStates& d) { d.sound = {"headset #2"}; }, 1, false},
      {"output device missing", [](FakeDeviceStates& d) { d.sound = {"headset #1"}; }, 1, false},
      {"line state word 8 bad", [](FakeDeviceStates& d) { d.word8 = 4; }, 1, false},
      {"station's line bad", [](FakeDeviceStates& d) { d.lineState = 0; }, 1, false},
      {"line state word 10 bad", [](FakeDeviceStates& d) { d.word10 = 0; }, 1, false},
      {"switched-off button", [](FakeDeviceStates&) {}, 4, false},
  };
  CallButton& b = button("Приемник");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigned in place: the window keeps pointing at this object, and each row spoils one thing
    // in an otherwise good set.
    devices = FakeDeviceStates{};
    c.spoil(devices);
    b.SetType(c.type);
    // The detach brings the button to 0 first, so a 1 after the attach can only come from the
    // attach.
    post(USB_DEVICE_DETACH, "radio control");
    EXPECT_EQ(b.GetState(), 0u);
    post(USB_DEVICE_ATTACH, "radio control");
    EXPECT_EQ(b.GetState(), c.available ? 1u : 0u);
  }
}

// The station's radio interface unit reports the station's channel down: its channel buttons stay grey when
// the control device comes back, and become usable once the unit reports the channel up again.
TEST_F(DeviceAvailabilityTest, AStationChannelStaysGreyWhileItsInterfaceUnitReportsItDown) {
  const std::uint32_t unit = inet_addr("10.0.0.20");
  // Replaces the fixture's entry for the station with one that also names the unit's address and,
  // after the colon, channel 1.
  settings.setString("Radiostations", "101", "Станция 1,0,1,0.0.0.0,,,10.0.0.20:1");
  window->NotifyThread()->Resume();  // the fixture's start stops before it, for want of a link thread
  // Injects a status with one channel word and waits until the notify thread has taken it in: word
  // 0 becomes state 7, word 1 becomes state 0. Without the wait the attach could be judged by the
  // old state.
  const auto unitReports = [&](std::uint16_t channelWord, int state) {
    bus.inject(unit, notify::testing::unitStatus({channelWord}));
    return testsupport::waitUntil([&] { return window->NotifyThread()->GetBsrChannelState("101") == state; });
  };
  CallButton& b = button("Приемник");
  ASSERT_TRUE(unitReports(0, 7));
  post(USB_DEVICE_DETACH, "radio control");
  post(USB_DEVICE_ATTACH, "radio control");
  EXPECT_EQ(b.GetState(), 0u) << "the unit has the channel down";
  ASSERT_TRUE(unitReports(1, 0));
  // The button is checked after a new detach and attach, which judge it by the unit's latest
  // report.
  post(USB_DEVICE_DETACH, "radio control");
  post(USB_DEVICE_ATTACH, "radio control");
  EXPECT_EQ(b.GetState(), 1u);
}

TEST_F(DeviceAvailabilityTest, HeadsetUnpluggedGreysTheButtonsThatUseItAndPluggedBackRestoresThem) {
  CallButton& receiver = button("Приемник");
  CallButton& phone = button("Пульт 2");
  CallButton& other = button("Другой");
  // The phone button shows a call, and the page state set below matches it; after the loss the
  // page is expected to fall to 1.
  phone.SetState(2);
  other.SetState(3);
  page->m_nTabState = 2;

  devices.sound = {"headset #2"};
  post(USB_SOUND_THREAD_STOPPED, "headset #1");
  EXPECT_EQ(receiver.GetState(), 0u) << "the headset is the station's input device";
  EXPECT_EQ(phone.GetState(), 0u);
  EXPECT_EQ(other.GetState(), 3u);
  EXPECT_EQ(page->m_nTabState, 1) << "no call is left on the page";

  // The list has the headset again before the message says so, because the buttons return only if
  // all their devices are found in it.
  devices.sound = {"headset #2", "headset #1"};
  post(USB_SOUND_THREAD_STARTED, "headset #1");
  EXPECT_EQ(receiver.GetState(), 1u);
  // The phone returns to 1 and not to the 2 it had before: the call is not brought back with the
  // device.
  EXPECT_EQ(phone.GetState(), 1u);
}

TEST_F(DeviceAvailabilityTest, SwitchedOnReceiverIsPressedOnceWhenItsDeviceReturnsAndShowsConnectedAgain) {
  CallButton& receiver = button("Приемник");
  receiver.SetState(2);  // stores the channel as switched on
  // Throws away presses queued so far, so the count below holds only those caused by the device's
  // return.
  presses(receiver);
  post(USB_SOUND_THREAD_STOPPED, "headset #1");
  post(USB_SOUND_THREAD_STARTED, "headset #1");
  // The button is merely usable at this point; it shows 2 only after the connection is reported.
  EXPECT_EQ(receiver.GetState(), 1u);
  EXPECT_EQ(presses(receiver), 1) << "the receiver is switched on again by one press";

  CONNECTION_ESTABLISHED_PROPERTY_MSG established{};
  copyText(established.szToken, "tok");
  // The remote name is the button's full address, which is how the report finds the receiver.
  copyText(established.szRemoteName, receiver.GetFullAddress());
  // Posted straight to the window's queue, as this fixture runs no link thread that could pass it
  // on.
  window->DialogQueue().Post(CONNECTION_ESTABLISHED, sizeof established, &established);
  window->ProcessQueuedMessages();
  EXPECT_EQ(receiver.GetState(), 2u);
}

}  // namespace
}  // namespace ui::testing
