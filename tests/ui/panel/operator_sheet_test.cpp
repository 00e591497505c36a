// The operator sheet: command buttons, lookups across pages, adding, deleting and renaming pages, the
// button-control rule and the command buttons' blinking.
#include "ui/panel/operator_sheet.h"

#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "panel_fixture.h"
#include "ui/panel/call_button.h"
#include "ui/panel/operator_page.h"
#include "ui/panel/tab_bar.h"

namespace ui {
namespace {

using namespace std::chrono_literals;
using testing::buttonRecord;

// These tests drive an operator sheet through its public calls and menu commands, then check what
// it leaves in three places: its own pages and buttons, the in-memory store and the dispatch
// queue. The fixture gives each test a sheet with one page, "A", that is built in the sheet but
// not listed in the store. Answers that a user would give come from the fake dialogs and prompts,
// so a test sets them before it issues the command. Reading posted records empties the queue, so
// each read covers only what was posted since the previous one.
constexpr const char* kPagesKey = "C\u0442\u0440\u0430\u043d\u0438\u0446\u044b";

class OperatorSheetTest : public testing::PanelFixture {
protected:
  // The command buttons are only switched on here; a test that needs the buttons themselves calls
  // CreateCommandButtons.
  OperatorSheetTest() {
    sheet.setPanelRect({0, 0, 264, 476});
    sheet.SetCommandButtons(1);
    // AddPage does not write the page list to the store, so tests about stored pages write that
    // list themselves.
    page = sheet.AddPage(10, 10, "A", &pageId);
    sheet.RecalcLayout(page);
    blink.tick();
  }

  // The sheet uses the context of the base fixture, which is built before this member and
  // destroyed after it.
  OperatorSheet sheet{"Панель", context};
  std::uint32_t pageId = 0;
  OperatorPage* page = nullptr;
};

TEST_F(OperatorSheetTest, CommandButtonsSitAtTheBottomCorners) {
  ASSERT_TRUE(sheet.CreateCommandButtons());
  EXPECT_EQ(sheet.size(), QSize(264, 476));
  // The two 120-wide buttons fill the width of 264 with gaps of 8: 8 + 120 + 8 = 136 for the
  // second, and 136 + 120 + 8 = 264. Their bottom edge is at 420 + 50 = 470, which leaves 6 below.
  EXPECT_EQ(sheet.generalAnswerButton()->geometry(), QRect(8, 420, 120, 50));
  EXPECT_EQ(sheet.releaseButton()->geometry(), QRect(136, 420, 120, 50));
  EXPECT_EQ(sheet.generalAnswerButton()->GetCaption(), "ОБЩИЙ ОТВЕТ");
  EXPECT_EQ(sheet.releaseButton()->GetFunction(), 4u);
  EXPECT_TRUE(foundation::IsSpecialButtonId(sheet.releaseButton()->buttonId));
  EXPECT_EQ(sheet.tabBar().geometry().top(), 0);
  // The bottom 62 pixels are kept for the buttons: 6 below, 50 of button and 6 above, so a page
  // may reach down to 414 at most.
  EXPECT_LE(sheet.pageAt(0)->mapTo(&sheet, QPoint(0, page->height())).y(), 476 - 62);
}

TEST_F(OperatorSheetTest, LookupsAndListsIncludeCommandButtonsAsTheyShould) {
  sheet.CreateCommandButtons();
  auto answer = buttonRecord("Ответ", "", 1, 3);
  sheet.AddButton(answer, page);
  OperatorPage* second = sheet.AddPage(5, 5, "B");
  sheet.AddButton(buttonRecord("Ответ 2", "", 1, 3), second);
  // The three are one button from each page plus the general answer button, which has function 3
  // as well and comes after the page buttons.
  const auto list = sheet.Button_GetListByFunction(3);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list.back(), sheet.generalAnswerButton());
  EXPECT_EQ(sheet.Button_GetListByFunction(4), std::vector<CallButton*>{sheet.releaseButton()});

