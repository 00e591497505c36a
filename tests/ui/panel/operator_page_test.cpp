// The operator page: button indexes, placement on the grid, add-button requests and blinking.
#include "ui/panel/operator_page.h"

#include "foundation/host_address.h"
#include "foundation/message_codes.h"
#include "panel_fixture.h"
#include "ui/panel/call_button.h"
#include "ui/panel/operator_sheet.h"
#include "ui/panel/panel_services.h"
#include "ui/panel/tab_bar.h"

#include <QTest>

namespace ui {
namespace {

using namespace std::chrono_literals;
using testing::buttonRecord;

class OperatorPageTest : public testing::PanelFixture {
protected:
  // The settings store and the host address are registered before the page exists, because adding
  // buttons relies on both. The layout is calculated afterwards, since buttons are clipped to the
  // page's size.
  OperatorPageTest() {
    platform::setSettingsStore(&store);
    foundation::setHostAddressProvider([] { return std::optional<std::uint32_t>(0x0900000A); });  // 10.0.0.9
    sheet.setPanelRect({0, 0, 400, 300});
    page = sheet.AddPage(10, 10, "P");
    sheet.RecalcLayout(page);
    blink.tick();
  }
  // Both registrations are global to the process, and the store belongs to the fixture, so a later
  // test must not find them still in place.
  ~OperatorPageTest() override {
    foundation::setHostAddressProvider({});
    platform::setSettingsStore(nullptr);
  }

  CallButton* add(const char* caption, const char* address, const char* gateway = "", std::uint32_t function = 0) {
    auto record = buttonRecord(caption, address, 1, function);
    // Copied in separately, since the record helper is not given a gateway.
    foundation::copyText(record.gateway, gateway);
    return page->AddButton(record);
  }

