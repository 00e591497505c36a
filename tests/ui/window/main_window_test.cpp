// The main window's start-up, its panels, its button lookups for other threads and its close.
#include "window_fixture.h"

#include "engine/support/flag_guard.h"
#include "foundation/globals.h"
#include "foundation/host_address.h"
#include "foundation/message_codes.h"
#include "foundation/record_text.h"
#include "support/wait_until.h"
#include "ui/panel/call_button.h"
#include "ui/panel/operator_page.h"
#include "ui/panel/operator_sheet.h"
#include "ui/window/terminal_rights.h"

#include <QCloseEvent>
#include <QCoreApplication>

#include <atomic>
#include <thread>

namespace ui::testing {
namespace {

using engine::test::FlagGuard;

// The order is that of PagePanels(), and the titles joined with commas are also the list that a
// first start writes to the store.
const std::vector<std::string> kDefaultTitles = {"Панель страниц оперативной связи",
                                                 "Панель страниц функциональных кнопок",
                                                 "Панель страниц кнопок радиостанций"};

class MainWindowTest : public WindowFixture {
protected:
  // PagePanels() offers no access by position, so this walks n steps from the first entry. There
  // is no range check: n must be below the number of panels. A reload rebuilds the panels, so call
  // this again after one instead of keeping the reference.
  OperatorSheet& panel(std::size_t n) const { return *std::next(window->PagePanels().begin(), n)->second; }
  OperatorPage& firstPage(std::size_t n) const { return *static_cast<OperatorPage*>(panel(n).pageAt(0)); }
  // The button goes straight to the panel and not through the window, so the window's index is
  // refreshed before anything is looked up. The cell is fixed at column 1, row 1, which is why the
  // tests call this once per panel.
  std::uint32_t addButton(std::size_t n, const char* caption, const char* address) {
    auto record = buttonRecord(caption, address);
    record.column = 1;
    record.row = 1;
    EXPECT_TRUE(panel(n).AddAndSaveButton(record, &firstPage(n)));
    window->RefreshButtonIndex();
    return window->Button_FindByCaption(caption, nullptr, nullptr)->buttonId;
  }
  // Gives queued records their turn through Qt's event loop, where ProcessQueuedMessages() would
  // handle them by a direct call.
  void runHub() { QCoreApplication::processEvents(); }
};

TEST_F(MainWindowTest, FirstStartRunsEveryStepAndBuildsTheThreeDefaultPanels) {
  // A left-over run-time value, stored only so that the start can be seen to remove it.
  store.setString("RunTime\\RadiostationsFrequency", "101", "145.5");
  store.setInteger("EndPointParameters", "PcmPacketLen", 80);
  CCorvaneDlg& w = startWindow();
  EXPECT_FALSE(w.IsStartingUp());
  EXPECT_NE(w.LinkThread(), nullptr);
  EXPECT_NE(w.NotifyThread(), nullptr);
  EXPECT_FALSE(store.hasKey("RunTime\\RadiostationsFrequency", "101"));
  EXPECT_TRUE(store.hasKey("RunTime", "TerminalInitialized"));
  // The default is true, so only a stored false passes; a missing key would fail here.
  EXPECT_FALSE(store.getBoolean("RunTime", "TerminalInitialized", true));
  // The packet length of 80 set above becomes twice as many bytes, 160.
  EXPECT_EQ(foundation::g_PcmPacketBytes.load(), 160);
  EXPECT_EQ(panelTitles(), kDefaultTitles);
  EXPECT_EQ(store.getString(kPanelListSection, kPanelListKey),
            "Панель страниц оперативной связи,Панель страниц функциональных кнопок,Панель страниц кнопок радиостанций");
  EXPECT_EQ(panel(2).geometry().topLeft(), QPoint(0, 482));
  for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(panel(i).isVisibleTo(&w));
  // The packet length is a global of the process, so the 80 read from this store must not reach
  // later tests.
  foundation::SetPcmPacketLen(foundation::kDefaultPcmPacketLen);

  // The next start reads the written list back.
  window.reset();
  startWindow();
  EXPECT_EQ(panelTitles(), kDefaultTitles);
}

TEST_F(MainWindowTest, WindowCoversTheCappedScreenUnlessAllFourKeysAreStored) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, int>> keys;
    QSize screen;
    QRect expected;
  };
  // Without all four keys the window takes the screen's size, cut to 800 by 600: 1024x768 gives
  // 800x600, while 640x480 is below the cap and stays. Three keys count as none. With four, the
  // size is the difference of the edges: 310 - 10 = 300 wide and 220 - 20 = 200 high.
  const Case cases[] = {
      {"no key", {}, {1024, 768}, {0, 0, 800, 600}},
      {"small screen", {}, {640, 480}, {0, 0, 640, 480}},
      {"some keys", {{"MainWindowLeft", 10}, {"MainWindowTop", 20}, {"MainWindowRight", 300}}, {1024, 768}, {0, 0, 800, 600}},
      {"all keys",
       {{"MainWindowLeft", 10}, {"MainWindowTop", 20}, {"MainWindowRight", 310}, {"MainWindowBottom", 220}},
       {1024, 768},
       {10, 20, 300, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The store outlives each window, so keys of the previous case would otherwise make "some
    // keys" or "no key" look complete.
    store.deleteSection("Options");
    for (const auto& [key, value] : c.keys) store.setInteger("Options", key, value);
    MainWindowEnvironment env = environment();
    env.screen = c.screen;
    makeWindow(std::move(env)).OnInitDialog();
    EXPECT_EQ(window->geometry(), c.expected);
    window.reset();
  }
}

TEST_F(MainWindowTest, SetupModeForcesBothRights) {
  // Both rights are stored as refused, so a right found set in the second pass can come only from
  // the setup mode.
  store.setBoolean("Parameters", "Terminal Exit Enable", false);
  store.setBoolean("Parameters", "Terminal Config Enable", false);
  for (const int setup : {0, 1}) {
    SCOPED_TRACE(setup);
    FlagGuard mode(foundation::g_SetupMode, setup);
    startWindow();
    EXPECT_EQ(g_bTerminalExitEnable.load(), setup);
    EXPECT_EQ(g_bTerminalConfigEnable.load(), setup);
    // Equal minimum and maximum sizes are how Qt expresses a window that cannot be resized.
    EXPECT_EQ(window->minimumSize() == window->maximumSize(), setup == 0) << "fixed size without the right";
    window.reset();
  }
}

TEST_F(MainWindowTest, MissingLinkOrNotifyThreadStopsTheStartUpWithoutPanels) {
  // Each pass takes away one thread and expects the other to exist, so a failure of either one
  // does not keep the other from being made. The start-up then stops before the panels: the window
  // still counts as starting up, and no panel list is written that a later start would read.
  for (const bool linkMissing : {true, false}) {
    SCOPED_TRACE(linkMissing ? "link thread missing" : "notify thread missing");
    MainWindowEnvironment env = environment();
    if (linkMissing)
      env.makeLinkThread = [](engine::LinkThreadContext) { return std::unique_ptr<engine::CLinkThread>(); };
    else
      env.notify.openSocket = [] { return std::unique_ptr<notify::BroadcastPort>(); };
    CCorvaneDlg& w = makeWindow(std::move(env));
    EXPECT_FALSE(w.OnInitDialog());
    EXPECT_TRUE(w.IsStartingUp());
    EXPECT_TRUE(w.PagePanels().empty());
    EXPECT_EQ(w.LinkThread() == nullptr, linkMissing);
    EXPECT_EQ(w.NotifyThread() == nullptr, !linkMissing);
    EXPECT_TRUE(store.getString(kPanelListSection, kPanelListKey).empty());
    window.reset();
  }
}

TEST_F(MainWindowTest, CloseEndsTheProcessOnlyWithTheExitRightAndOutsideHiddenMode) {
  struct Case {
    const char* name;
    bool exitRight;
    int hidden;
    std::vector<std::string> events;
  };
  // An exit first flushes and then ends with code 0; the order of the two events is part of the
  // check. A refused close leaves no event at all.
  const Case cases[] = {
      {"exit right", true, 0, {"flush", "exit 0"}},
      {"no exit right", false, 0, {}},
      {"hidden mode", true, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Setup mode goes along with hidden mode because it forces the exit right. The hidden case
    // therefore surely holds the right, and its empty event list is due to hidden mode alone. In
    // the other cases setup mode is 0, so the stored right decides.
    FlagGuard setup(foundation::g_SetupMode, c.hidden);
    FlagGuard hidden(foundation::g_HiddenMode, c.hidden);
    store.setBoolean("Parameters", "Terminal Exit Enable", c.exitRight);
    events.clear();
    startWindow();
    QCloseEvent close;
    QCoreApplication::sendEvent(window.get(), &close);
    EXPECT_EQ(events, c.events);
    // A QCloseEvent starts out accepted, so the window has refused it. That holds even in the exit
    // case, where the process is ended by the recorded exit and not by Qt closing the window.
    EXPECT_FALSE(close.isAccepted());
    window.reset();
  }
}

TEST_F(MainWindowTest, OnlyTheFirstOfTwoPanelsWithOneTitleIsRegistered) {
  store.setString(kPanelListSection, kPanelListKey, "A,A,B");
  startWindow();
  EXPECT_EQ(panelTitles(), (std::vector<std::string>{"A", "B"}));
}

TEST_F(MainWindowTest, LookupsWalkThePanelsInOrderAndOtherThreadsSeeTheSameButtons) {
  startWindow();
  const std::uint32_t first = addButton(0, "Дежурный", "100");
  const std::uint32_t second = addButton(1, "Склад", "200");
  OperatorSheet* found = nullptr;
  OperatorPage* page = nullptr;
  ASSERT_NE(window->Button_FindByAddress("200", &found, &page), nullptr);
  // The outputs name the panel and page that hold the button. Either may be passed as null when
  // the caller does not need it, as the next lookup does with the page.
  EXPECT_EQ(found, &panel(1));
  EXPECT_EQ(page, &firstPage(1));
  EXPECT_EQ(window->Button_FindById(first, &found, nullptr)->GetCaption(), "Дежурный");
  EXPECT_EQ(found, &panel(0));
  EXPECT_EQ(window->Button_FindByCaption("none", &found, &page), nullptr);
  // A miss clears the output, so the panel left there by the lookup before it is not mistaken for
  // a result.
  EXPECT_EQ(found, nullptr);

  // The same window seen through the engine's interface. Its lookups return button ids, with 0 for
  // no match, and properties are copied into the caller's record, so a caller on another thread
  // holds no pointer to a widget.
  engine::MainWindowPort& port = *window;
  EXPECT_EQ(port.Button_FindByAddress("200"), second);
  EXPECT_EQ(port.Button_FindByCaption("Дежурный"), first);
  foundation::BUTTON_PROPERTY_MSG record{};
  ASSERT_TRUE(port.Button_GetProperty(second, record));
  EXPECT_EQ(foundation::fieldText(record.caption), "Склад");
  EXPECT_EQ(port.Button_GetType(second), 1);
  EXPECT_FALSE(port.Button_GetProperty(12345, record));

  // A reload rebuilds the panels from the store while another thread keeps asking.
  std::atomic<bool> stop{false};
  std::atomic<int> answers{0};
  std::thread asker([&] {
    while (!stop) {
      if (port.Button_FindByAddress("200") != 0) ++answers;
      foundation::BUTTON_PROPERTY_MSG copy{};
      // A reload may fall between finding the id and asking for its properties, so the answer is
      // not checked here; the call only has to survive it.
      port.Button_GetProperty(port.Button_FindByCaption("Склад"), copy);
    }
  });
  // At least one successful answer proves that the other thread is running before the reloads
  // begin.
  ASSERT_TRUE(testsupport::waitUntil([&] { return answers > 0; }));
  for (int i = 0; i < 20; ++i) {
    // Each round posts one record and lets the hub deliver it on this thread, so there are twenty
    // separate rebuilds.
    window->DialogQueue().Post(foundation::GUI_PAGES_RELOAD);
    runHub();
  }
  stop = true;
  asker.join();
  EXPECT_NE(port.Button_FindByAddress("200"), 0u);
  // The two lookups are compared with each other and not with the id from before the reloads. The
  // check above rules out that they agree on 0.
  EXPECT_EQ(port.Button_FindByAddress("200"), window->Button_FindByAddress("200", nullptr, nullptr)->buttonId);
}

// A reload of the panels adds the talk devices of the buttons on this host's channels to the window's list.
TEST_F(MainWindowTest, AReloadOfThePanelsAddsTheTalkDevicesOfOwnChannelButtons) {
  // The first octet sits in the lowest byte: 0x0A is 10 and the top byte 0x09 is 9. The button's
  // gateway below names the same address, which makes its channel this host's own.
  foundation::setHostAddressProvider([] { return std::optional<std::uint32_t>(0x0900000A); });  // 10.0.0.9
  startWindow();
  // The part of the address after the star, "line unit", is the device name expected in the list;
  // the speaker field supplies the second one.
  auto record = buttonRecord("Линия", "3*line unit");
  foundation::copyText(record.gateway, "10.0.0.9");
  foundation::copyText(record.speaker, "headset #1");
  record.column = 1;
  record.row = 1;
  ASSERT_TRUE(panel(0).AddAndSaveButton(record, &firstPage(0)));
  // Taken after the button was added but before the reload, so the two names appended to it must
  // come from the reload, in this order and after the existing devices.
  std::vector<std::string> expected = window->GetTalkDeviceList();
  expected.insert(expected.end(), {"line unit", "headset #1"});
  window->DialogQueue().Post(foundation::GUI_PAGES_RELOAD);
  window->ProcessQueuedMessages();
  // The provider is shared by the whole process, so it is taken out before the check.
  foundation::setHostAddressProvider({});
  EXPECT_EQ(window->GetTalkDeviceList(), expected);
}

// Stands in for the button dialog: the test sets the record and the answer beforehand, and
// afterwards reads from the runs how the window opened it.
class FakePropertyDialog final : public ButtonPropertyDialog {
public:
  int RunAdd(int kind, int column, int row) override {
    runs.push_back({kind, column, row});
    return answer;
  }
  foundation::BUTTON_PROPERTY_MSG GetButtonProperty() override { return record; }
  void LoadFromButton(CallButton& button) override { loaded.push_back(button.GetCaption()); }
  void ShowProperties() override {}

  // 1 confirms the dialog and 0 cancels it.
  int answer = 1;
  foundation::BUTTON_PROPERTY_MSG record{};
  std::vector<std::array<int, 3>> runs;
  std::vector<std::string> loaded;
};

TEST_F(MainWindowTest, AddingAButtonRefusesACaptionOrAddressThatExists) {
  startWindow();
  addButton(0, "Дежурный", "100");
  FakePropertyDialog dialog;
  window->SetButtonPropertyDialog(&dialog);
  struct Case {
    const char* caption;
    const char* address;
    const char* message;  // none: the button is added
  };
  // The order matters: the first three leave the page empty, which is checked each time, and only
  // the last adds a button. When caption and address both clash, one combined message is expected,
  // not two.
  const Case cases[] = {
      {"Дежурный", "300", "Кнопка с такой надписью уже существует. "},
      {"Новая", "100", "Кнопка с таким адресом вызываемого абонента уже существует."},
      {"Дежурный", "100", "Кнопка с такой надписью и адресом вызываемого абонента уже существует."},
      {"Новая", "300", nullptr},
  };
  // The new buttons go to the second panel while the existing one is on the first, so the check
  // for duplicates has to span the panels.
  const std::uint32_t pageId = firstPage(1).GetPageId();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption + std::string(" ") + c.address);
    prompts.messages.clear();
    dialog.record = buttonRecord(c.caption, c.address);
    window->Page_AddButton({pageId, 2, 3, 1});
    // The request carries column 2, row 3 and kind 1 after the page id, and the dialog receives
    // the kind first: 1, 2, 3.
    EXPECT_EQ(dialog.runs.back(), (std::array<int, 3>{1, 2, 3}));
    if (c.message != nullptr) {
      EXPECT_EQ(prompts.messages, std::vector<QString>{QString::fromUtf8(c.message)});
      EXPECT_EQ(firstPage(1).GetAllButtons().size(), 0u);
    } else {
      EXPECT_TRUE(prompts.messages.empty());
      EXPECT_NE(window->Button_FindByAddress("300"), 0u);
    }
  }
  // Caption and address are both new here, so only the cancelled dialog can keep the button from
  // being added.
  dialog.answer = 0;
  dialog.record = buttonRecord("Отменённая", "400");
  window->Page_AddButton({pageId, 1, 1, 0});
  EXPECT_EQ(window->Button_FindByCaption("Отменённая"), 0u);
}

}  // namespace
}  // namespace ui::testing
