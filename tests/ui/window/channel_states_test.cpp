// Busy and free channels of this terminal's control devices on their buttons: an external line shows busy
// elsewhere and returns to idle, a radio channel that carries a call blinks with its page and keeps its
// carrier alive while carrier detection is on.
#include "panel_window_fixture.h"

#include "engine/support/flag_guard.h"
#include "foundation/globals.h"
#include "foundation/host_address.h"
#include "foundation/message_codes.h"
#include "foundation/radio_channel_groups.h"
#include "foundation/record_text.h"
#include "ui/panel/call_button.h"
#include "ui/panel/operator_page.h"
#include "ui/window/status_window.h"

#include <fmt/format.h>

namespace ui::testing {
namespace {

using namespace foundation;

// Posts busy and free records for a radio channel and an external line, then compares the buttons,
// the page and the carrier table. A record names a channel and a device; together with this
// terminal's address they form the full address that leads to a button. Radio channels answer with
// blinking and, while detection is on, with an entry in the carrier table. The external line
// answers with a change of state.
constexpr const char* kRadioDevice = "radio control";
constexpr const char* kLineDevice = "line interface";
constexpr int kLineChannel = 2;

INTERFACE_CHANNEL_MSG ChannelRecord(int channel, const char* device) {
  INTERFACE_CHANNEL_MSG r{};
  r.channel = static_cast<std::uint32_t>(channel);
  copyText(r.szDevice, device);
  return r;
}

/// Channels are addressed on this terminal's own address, 10.0.0.9.
struct OwnAddress {
  // The value is in network byte order: on a little-endian machine 0x0900000A lies in memory as 0A
  // 00 00 09, which is 10.0.0.9.
  OwnAddress() { setHostAddressProvider([] { return std::optional<std::uint32_t>(0x0900000A); }); }
  // An empty function takes the provider away again, so later tests do not inherit this address.
  ~OwnAddress() { setHostAddressProvider({}); }
};

// OwnAddress stands first among the bases: the address is set before the window fixture is built
// and removed only after it is destroyed.
class ChannelStatesTest : public OwnAddress, public PanelWindowFixture {
protected:
  ChannelStatesTest() {
    receiver = RadioChannelGroups::GetGroup1Channel(1);
    add(channelButton("Приемник", receiver, kRadioDevice), 1, 1);
    add(channelButton("Линия", kLineChannel, kLineDevice), 1, 2);
  }
  static BUTTON_PROPERTY_MSG channelButton(const char* caption, int channel, const char* device) {
    // The address holds only channel and device; the gateway goes into its own field and must
    // equal the provider's address, or the reports would not lead to this button.
    BUTTON_PROPERTY_MSG record = buttonRecord(caption, fmt::format("{}*{}", channel, device).c_str());
    copyText(record.gateway, "10.0.0.9");
    return record;
  }
  /// Posts a busy or free report through the event hub.
  void report(std::uint32_t code, int channel, const char* device) {
    const INTERFACE_CHANNEL_MSG r = ChannelRecord(channel, device);
    window->DialogQueue().Post(code, sizeof r, &r);
    // Post only queues the record; the buttons change when the queue is processed on this thread.
    window->ProcessQueuedMessages();
  }
  // The carrier table is asked by full address: channel, device and gateway.
  std::string receiverAddress() const { return fmt::format("{}*{}@10.0.0.9", receiver, kRadioDevice); }