  OperatorSheet sheet{"Панель", context};
  OperatorPage* page = nullptr;
};

TEST_F(OperatorPageTest, FunctionButtonsAreFoundByIdOnly) {
  // The address is given on purpose: a button with a function number gets an id from the special
  // range and must still not be found by that address.
  CallButton* button = add("Удерж", "2001", "", 1);
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(foundation::IsSpecialButtonId(button->buttonId));
  EXPECT_EQ(page->FindButtonById(button->buttonId), button);
  EXPECT_EQ(page->FindButtonByAddress("2001"), nullptr);
  EXPECT_FALSE(foundation::IsSpecialButtonId(add("Абонент", "2002")->buttonId));
}

TEST_F(OperatorPageTest, AddressButtonsAreFiledByAddressGatewayDeviceAndLine) {
  // Sets up two ways a plain number is resolved: the prefix 9 leads to an external line, and the
  // number plan turns 300 into a line of a device behind the remote gateway.
  store.setString("LinePrefixPlan", "9", "");
  services.numberPlan["300"] = "5*line unit@10.0.0.77";
  CallButton* remote = add("Удалённый", "2001", "10.0.0.77");
  CallButton* own = add("Свой", "2002", "10.0.0.9");
  CallButton* planned = add("По плану", "300");
  CallButton* city = add("Город", "9123");

  EXPECT_EQ(page->FindButtonByAddress("2001@10.0.0.77"), remote);
  // The planned button has no gateway in its record; it is listed because the number plan's answer
  // names one.
  EXPECT_EQ(page->GetButtonsByGateway("10.0.0.77"), (std::vector<CallButton*>{remote, planned}));
  EXPECT_TRUE(page->GetButtonsByGateway("10.0.0.9").empty()) << "this host is no gateway";
  EXPECT_EQ(page->FindButtonByAddress("2002@10.0.0.9"), own);
  // A planned button is found under the number as entered and also under the address it resolves
  // to.
  EXPECT_EQ(page->FindButtonByAddress("300"), planned);
  EXPECT_EQ(page->FindButtonByAddress("5*line unit@10.0.0.77"), planned);
  EXPECT_EQ(page->GetButtonsByDevice("line unit"), std::vector<CallButton*>{planned});
  EXPECT_EQ(page->GetButtonsByExternalLine("9"), std::vector<CallButton*>{city});

  // Kept before the deletion, after which the button must not be touched.
  const std::uint32_t plannedId = planned->buttonId;
  ASSERT_TRUE(page->DeleteButton(plannedId));
  // The button was filed under two addresses, a device and a gateway. Deletion has to clear each
  // of these entries, or a lookup would return a pointer to a deleted button.
  EXPECT_EQ(page->FindButtonByAddress("300"), nullptr);
  EXPECT_EQ(page->FindButtonByAddress("5*line unit@10.0.0.77"), nullptr);
  EXPECT_TRUE(page->GetButtonsByDevice("line unit").empty());
  EXPECT_EQ(page->GetButtonsByGateway("10.0.0.77"), std::vector<CallButton*>{remote});
  EXPECT_EQ(page->GetButtonCount(), 3);
  EXPECT_FALSE(page->DeleteButton(plannedId));
}

TEST_F(OperatorPageTest, SameAddressTwiceFindsTheFirst) {
  CallButton* first = add("Первый", "1*line unit");
  CallButton* second = add("Второй", "1*line unit");
  // The lookup by address keeps the first button, while the list by device holds both in the order
  // they were added.
  EXPECT_EQ(page->FindButtonByAddress("1*line unit"), first);
  EXPECT_EQ(page->GetButtonsByDevice("line unit"), (std::vector<CallButton*>{first, second}));
  EXPECT_EQ(page->FindButtonByCaption("Второй"), second);
}

TEST_F(OperatorPageTest, ButtonsArePlacedOnTheGridAndClippedToThePage) {
  auto record = buttonRecord("A", "1");
  record.column = 5;
  record.row = 3;
  CallButton* button = page->AddButton(record);
  // A column is 2 pixels and a row 4: column 5 gives x = 5 * 2 = 10, and row 3 gives y = 3 * 4 - 2
  // = 10. The record sets no size here, so the default of 60 by 50 applies.
  EXPECT_EQ(button->geometry(), QRect(10, 10, 60, 50));
  EXPECT_EQ(button->GetPageRect(), button->geometry());

  record = buttonRecord("B", "2");
  record.width = 5000;
  record.height = 5000;
  CallButton* whole = page->AddButton(record);
  EXPECT_EQ(whole->size(), page->size());
  page->DeleteButton(whole->buttonId);

  // The row comes first, so this is row 1 and column 0, at y = 2 and x = 0. The new place shows
  // only after PlaceButton.
  button->SetPosition(1, 0);
  page->PlaceButton(*button);
  EXPECT_EQ(button->geometry(), QRect(0, 2, 60, 50));
}

TEST_F(OperatorPageTest, NewButtonWritesTheCreationKeys) {
  add("A", "2001");
  // The section name joins the sheet, the page and the caption with full stops.
  EXPECT_EQ(store.keys("Панель.P.A").size(), 22u);
  EXPECT_EQ(store.getString("Панель.P.A", "адрес"), "2001");
}

TEST_F(OperatorPageTest, PageWithoutGridRefusesButtons) {
  // A grid with 0 columns has no cell for a button. The refusal comes before anything is stored,
  // so no section is left behind.
  OperatorPage* empty = sheet.AddPage(0, 3, "Пусто");
  EXPECT_EQ(empty->AddButton(buttonRecord("A", "1")), nullptr);
  EXPECT_EQ(empty->GetButtonCount(), 0);
  EXPECT_FALSE(store.hasSection("Панель.Пусто.A"));
}

TEST_F(OperatorPageTest, AddButtonCommandsPostTheClickedCell) {
  struct Case {
    int command;
    QPoint point;
    std::int32_t column, row;
    std::uint32_t kind;
  };
  // The expected cells follow (x - 2) / 2 + 1 and (y - 2) / 4 + 1 with division rounding towards
  // zero. Point (42, 30) gives column 21 and row 8, while (0, 0) gives column 0 but row 1, as -2 /
  // 4 is 0.
  const Case cases[] = {{kAddButton, {1, 1}, 1, 1, 0}, {kAddRadioButton, {0, 0}, 0, 1, 1}, {kAddGgsButton, {42, 30}, 21, 8, 2}};
  for (const Case& c : cases) {
    page->RunMenuCommand(c.command, c.point);
    const auto records = taken();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].code, foundation::PAGE_MENU_ADD_BUTTON);
    // Four 32-bit words: page id, column, row and the kind of button.
    ASSERT_EQ(records[0].data.size(), 16u);
    EXPECT_EQ(records[0].word(0), page->GetPageId());
    EXPECT_EQ(static_cast<std::int32_t>(records[0].word(1)), c.column);
    EXPECT_EQ(static_cast<std::int32_t>(records[0].word(2)), c.row);
    EXPECT_EQ(records[0].word(3), c.kind);
  }
}

