// Held, retrieved and refused holds on the panel: the call's button turns blue or green, a call without a
// button shows on the release keys, and a failed hold blinks until the button error timer, ticking on the
// window's thread, makes its buttons steady one at a time.
#include "panel_window_fixture.h"

#include "foundation/message_codes.h"
#include "foundation/record_text.h"
#include "platform/clock.h"
#include "support/wait_until.h"
#include "ui/panel/call_button.h"
#include "ui/window/status_window.h"

#include <chrono>

namespace ui::testing {
namespace {

using namespace foundation;
using namespace std::chrono_literals;

// Everything but the button id and the address stays zero. The id decides where the hold shows: on
// that button, or on the release keys when no button has it.
HOLD_STATE_PROPERTY_MSG HoldRecord(std::uint32_t buttonId, const char* address) {
  HOLD_STATE_PROPERTY_MSG r{};
  r.request.property.buttonId = buttonId;
  copyText(r.szAddress, address);
  return r;
}

// Bases are built in the order they are listed and before any member. Holding the clock in a base
// listed ahead of PanelWindowFixture makes it exist before the window that is given it, and
// outlive that window.
struct ManualClockHolder {
  platform::ManualClock clock;
};

class HoldDisplayTest : public ManualClockHolder, public PanelWindowFixture {
protected:
  HoldDisplayTest() : PanelWindowFixture(clock) {
    add(buttonRecord("Пульт 2", "10.77.0.2"), 1, 1);
    add(buttonRecord("Пульт 3", "10.77.0.3"), 1, 2);
    // Function 4 is the one releaseKeys() looks up, so this is the key that stands in for calls
    // without a button.
    add(buttonRecord("Отбой", "", 1, 4), 1, 1, functionSheet());
    window->ProcessQueuedMessages();
  }
  /// One period of the button error timer; its tick reaches the window through the window's queue and
  /// leaves `waiting` buttons in the error list.
  bool tick(std::size_t waiting) {
    // Time moves only here and the wait below is for the tick to arrive, so the queue is processed
    // on every try. The result is false if the list does not reach the wanted size.
    clock.advance(1000ms);
    return testsupport::waitUntil([&] {
      window->ProcessQueuedMessages();
      return window->ErrorButtons().Ids().size() == waiting;
    });
  }
  std::vector<CallButton*> releaseKeys() const { return window->Button_GetListByFunction(4); }
  // Processes the queue before reading, but does not clear the lines, so they add up over a test.
  QStringList infos() {
    window->ProcessQueuedMessages();
    return window->InformationWindow().Lines();
  }
};

TEST_F(HoldDisplayTest, FailedHoldOnTwoButtonsBlinksUntilTwoTicksHaveMadeThemSteady) {
  CallButton& first = button("Пульт 2");
  CallButton& second = button("Пульт 3");
  const HOLD_STATE_PROPERTY_MSG refused = HoldRecord(first.buttonId, "10.77.0.2@h");
  window->DialogQueue().Post(CONNECTION_HOLD_REFUSED, sizeof refused, &refused);
  window->ProcessQueuedMessages();
  clock.advance(500ms);
  // The first failure came through the queue and this one is a direct call; both must leave their
  // button in state 5 with blink mode 8.
  window->Button_HoldFailed(second.buttonId);
  for (CallButton* b : {&first, &second}) {
    EXPECT_EQ(b->GetState(), 5u);
    EXPECT_EQ(b->GetBlinkMode(), 8u);
  }
  EXPECT_TRUE(infos().contains("Абонент:10.77.0.2"));

  // The second failure restarted the timer: nothing is steady half a second later.
  clock.advance(500ms);
  window->ProcessQueuedMessages();
  // Two buttons at blink mode 8 make 16. A full second has passed since the first failure but only
  // half of one since the second, so a timer that had not been restarted would already have
  // ticked.
  EXPECT_EQ(first.GetBlinkMode() + second.GetBlinkMode(), 16u);

  ASSERT_TRUE(tick(1));
  // Does not say which button goes first, only that exactly one of them has become steady.
  EXPECT_EQ((first.GetBlinkMode() == 1) + (second.GetBlinkMode() == 1), 1) << "one button per tick";
  ASSERT_TRUE(tick(0));
  EXPECT_EQ(first.GetBlinkMode(), 1u);
  EXPECT_EQ(second.GetBlinkMode(), 1u);
  EXPECT_EQ(first.GetState(), 5u) << "the tick leaves the call state alone";
  EXPECT_TRUE(window->ErrorButtons().Ids().empty());
}

TEST_F(HoldDisplayTest, FailedHoldOfACallWithoutButtonMarksEveryReleaseKeyOnce) {
  // No button has this id. The call is repeated to show that the second failure adds no key to the
  // list again.
  window->Button_HoldFailed(0x7777);
  window->Button_HoldFailed(0x7777);
  // With no release keys the size check would compare 0 with 0 and the loop would test nothing.
  ASSERT_FALSE(releaseKeys().empty());
  EXPECT_EQ(window->ErrorButtons().Ids().size(), releaseKeys().size()) << "a button is in the list at most once";
  for (CallButton* key : releaseKeys()) {
    EXPECT_EQ(key->GetState(), 5u);
    EXPECT_EQ(key->GetBlinkMode(), 8u);
  }
}

TEST_F(HoldDisplayTest, HoldEventsColourTheButtonOrTheReleaseKeys) {
  using Handler = void (CCorvaneDlg::*)(const HOLD_STATE_PROPERTY_MSG&);
  struct Case {
    const char* name;
    Handler handler;
    bool ownButton;
    const char* address;
    std::uint32_t state;  // of the button, or of the release keys without it
    bool pushed;
  };
  // A hold from this side releases the button, while one from the remote side leaves it pushed,
  // though both give state 5. In the cases without a button the pushed field is not looked at.
  const Case cases[] = {
      {"held", &CCorvaneDlg::OnConnectionHeld, true, "10.77.0.2", 5, false},
      {"retrieved", &CCorvaneDlg::OnConnectionRetrieved, true, "10.77.0.2", 2, true},
      {"conference held", &CCorvaneDlg::OnConferenceHeld, true, "10.77.0.2", 5, false},
      {"conference retrieved", &CCorvaneDlg::OnConferenceRetrieved, true, "10.77.0.2", 2, true},
      {"remote held elsewhere keeps the pushed look", &CCorvaneDlg::OnConnectionRemoteHeld, true, "10.77.0.2", 5, true},
      {"remote retrieved", &CCorvaneDlg::OnConnectionRemoteRetrieved, true, "10.77.0.2", 2, true},
      {"held without button", &CCorvaneDlg::OnConnectionHeld, false, "10.77.0.9", 5, false},
      {"retrieved after the button was deleted", &CCorvaneDlg::OnConnectionRetrieved, false, "10.77.0.9", 2, false},
      {"remote held without button", &CCorvaneDlg::OnConnectionRemoteHeld2, false, "10.77.0.9", 5, false},
      {"remote retrieved without button", &CCorvaneDlg::OnConnectionRemoteRetrieved, false, "10.77.0.9", 2, false},
  };
  CallButton& b = button("Пульт 2");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    b.SetState(2);
    // Pushed before each case, so that a hold has something to clear and the remote hold has
    // something to keep.
    b.SwitchOn();
    // No case expects 3, so a key that the handler missed cannot pass for a coloured one.
    for (CallButton* key : releaseKeys()) key->SetState(3);
    (window.get()->*c.handler)(HoldRecord(c.ownButton ? b.buttonId : 0x7777, c.address));
    if (c.ownButton) {
      EXPECT_EQ(b.GetState(), c.state);
      EXPECT_EQ(b.IsOn(), c.pushed);
    } else {
      for (CallButton* key : releaseKeys()) EXPECT_EQ(key->GetState(), c.state);
    }
  }
}

TEST_F(HoldDisplayTest, TextsNameThePartyFromTheAddressAfterItsMarker) {
  window->OnConnectionHeld(HoldRecord(button("Пульт 2").buttonId, "tok$10.77.0.2"));
  // Follows the hold on the same button, so the state of 2 at the end shows that the later event
  // wins.
  window->OnConferenceRetrieved(HoldRecord(button("Пульт 2").buttonId, "10.77.0.2"));
  const QStringList lines = infos();
  EXPECT_TRUE(lines.contains("Соединение переведено в режим удержания"));
  EXPECT_TRUE(lines.contains("Конференция '' переведена в режим разговора")) << "no number-plan name: empty";
  EXPECT_EQ(button("Пульт 2").GetState(), 2u);
}

}  // namespace
}  // namespace ui::testing