  int receiver = 0;
};

TEST_F(ChannelStatesTest, BusyRadioChannelWithACallBlinksWithItsPageAndKeepsTheCarrierOnlyWhenDetectionIsOn) {
  // Zero comes first: without detection nothing enters the table, so the round with 2000 starts
  // with an unknown carrier.
  for (const int detectTime : {0, 2000}) {
    SCOPED_TRACE(detectTime);
    store.setInteger("EndPointParameters", "CarrierDetectTime", detectTime);
    CallButton& b = button("Приемник");
    b.SetState(2);
    window->Button_SetBlinkMode(b.buttonId, 1);
    page->SetTabBlinkMode(1);
    // Blink mode 4 is expected on the button and on its page, whether detection is on or off.
    report(INTERFACE_RADIOSTATION_BUSY, receiver, kRadioDevice);
    EXPECT_EQ(b.GetBlinkMode(), 4u);
    EXPECT_EQ(page->m_nBlinkMode, 4u);
    EXPECT_EQ(window->CarrierDetect_Contains(receiverAddress()), detectTime != 0);

    // A further report within the hold time only refreshes a known carrier.
    window->Button_SetBlinkMode(b.buttonId, 1);
    // The external-channel code is posted for the radio device here. With detection on, the known
    // carrier leaves the blink at 1; without it the report sets 4 once more.
    report(INTERFACE_EXTERNAL_CHANNEL_BUSY, receiver, kRadioDevice);
    EXPECT_EQ(b.GetBlinkMode(), detectTime != 0 ? 1u : 4u);

    // The free report ends the blinking only without carrier detection; the table ends it otherwise.
    window->Button_SetBlinkMode(b.buttonId, 4);
    report(INTERFACE_RADIOSTATION_FREE, receiver, kRadioDevice);
    EXPECT_EQ(b.GetBlinkMode(), detectTime != 0 ? 4u : 1u);
    EXPECT_EQ(b.GetState(), 2u) << "a connected channel stays connected";
  }
}

TEST_F(ChannelStatesTest, BusyRadioChannelWithoutACallOnlyWritesItsText) {
  engine::test::FlagGuard testMode{g_bTerminalTestMode, 1};
  CallButton& b = button("Приемник");
  b.SetState(3);
  report(INTERFACE_RADIOSTATION_BUSY, receiver, kRadioDevice);
  EXPECT_EQ(b.GetState(), 3u);
  EXPECT_EQ(b.GetBlinkMode(), 1u);
  const QStringList lines = window->InformationWindow().Lines();
  // Whole lines are compared, with the channel padded to two digits as in 05, and the same line is
  // expected twice.
  EXPECT_EQ(lines.count(QString("Канал занят: %1").arg(receiver, 2, 10, QChar('0'))), 2);
  EXPECT_TRUE(lines.contains("  Устройство:radio control"));
}

TEST_F(ChannelStatesTest, ExternalLineBusyAndFreeKeepTheStatesThatMatter) {
  struct Case {
    std::uint32_t code;
    std::uint32_t before;
    std::uint32_t after;
  };
  // Busy moves only the idle state 3, to 6. Free returns 6 and 9 to 3. States 0, 2 and 10 survive
  // both reports.
  const Case cases[] = {
      {INTERFACE_EXTERNAL_CHANNEL_BUSY, 3, 6},  {INTERFACE_EXTERNAL_CHANNEL_BUSY, 2, 2},
      {INTERFACE_EXTERNAL_CHANNEL_BUSY, 10, 10}, {INTERFACE_EXTERNAL_CHANNEL_BUSY, 0, 0},
      {INTERFACE_EXTERNAL_CHANNEL_FREE, 6, 3},  {INTERFACE_EXTERNAL_CHANNEL_FREE, 9, 3},
      {INTERFACE_EXTERNAL_CHANNEL_FREE, 2, 2},  {INTERFACE_EXTERNAL_CHANNEL_FREE, 10, 10},
      {INTERFACE_EXTERNAL_CHANNEL_FREE, 0, 0},
  };
  CallButton& b = button("Линия");
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{:#x} in state {}", c.code, c.before));
    b.SetState(c.before);
    b.SetBlocked(true);  // a simplex call answered on the line
    window->Button_SetBlinkMode(b.buttonId, 8);
    report(c.code, kLineChannel, kLineDevice);
    EXPECT_EQ(b.GetState(), c.after);
    // Free ends the blinking and the answered mark even where the state stays, as in states 2 and
    // 10; a button in state 0 is left out of this check.
    if (c.code == INTERFACE_EXTERNAL_CHANNEL_FREE && c.before != 0) {
      EXPECT_EQ(b.GetBlinkMode(), 1u);
      EXPECT_FALSE(b.IsBlocked()) << "the line's next press is an ordinary press again";
    }
  }
  // After all these reports the line has no entry, since the table is for radio carriers.
  EXPECT_FALSE(window->CarrierDetect_Contains(fmt::format("{}*{}@10.0.0.9", kLineChannel, kLineDevice)));
}

TEST_F(ChannelStatesTest, ChannelRecordsOfAnotherSizeAreDropped) {
  CallButton& b = button("Линия");
  b.SetState(3);
  // Four bytes less than the record, so the posted size disagrees with the size the message code
  // calls for.
  const std::vector<std::byte> shorter(sizeof(INTERFACE_CHANNEL_MSG) - 4);
  window->DialogQueue().Post(INTERFACE_EXTERNAL_CHANNEL_BUSY, static_cast<std::uint32_t>(shorter.size()), shorter.data());
  window->ProcessQueuedMessages();
  EXPECT_EQ(b.GetState(), 3u);
}

}  // namespace
}  // namespace ui::testing