  const std::uint32_t commandId = sheet.generalAnswerButton()->buttonId;
  // Starting from 99 shows that the lookup really writes the page id; 0 is the answer for a button
  // that is on no page.
  std::uint32_t foundPage = 99;
  EXPECT_EQ(sheet.Button_FindById(commandId, foundPage), sheet.generalAnswerButton());
  EXPECT_EQ(foundPage, 0u);
  // For the same reason the pointer starts at a real page, and the lookup has to clear it.
  OperatorPage* where = page;
  EXPECT_EQ(sheet.Button_GetById(commandId, where), sheet.generalAnswerButton());
  EXPECT_EQ(where, nullptr);
  // Switching the command buttons off does not destroy them. Button_FindById stops reporting them,
  // while Button_GetById still returns the same object.
  sheet.SetCommandButtons(0);
  EXPECT_EQ(sheet.Button_FindById(commandId, foundPage), nullptr);
  EXPECT_EQ(sheet.Button_GetById(commandId, where), sheet.generalAnswerButton());
  EXPECT_EQ(sheet.Button_FindByCaption("Ответ 2", where)->GetCaption(), "Ответ 2");
  EXPECT_EQ(where, second);
  // A command button cannot be removed by its id as a page button can.
  EXPECT_FALSE(sheet.RemoveButton(commandId));
}

TEST_F(OperatorSheetTest, CommandButtonBlinksOnTheManualClock) {
  sheet.CreateCommandButtons();
  CallButton* answer = sheet.generalAnswerButton();
  // The call returns false for a command button although the button is there and its phase
  // advances below.
  EXPECT_FALSE(sheet.SetButtonMode(answer->buttonId, 0, 8));
  run(130ms);
  EXPECT_EQ(answer->blinkPhase, 1u);
  // Phases follow the total time: one step after 130 ms, four after 130 + 390 = 520 ms, and five
  // after 650 ms.
  run(390ms);
  EXPECT_EQ(answer->blinkPhase, 4u);
  sheet.SetButtonMode(answer->buttonId, 0, 0);  // no mode bit: as it was
  run(130ms);
  EXPECT_EQ(answer->blinkPhase, 5u);
  // Mode 1 puts the phase back to 0 at once, and it stays there however long the clock runs.
  sheet.SetButtonMode(answer->buttonId, 0, 1);
  EXPECT_EQ(answer->blinkPhase, 0u);
  run(500ms);
  EXPECT_EQ(answer->blinkPhase, 0u);
  EXPECT_EQ(answer->GetBlinkMode(), 1u);
}

TEST_F(OperatorSheetTest, AddingAPageWhoseNameExistsStoresNothing) {
  // The clash is with the page held by the sheet, since the store has no page list at this point.
  dialogs.addPage = PageSpec{"A", 2, 2};
  EXPECT_EQ(sheet.RunAddPageDialog(), nullptr);
  auto records = taken();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].code, foundation::PAGE_ADD_FAILED);
  EXPECT_EQ(records[0].data.size(), 144u);
  EXPECT_FALSE(store.hasKey("Панель", kPagesKey));

  // A comma separates names in the stored page list, so a name that contains one would be read
  // back as two pages.
  dialogs.addPage = PageSpec{"Бригады, сводные", 2, 2};
  EXPECT_EQ(sheet.RunAddPageDialog(), nullptr);
  // The count covers both attempts, so just one of the two refusals showed a message.
  EXPECT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(takenCodes(), std::vector<std::uint32_t>{foundation::PAGE_ADD_FAILED});
  EXPECT_EQ(sheet.pageCount(), 1);
}

TEST_F(OperatorSheetTest, LongPageNameIsStoredWholeAndPostedCut) {
  const std::string name(80, 'n');
  dialogs.addPage = PageSpec{name, 3, 4};
  OperatorPage* added = sheet.RunAddPageDialog();
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->GetPageName().toStdString(), name);
  // The leading comma is an empty first entry, which stands for the unnamed page in front of the
  // first stored one.
  EXPECT_EQ(store.getString("Панель", kPagesKey), "," + name);
  const auto records = taken();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].code, foundation::PAGE_ADDED);
  // The record is read in place from the posted bytes, so `records` has to live as long as this
  // reference.
  const auto& record = *reinterpret_cast<const foundation::PAGE_RECORD*>(records[0].data.data());
  // Only the posted copy is shortened, from 80 to 63 characters; the page and the store keep the
  // full name.
  EXPECT_EQ(foundation::fieldText(record.name), std::string(63, 'n'));
  EXPECT_EQ(record.rows, 3);
  EXPECT_EQ(record.columns, 4);
}

