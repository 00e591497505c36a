// Carrier loss on the panel: the window's own scan reports a lost carrier and the button goes back to
// idle, unless a new carrier report came between the scan and the report; station channels and other
// channels keep different states; remote losses and squelch reports.
#include "call_display_fixture.h"

#include "engine/support/flag_guard.h"
#include "foundation/device_records.h"
#include "foundation/globals.h"
#include "foundation/state_records.h"
#include "support/wait_until.h"
#include "ui/panel/operator_page.h"

namespace ui::testing {
namespace {

using namespace foundation;
using namespace std::chrono_literals;

// Drives the panel window with lost-carrier reports and checks the state, blink mode and answered
// mark left on the buttons. One test lets the window find the silence by itself: a touched carrier
// leaves the table and the queued loss is then processed here. The others call the loss handlers
// directly, so nothing depends on the timer. A loss counts only when the carrier table no longer
// holds the channel.
class CarrierDisplayTest : public CallDisplayFixture {
protected:
  CarrierDisplayTest() {
    add(buttonRecord("ГГС 2", "2*ggs control 1@10.77.0.1"), 5, 1);
    add(buttonRecord("Приемник Б", "5*radio control 2@10.77.0.9"), 6, 1);
  }
  static INTERFACE_CHANNEL_MSG Lost(std::uint32_t channel, const char* device) {
    // Zero-filled first, so fields not set here are the same in each report.
    INTERFACE_CHANNEL_MSG r{};
    r.event = 2;
    r.channel = channel;
    copyText(r.szDevice, device);
    return r;
  }
  void show(CallButton& b, std::uint32_t state, std::uint32_t blink, bool answered = false) {
    // State, blink mode and answered mark are set separately, so a case can start from a
    // combination such as state 10 with blink 8 and the mark set.
    b.SetState(state);
    window->Button_SetBlinkMode(b.buttonId, blink);
    b.SetBlocked(answered);
  }
};

TEST_F(CarrierDisplayTest, TheWindowsScanReportsALostCarrierAndTheButtonStopsBlinking) {
  CallButton& receiver = button("Приемник");
  show(receiver, 3, 8);
  window->CarrierDetect_Touch(kStationReceiver);
  // The entry goes while this thread only waits; the button is checked after the queue has been
  // processed below.
  ASSERT_TRUE(testsupport::waitUntil([&] { return !window->CarrierDetect_Contains(kStationReceiver); }, 5s))
      << "the carrier-detect timer runs from the start-up";
  window->ProcessQueuedMessages();
  EXPECT_EQ(receiver.GetState(), 3u);
  // Only the low four bits of the blink mode are compared: 8 before the loss, 1 after it.
  EXPECT_EQ(receiver.GetBlinkMode() & 0xF, 1u);
}

TEST_F(CarrierDisplayTest, ALostCarrierPutsTheChannelsButtonBack) {
  struct Case {
    const char* name;
    const char* caption;
    std::uint32_t channel;
    const char* device;
    std::uint32_t state, blink;
    bool answered;
    std::uint32_t stateAfter, blinkAfter;
  };
  // State 9 falls back to 3, while 2 and 3 stay and only stop blinking. States 0 and 10 keep both
  // state and blink mode.
  const Case cases[] = {
      {"station receiver, connected", "Приемник", 3, "radio control 1", 2, 8, false, 2, 1},
      {"station receiver, idle", "Приемник", 3, "radio control 1", 3, 8, false, 3, 1},
      {"station receiver, unavailable", "Приемник", 3, "radio control 1", 0, 8, false, 0, 8},
      {"line, answered simplex", "ГГС 2", 2, "ggs control 1", 9, 8, true, 3, 1},
      {"line, connected", "ГГС 2", 2, "ggs control 1", 2, 4, true, 2, 1},
      {"line, marked", "ГГС 2", 2, "ggs control 1", 10, 8, true, 10, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reset comes before the lookup and show, so no row inherits what the row before it left
    // on the button.
    resetButtons();
    CallButton& b = button(c.caption);
    show(b, c.state, c.blink, c.answered);
    window->OnCarrierLost(Lost(c.channel, c.device));
    EXPECT_EQ(b.GetState(), c.stateAfter);
    EXPECT_EQ(b.GetBlinkMode() & 0xF, c.blinkAfter);
    // This covers the row in state 10 too: its state and blink stay, yet the answered mark is
    // taken off.
    if (c.state != 0 && std::string_view(c.caption) == "ГГС 2") {
      EXPECT_FALSE(b.IsBlocked()) << "the answered mark goes";
    }
  }
  // The station's page stops blinking once none of its buttons blinks.
  resetButtons();
  show(button("Приемник"), 3, 8);
  window->Page_SetTabBlink(page->GetPageId(), 8);
  window->OnCarrierLost(Lost(3, "radio control 1"));
  EXPECT_EQ(tabBlink(), 1u);
}

TEST_F(CarrierDisplayTest, AReportBetweenTheScanAndTheLossKeepsTheButton) {
  CallButton& receiver = button("Приемник");
  show(receiver, 2, 8);
  // The long time keeps the touched entry in the table until the loss is handled, so the loss
  // finds the carrier known again and leaves blink 8 alone.
  store.setInteger("EndPointParameters", "CarrierDetectTime", 60'000);
  window->CarrierDetect_Touch(kStationReceiver);
  window->OnCarrierLost(Lost(3, "radio control 1"));
  EXPECT_EQ(receiver.GetState(), 2u);
  EXPECT_EQ(receiver.GetBlinkMode() & 0xF, 8u);
}

TEST_F(CarrierDisplayTest, RemoteLossesAndSquelchReportsAreWrittenInTestModeOnly) {
  engine::test::FlagGuard testMode{g_bTerminalTestMode, 1};
  // The station's last field is the gateway of the remote button; its first field and its key
  // return below as "Р-1 (101)".
  store.setString("Radiostations", "101", "Р-1,0,1,10.77.0.9");
  CallButton& remote = button("Приемник Б");
  show(remote, 9, 8);
  window->OnRemoteCarrierLost("5*radio control 2@10.77.0.9");
  EXPECT_EQ(remote.GetState(), 3u);
  EXPECT_EQ(remote.GetBlinkMode() & 0xF, 1u);
  EXPECT_TRUE(infos().contains("ВЫКЛ шумоподавителя на приемнике"));

  window->OnCarrierLost(Lost(3, "radio control 1"));
  const QStringList lost = infos();
  EXPECT_TRUE(lost.contains("Несущая потеряна"));
  // The channel is written with two digits, so channel 3 reads 03.
  EXPECT_TRUE(lost.contains("Номер канала:03"));
  EXPECT_TRUE(lost.contains("Устройство:radio control 1"));

  // With carrier detection off the squelch report is written and nothing enters the table.
  RADIO_RECEIVE_MSG squelch{};
  copyText(squelch.szStationId, "101");
  squelch.channelKind = 1;
  window->OnSquelchOn(squelch);
  EXPECT_TRUE(infos().contains("Р/С:Р-1 (101)"));
  EXPECT_FALSE(window->CarrierDetect_Contains("5*radio control 2@10.77.0.9"));
}

}  // namespace
}  // namespace ui::testing