TEST_F(OperatorPageTest, BlinkingButtonsAdvanceAtTheirRates) {
  CallButton* slow = add("A", "1");
  CallButton* both = add("B", "2");
  // The mode is a set of bits: 2 blinks at the 500 ms rate and 4 at the 250 ms rate. A button with
  // both advances on either.
  EXPECT_TRUE(page->SetButtonMode(slow->buttonId, 2));
  EXPECT_TRUE(page->SetButtonMode(both->buttonId, 2 | 4));
  run(500ms);
  EXPECT_EQ(slow->blinkPhase, 0u);
  run(10ms);
  EXPECT_EQ(slow->blinkPhase, 1u);
  EXPECT_EQ(both->blinkPhase, 2u);  // at 260 ms (250) and 510 ms (500)
  EXPECT_EQ(page->GetBlinkingButtons().size(), 2u);

  // Mode 1 is steady: the button leaves the blinking list and its phase goes back to 0, so it does
  // not stay stuck in an on-phase.
  page->SetButtonMode(slow->buttonId, 1);
  EXPECT_EQ(slow->blinkPhase, 0u);
  EXPECT_EQ(page->GetButtonMode(slow->buttonId), 1u);
  EXPECT_EQ(page->GetBlinkingButtons(), std::vector<CallButton*>{both});
  // An unknown id is refused when setting and reads as mode 0.
  EXPECT_FALSE(page->SetButtonMode(0x1234, 2));
  EXPECT_EQ(page->GetButtonMode(0x1234), 0u);
}

TEST_F(OperatorPageTest, ButtonInCallStateMarksThePageTab) {
  CallButton* button = add("A", "2001");
  button->SetState(2);
  EXPECT_EQ(page->m_nTabState, 2);
  CallButton* function = add("F", "", "", 3);
  // Given a state other than 2, so an effect on the tab would be visible.
  function->SetState(9);
  EXPECT_EQ(page->m_nTabState, 2) << "function buttons leave the tab alone";
}

TEST_F(OperatorPageTest, PressStopsAndReleaseRestartsTheDefaultPageTimer) {
  sheet.AddPage(1, 1, "Home");
  // Page 0 is selected and page 1 is the default, so a return by the timer shows as a change of
  // index.
  sheet.tabBar().SelectTab(0);
  sheet.SetDefaultPage(true, 1, 5000);
  CallButton* button = add("A", "2001");
  ASSERT_TRUE(sheet.tabBar().IsDefaultPageTimerRunning());
  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(sheet.tabBar().IsDefaultPageTimerRunning()) << "no return to the default page while a call is made";
  // Longer than the 5000 ms of the timer, so a timer still running would have changed the page.
  run(6000ms);
  EXPECT_EQ(sheet.currentIndex(), 0);
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(sheet.tabBar().IsDefaultPageTimerRunning());
  // After the release the wait runs its full time and the sheet goes to the default page.
  run(5000ms);
  EXPECT_EQ(sheet.currentIndex(), 1);
}

TEST(StationPanelServices, LocalNetworkIsThisHostsSlash24) {
  foundation::setHostAddressProvider([] { return std::optional<std::uint32_t>(0x0900000A); });  // 10.0.0.9
  StationPanelServices services;
  EXPECT_TRUE(services.isLocalNetworkAddress("10.0.0.77"));
  // The last octet equals this host's, but the third differs, so it lies in another network. The
  // next value is a plain number, not a host address.
  EXPECT_FALSE(services.isLocalNetworkAddress("10.0.1.9"));
  EXPECT_FALSE(services.isLocalNetworkAddress("2001"));
  EXPECT_EQ(services.selectedStation(), "") << "no link thread: no selected station";
  // There is no fixture here to withdraw the global provider.
  foundation::setHostAddressProvider({});
}

}  // namespace
}  // namespace ui