TEST_F(OperatorSheetTest, DeletePageAsksFirst) {
  store.setString("Панель", kPagesKey, ",A,B");
  sheet.AddPage(1, 1, "B");
  sheet.AddButton(buttonRecord("x", "2001"), page);
  // AddButton has already written the section of "x", as the check after the refused deletion
  // shows. The list that names the button is filled in by hand so that the deletion finds it.
  store.setString("Панель.A", "кнопки на странице", "x");

  // A refusal must leave the sheet, the store and the queue as they were.
  prompts.answerYes = false;
  EXPECT_FALSE(sheet.DeletePage(pageId));
  EXPECT_EQ(sheet.pageCount(), 2);
  EXPECT_TRUE(store.hasSection("Панель.A.x"));
  EXPECT_TRUE(taken().empty());

  prompts.answerYes = true;
  EXPECT_TRUE(sheet.DeletePage(pageId));
  EXPECT_EQ(prompts.questions.back(), QStringLiteral("Вы действительно хотите удалить эту страницу?"));
  EXPECT_EQ(sheet.pageCount(), 1);
  EXPECT_EQ(sheet.GetPageById(pageId), nullptr);
  EXPECT_FALSE(store.hasSection("Панель.A.x"));
  // Only "A" leaves the list; the empty entry for the unnamed page stays in front.
  EXPECT_EQ(store.getString("Панель", kPagesKey), ",B");
  const auto records = taken();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].code, foundation::PAGE_DELETED);
  EXPECT_EQ(records[0].word(), pageId);
  EXPECT_FALSE(sheet.DeletePage(pageId)) << "a page the panel does not hold";
}

TEST_F(OperatorSheetTest, ButtonControlRuleMarksMonitoredAddressButtonsLoadedOrAddedByTheOperator) {
  // A button the operator adds starts as the same button does when the panel is loaded after a restart.
  for (const bool added : {false, true}) {
    SCOPED_TRACE(added ? "added and stored" : "loaded");
    // Each pass gets a page of its own, because both use the same captions and the states are
    // looked up by caption.
    OperatorPage* target = sheet.AddPage(10, 10, added ? "Добавленные" : "Загруженные");
    const auto place = [&](const foundation::BUTTON_PROPERTY_MSG& record) {
      return added ? sheet.AddAndSaveButton(record, target) : sheet.AddButton(record, target);
    };
    const auto state = [&](const char* caption) { return target->FindButtonByCaption(caption)->GetState(); };
    foundation::g_ButtonControlEnable = 1;
    // The fake looks only at whether the number is present, so the key makes "500" a group number.
    services.groupNumbers["500"] = true;
    ASSERT_TRUE(place(buttonRecord("Набор", "2001")));
    ASSERT_TRUE(place(buttonRecord("Группа", "500")));
    ASSERT_TRUE(place(buttonRecord("Функция", "2002", 1, 5)));
    ASSERT_TRUE(place(buttonRecord("Удержание", "", 1, 5)));
    ASSERT_TRUE(place(buttonRecord("Имя", "somebody")));
    // Of the five buttons only this one starts in state 0: it has a plain number, no function, and
    // is not a group. A function, a group number or a name in place of a number each leads to
    // state 1.
    EXPECT_EQ(state("Набор"), 0u);
    EXPECT_EQ(state("Группа"), 1u);
    EXPECT_EQ(state("Функция"), 1u);
    EXPECT_EQ(state("Удержание"), 1u) << "a function key is usable at once";
    EXPECT_EQ(state("Имя"), 1u);
    // With the rule off, a plain number such as 2003 starts in state 1 too.
    foundation::g_ButtonControlEnable = 0;
    ASSERT_TRUE(place(buttonRecord("Без контроля", "2003")));
    EXPECT_EQ(state("Без контроля"), 1u);
  }
}

TEST_F(OperatorSheetTest, ChangeButtonStoresAndAppliesTheEditedRecord) {
  sheet.AddButton(buttonRecord("old", "2001"), page);
  store.setString("Панель.A", "кнопки на странице", "old");
  OperatorPage* where = nullptr;
  CallButton* button = sheet.Button_FindByCaption("old", where);
  auto edited = buttonRecord("new", "2009");
  // ChangeButton finds the button by this id, so the edited record must carry the id of the
  // existing one.
  edited.buttonId = button->buttonId;
  edited.mode = 4;
  ASSERT_TRUE(sheet.ChangeButton(edited, pageId));
  EXPECT_EQ(button->GetCaption(), "new");
  EXPECT_EQ(button->GetAddress(), "2009");
  EXPECT_EQ(button->GetBlinkMode(), 4u);
  // Replacing the caption leaves a trailing comma in the list, which does no harm as empty entries
  // are skipped on loading.
  EXPECT_EQ(store.getString("Панель.A", "кнопки на странице"), "new,");
  EXPECT_FALSE(store.hasSection("Панель.A.old"));
  EXPECT_EQ(page->FindButtonByAddress("2009"), nullptr) << "indexes stay as created; the panels are rebuilt after edits";
}

TEST_F(OperatorSheetTest, LoadsPagesAndButtonsFromTheStore) {
  OperatorSheet loaded("Загрузка", context);
  store.setString("Загрузка", kPagesKey, ",Связь");
  store.setInteger("Загрузка.Связь", "количество строк кнопок на странице", 4);
  // The empty entries between and after the commas name no button, so two are loaded.
  store.setString("Загрузка.Связь", "кнопки на странице", "a,,b,");
  store.setString("Загрузка.Связь.a", "адрес", "2001");
  store.setString("Загрузка.Связь.b", "адрес", "2002");
  loaded.SetCommandButtons(1);
  loaded.setPanelRect({0, 0, 264, 476});
  ASSERT_TRUE(loaded.LoadPages());
  // The list ",Связь" has two entries, the unnamed page at index 0 and "Связь" at index 1.
  ASSERT_EQ(loaded.pageCount(), 2);
  loaded.RecalcLayout(static_cast<OperatorPage*>(loaded.pageAt(0)));
  std::vector<std::string> devices;
  loaded.LoadButtons(devices);
  EXPECT_EQ(loaded.pageAt(1)->GetButtonCount(), 2);
  EXPECT_EQ(loaded.currentIndex(), 1) << "the last page stays current";
  EXPECT_NE(loaded.generalAnswerButton(), nullptr);

  OperatorSheet empty("Пустая", context);
  empty.SetCommandButtons(1);
  ASSERT_TRUE(empty.LoadPages());
  EXPECT_EQ(empty.pageCount(), 1);
  EXPECT_EQ(empty.GetCommandButtons(), 0) << "a panel without stored pages has no command buttons";
}

TEST_F(OperatorSheetTest, PagePropertiesMoveAndRenameThenAskForARebuild) {
  store.setString("Панель", kPagesKey, "A,B,C");
  sheet.AddPage(1, 1, "B");
  sheet.AddPage(1, 1, "C");
  sheet.tabBar().SelectTab(0);
  // The second value is the new position counted from 1, so 3 moves the page from the front of
  // A,B,C to the end, and the rename then gives B,C,D.
  dialogs.pageProperties = PageProperties{"D", 3};
  sheet.RunPageMenuCommand(kPageProperties);
  EXPECT_EQ(store.getString("Панель", kPagesKey), "B,C,D");
  // The sheet is not rearranged in place; the one posted record asks for the rebuild.
  EXPECT_EQ(takenCodes(), std::vector<std::uint32_t>{foundation::PAGE_MENU_REFRESH});

  dialogs.pageProperties = PageProperties{"B", 1};  // the name of another page
  sheet.RunPageMenuCommand(kPageProperties);
  EXPECT_EQ(store.getString("Панель", kPagesKey), "B,C,D");
  EXPECT_EQ(prompts.messages.size(), 1u);
}

TEST_F(OperatorSheetTest, PanelPropertiesShowSecondsAndStoreMilliseconds) {
  store.setInteger("Панель", "DefaultPageTime", 90000);
  dialogs.panelProperties = PanelProperties{{10, 20, 300, 400}, 0, true, 0, 45};
  sheet.RunPageMenuCommand(kPanelProperties);
  // The stored 90000 ms reach the dialog as 90 seconds, and the 45 seconds it returns are stored
  // as 45000 ms.
  EXPECT_EQ(dialogs.shownPanel.defaultPageSeconds, 90);
  EXPECT_EQ(store.getInteger("Панель", "DefaultPageTime"), 45000);
  EXPECT_TRUE(store.getBoolean("Панель", "DefaultPageEnable"));
  EXPECT_EQ(sheet.store().readSettings().rect, (PanelRect{10, 20, 300, 400}));
  // The rectangle is given by its corners, so the width is 300 - 10 = 290. The height comes out as
  // 386, six more than 400 - 20, while the stored rectangle keeps the values as entered.
  EXPECT_EQ(sheet.geometry(), QRect(10, 20, 290, 386));
}

TEST_F(OperatorSheetTest, PageMenuCommandsPostTheirRequests) {
  sheet.SetSheetId(12);
  sheet.tabBar().SelectTab(0);
  // These commands only post requests; the pages are not touched here, and neither the dialog nor
  // the prompt needs an answer.
  sheet.RunPageMenuCommand(kAddPage);
  sheet.RunPageMenuCommand(kDeletePage);
  sheet.RunPageMenuCommand(kReload);
  const auto records = taken();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].code, foundation::PAGE_MENU_ADD);
  EXPECT_EQ(records[0].word(), 12u);
  EXPECT_EQ(records[1].code, foundation::PAGE_MENU_DELETE);
  // The first word of the add request is the sheet id; in the delete request the second word is
  // the id of the page on the selected tab.
  EXPECT_EQ(records[1].word(1), pageId);
  EXPECT_EQ(records[2].code, foundation::PAGE_MENU_REFRESH);
  EXPECT_TRUE(records[2].data.empty());
}

}  // namespace
}  // namespace ui
