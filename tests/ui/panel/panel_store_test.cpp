// The stored form of panels, pages and buttons: first start, list edits, moves and renames, button
// defaults and the 36 keys written in order.
#include "ui/panel/panel_store.h"

#include "foundation/host_address.h"
#include "foundation/record_text.h"
#include "ui/panel/button_section.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace ui {
namespace {

using foundation::BUTTON_PROPERTY_MSG;
using foundation::fieldText;

// These tests check the stored form of panels by writing keys to an in-memory store, calling the
// panel store, and comparing the resulting strings, sections and records exactly. A panel's
// section holds the list of its pages, a page's section the list of its buttons, and each button
// has a section of its own. The section names are joined with dots and the lists with commas,
// which explains why names containing either are refused. Order matters in many checks, both for
// list entries and for the keys of a section.
constexpr const char* kSheet = "Панель";
constexpr const char* kPagesKey = "C\u0442\u0440\u0430\u043d\u0438\u0446\u044b";  // Latin C first
constexpr const char* kButtonsKey = "кнопки на странице";

// Counts repetitions of the whole text, not bytes, so a two-byte letter repeated 20 times gives 40
// bytes.
std::string repeat(std::string_view text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

class PanelStoreTest : public ::testing::Test {
protected:
  std::string pages() const { return store.getString(kSheet, kPagesKey); }
  std::vector<std::string> tabNames() const {
    bool empty = false;
    std::vector<std::string> names;
    for (const auto& page : panel.loadPages(empty)) names.push_back(page.name);
    return names;
  }

  platform::ConfigStore store;
  // Declared after the store it works on. Tests use both: the store to prepare and inspect raw
  // keys, the panel for the operation under test.
  PanelStore panel{store, kSheet};
};

TEST_F(PanelStoreTest, EmptyStoreGivesTheThreeDefaultPanels) {
  // Reading the titles from an empty store also writes the defaults into it, which the checks
  // below look up.
  const auto titles = LoadPanelTitles(store);
  ASSERT_EQ(titles, (std::vector<std::string>{"Панель страниц оперативной связи", "Панель страниц функциональных кнопок",
                                              "Панель страниц кнопок радиостанций"}));
  EXPECT_EQ(store.getString("Панели страниц", "Заголовки панелей страниц"),
            "Панель страниц оперативной связи,Панель страниц функциональных кнопок,Панель страниц кнопок радиостанций");
  // The first corner key has the Cyrillic Х, the others Latin letters.
  EXPECT_EQ(store.keys(titles[0]),
            (std::vector<std::string>{"координата \u0425 л.в. угла панели", "координата Y л.в. угла панели",
                                      "координата X п.н. угла панели", "координата Y п.н. угла панели",
                                      "командные кнопки на панели страниц"}));
  const PanelRect expected[] = {{0, 0, 264, 476}, {268, 0, 402, 476}, {0, 482, 716, 576}};
  for (std::size_t i = 0; i < titles.size(); ++i) {
    // Each default title is also the name of the section in which that panel's settings were
    // written.
    PanelStore defaults(store, titles[i]);
    const PanelSettings settings = defaults.readSettings();
    EXPECT_EQ(settings.rect, expected[i]);
    // Only the first of the three default panels starts with command buttons.
    EXPECT_EQ(settings.commandButtons, i == 0 ? 1 : 0);
    EXPECT_FALSE(store.hasKey(titles[i], "DefaultPageEnable"));
    // Starts as false so that the check shows loadPages setting it.
    bool listEmpty = false;
    const auto loaded = defaults.loadPages(listEmpty);
    EXPECT_TRUE(listEmpty);  // the sheet then drops its command buttons
    // An empty list still gives one page, without a name and with a single row and column, so a
    // panel is never without a page.
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].name, "");
    EXPECT_EQ(loaded[0].rows, 1);
    EXPECT_EQ(loaded[0].columns, 1);
  }
  // A second start keeps what is stored.
  store.setString("Панели страниц", "Заголовки панелей страниц", "Одна");
  EXPECT_EQ(LoadPanelTitles(store), std::vector<std::string>{"Одна"});
}

TEST_F(PanelStoreTest, FirstStoredPageKeepsTheUnnamedPageInFront) {
  EXPECT_TRUE(panel.storePage({"A", 3, 4}));
  // The list was empty, so storing "A" adds it after an empty entry. That entry is the unnamed
  // page, which would otherwise disappear as soon as the first named page is stored.
  EXPECT_EQ(pages(), ",A");
  EXPECT_EQ(store.getInteger("Панель.A", "количество строк кнопок на странице"), 3);
  EXPECT_EQ(store.getInteger("Панель.A", "количество столбцов кнопок на странице"), 4);
  // The opposite starting value from the expected one, so the flag must really be cleared.
  bool listEmpty = true;
  const auto loaded = panel.loadPages(listEmpty);
  EXPECT_FALSE(listEmpty);
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0].name, "");
  EXPECT_EQ(loaded[1].name, "A");
  EXPECT_EQ(loaded[1].rows, 3);

  EXPECT_FALSE(panel.storePage({"A", 1, 1}));  // already listed: nothing written
  // The refused call asked for 1 row; the 3 rows from the first call are still there.
  EXPECT_EQ(store.getInteger("Панель.A", "количество строк кнопок на странице"), 3);
  // A comma would split the name into two list entries, and a dot would be taken as a step in the
  // section name. Both are refused before the list is touched.
  EXPECT_FALSE(panel.storePage({"A,B", 1, 1}));
  EXPECT_FALSE(panel.storePage({"v.2", 1, 1}));
  EXPECT_EQ(pages(), ",A");
}

TEST_F(PanelStoreTest, RemovingAPageNameLeavesItsSection) {
  store.setString(kSheet, kPagesKey, "a,b,c");
  store.setInteger("Панель.c", "количество строк кнопок на странице", 2);
  // Only the list entry goes. The page's section with its row count stays in the store, so
  // deleting that is a separate step.
  EXPECT_TRUE(panel.removePageName("c"));
  EXPECT_EQ(pages(), "a,b");
  EXPECT_TRUE(store.hasSection("Панель.c"));
  // A name that is not listed reports false.
  EXPECT_FALSE(panel.removePageName("x"));
}

TEST_F(PanelStoreTest, MovesFollowTabIndexes) {
  struct Case {
    const char* list;
    int from, to;
    const char* result;
  };
  // The result equals taking the page out and putting it back so that it ends at index `to`. For 1
  // to 3, removing B leaves A,C,D,E, and inserting at 3 gives A,C,D,B,E.
  const Case cases[] = {
      {"A,B,C,D,E", 1, 3, "A,C,D,B,E"},
      {"A,B,C,D,E", 3, 1, "A,D,B,C,E"},
      {"A,B,C,D,E", 1, 2, "A,C,B,D,E"},
      {",A,B", 1, 2, ",B,A"},  // the unnamed page is tab 0
      {",A,B", 2, 0, "B,,A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    store.setString(kSheet, kPagesKey, c.list);
    EXPECT_TRUE(panel.movePage(c.from, c.to));
    EXPECT_EQ(pages(), c.result);
  }
  // The last case leaves three entries, with indexes 0 to 2, so a target of 3 is out of range and
  // the move is refused.
  EXPECT_FALSE(panel.movePage(0, 3));
}

TEST_F(PanelStoreTest, RenameCarriesPageAndButtonSections) {
  store.setString(kSheet, kPagesKey, ",A,B");
  store.setInteger("Панель.A", "количество строк кнопок на странице", 5);
  // The button list tells the rename which button sections belong to the page and have to move
  // with it.
  store.setString("Панель.A", kButtonsKey, "x,y");
  store.setString("Панель.A.x", "адрес", "101");
  store.setString("Панель.A.y", "адрес", "102");

  EXPECT_TRUE(panel.renamePage("A", "C"));
  // The new name takes the place of the old one, so the tab order does not change.
  EXPECT_EQ(pages(), ",C,B");
  EXPECT_FALSE(store.hasSection("Панель.A"));
  EXPECT_FALSE(store.hasSection("Панель.A.x"));
  EXPECT_EQ(store.getInteger("Панель.C", "количество строк кнопок на странице"), 5);
  EXPECT_EQ(store.getString("Панель.C.x", "адрес"), "101");
  EXPECT_EQ(store.getString("Панель.C.y", "адрес"), "102");

  // A name another page has would merge the two pages; a missing page has nothing to rename.
  EXPECT_FALSE(panel.renamePage("C", "B"));
  // "Z" is not in the list.
  EXPECT_FALSE(panel.renamePage("Z", "Q"));
  // A dot in the new name is refused here for the same reason as when a page is stored.
  EXPECT_FALSE(panel.renamePage("C", "C.1"));
  EXPECT_EQ(pages(), ",C,B");
}

TEST_F(PanelStoreTest, ButtonWithoutFontOrColourKeysGetsDefaults) {
  // The list decides what is loaded and in which order. Its empty entries are skipped, and "z" has
  // a section but is not listed, so two records come back.
  store.setString("Панель.P", kButtonsKey, "x,,y,");
  store.setString("Панель.P.x", "адрес", "101");
  store.setString("Панель.P.y", "адрес", "102");
  store.setString("Панель.P.z", "адрес", "");
  std::vector<std::string> devices;
  const auto records = panel.loadButtons("P", devices);
  ASSERT_EQ(records.size(), 2u);
  const BUTTON_PROPERTY_MSG& x = records[0];
  EXPECT_EQ(fieldText(x.caption), "x");
  EXPECT_EQ(fieldText(records[1].caption), "y");
  // From here on the values come from defaults, since the section of "x" holds nothing but an
  // address.
  EXPECT_EQ(x.font.lfHeight, 10);
  EXPECT_EQ(x.font.lfWeight, 400);
  EXPECT_EQ(x.font.lfCharSet, 204);
  EXPECT_EQ(x.font.lfOutPrecision, 2);
  EXPECT_EQ(x.font.lfOrientation, 0);
  EXPECT_EQ(fieldText(x.font.lfFaceName), "MS Sans Serif");
  EXPECT_EQ(x.bkColor, 0xC8D0D4u);
  EXPECT_EQ(x.width, 60);
  EXPECT_EQ(x.height, 50);
  // Not every default is zero: these two switches are on when their keys are absent.
  EXPECT_EQ(x.connectSpeaker, 1u);
  EXPECT_EQ(x.secondMicrophoneEnabled, 1u);
  EXPECT_EQ(x.autoAnswer, 0u);
  EXPECT_EQ(x.fromButton, 0u);
  EXPECT_TRUE(devices.empty());
}

TEST_F(PanelStoreTest, ButtonWithoutAddressIsNotLoaded) {
  store.setString("Панель.P", kButtonsKey, "z");
  // The button is listed and has a section with other keys, but without an address it is dropped
  // and gives no record.
  store.setString("Панель.P.z", "псевдоним", "кто-то");
  store.setInteger("Панель.P.z", "тип", 1);
  std::vector<std::string> devices;
  EXPECT_TRUE(panel.loadButtons("P", devices).empty());
}

TEST_F(PanelStoreTest, LongTextsAreCutOnACharacterBoundary) {
  store.setString("Панель.P", kButtonsKey, "x");
  store.setString("Панель.P.x", "адрес", std::string(200, '7'));
  // The text is 100 + 20 * 2 = 140 bytes long. Of the 127 that fit, 27 are left after the a's,
  // enough for 13 whole letters of two bytes; the odd byte is not filled with half a letter.
  store.setString("Панель.P.x", "псевдоним", std::string(100, 'a') + repeat("Ж", 20));  // 2-byte letters
  store.setString("Панель.P.x", "lfFaceName", std::string(40, 'f'));
  store.setInteger("Панель.P.x", "lfItalic", 300);
  std::vector<std::string> devices;
  const auto records = panel.loadButtons("P", devices);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(fieldText(records[0].address), std::string(127, '7'));
  EXPECT_EQ(fieldText(records[0].alias), std::string(100, 'a') + repeat("Ж", 13));  // 126 bytes, no half letter
  // The face name field is shorter than the others and keeps 31 of the 40 characters.
  EXPECT_EQ(fieldText(records[0].font.lfFaceName).size(), 31u);
  EXPECT_EQ(records[0].font.lfItalic, 0);  // outside 0..255: the default
}

// Gives a record whose size, weight, colour and several other values differ from the loading
// defaults, so a key that was lost on the way would show up. Starting from zeroed memory matters
// because the round trip compares the records byte by byte, including the unused ends of the text
// fields.
BUTTON_PROPERTY_MSG sampleButton() {
  BUTTON_PROPERTY_MSG record{};
  foundation::copyText(record.caption, "Диспетчер");
  foundation::copyText(record.address, "2001");
  foundation::copyText(record.alias, "disp");
  foundation::copyText(record.gateway, "10.0.0.9");
  record.mode = 0x12;
  record.type = 2;
  foundation::copyText(record.speaker, "headset #1");
  foundation::copyText(record.microphone, "headset #1");
  foundation::copyText(record.additionalSpeaker, "speaker");
  record.column = 7;
  // Negative values here and in the font height check that the sign survives being stored.
  record.row = -3;
  record.autoAnswer = 1;
  record.simplex = 1;
  record.connectSpeaker = 1;
  record.secondMicrophoneEnabled = 1;
  record.function = 0;
  record.width = 90;
  record.height = 40;
  record.font.lfHeight = -13;
  record.font.lfWeight = 700;
  record.font.lfItalic = 1;
  record.font.lfCharSet = 204;
  record.font.lfPitchAndFamily = 34;
  foundation::copyText(record.font.lfFaceName, "DejaVu Sans");
  record.bkColor = 0x123456;
  return record;
}

TEST_F(PanelStoreTest, SaveButtonWritesTheKeysInTableOrderAndReadsBackEqual) {
  const BUTTON_PROPERTY_MSG record = sampleButton();
  // "a" is listed without a section, so it has no address and does not count among the loaded
  // buttons below.
  store.setString("Панель.P", kButtonsKey, "a");
  EXPECT_TRUE(panel.saveButton("P", record));
  EXPECT_EQ(store.getString("Панель.P", kButtonsKey), "a,Диспетчер");

  std::vector<std::string> expectedKeys;
  // The expected names come from the key table itself, so this compares the order of writing with
  // the table; the fixed count then notices a key added to or removed from it.
  for (const ButtonKey& key : ButtonKeys()) expectedKeys.emplace_back(key.name);
  ASSERT_EQ(expectedKeys.size(), 36u);
  EXPECT_EQ(store.keys("Панель.P.Диспетчер"), expectedKeys);

  std::vector<std::string> devices;
  const auto loaded = panel.loadButtons("P", devices);
  ASSERT_EQ(loaded.size(), 1u);
  // Compares the whole record at once, so a field added to the record but not to the key table
  // fails here as soon as the sample sets it.
  EXPECT_EQ(std::memcmp(&loaded[0], &record, sizeof record), 0);

  // Saving again rewrites the section but must not add a second list entry.
  EXPECT_TRUE(panel.saveButton("P", record));  // listed once only
  EXPECT_EQ(store.getString("Панель.P", kButtonsKey), "a,Диспетчер");
}

TEST_F(PanelStoreTest, CreationKeysStopBeforeTheFont) {
  panel.writeButtonCreationKeys("P", sampleButton());
  const auto keys = store.keys("Панель.P.Диспетчер");
  // The first 22 of the 36 keys are written, ending with the button height; the font keys come
  // after that point.
  ASSERT_EQ(keys.size(), 22u);
  EXPECT_EQ(keys.back(), "Высота кнопки");
}

TEST_F(PanelStoreTest, CaptionChangeReplacesTheListItemAndTheSection) {
  store.setString("Панель.P", kButtonsKey, "a,c");
  store.setString("Панель.P.a", "адрес", "1");
  BUTTON_PROPERTY_MSG record = sampleButton();
  // The last two arguments are the old and the new caption. "a" is replaced at its own place in
  // the list, its section is deleted, and a full section is written under "b".
  EXPECT_TRUE(panel.storeButtonRecord(record, "P", "a", "b"));
  // A replaced list ends with a comma, which loading passes over.
  EXPECT_EQ(store.getString("Панель.P", kButtonsKey), "b,c,");
  EXPECT_FALSE(store.hasSection("Панель.P.a"));
  EXPECT_EQ(store.keys("Панель.P.b").size(), 36u);
  // The stored caption is the argument, not the one in the record, which still says "Диспетчер".
  EXPECT_EQ(store.getString("Панель.P.b", "заголовок"), "b");

  // Old caption missing from the list: the new one is listed so the button loads again.
  EXPECT_TRUE(panel.storeButtonRecord(record, "P", "gone", "d"));
  // The list already ended with a comma, so adding "d" with a separator leaves an empty entry
  // before it. Loading skips that too.
  EXPECT_EQ(store.getString("Панель.P", kButtonsKey), "b,c,,d,");
  // Unchanged caption: appended only when missing; an empty list becomes the caption alone.
  EXPECT_TRUE(panel.storeButtonRecord(record, "Q", "e", "e"));
  EXPECT_EQ(store.getString("Панель.Q", kButtonsKey), "e");
  // A caption with a comma would be read back as two buttons, so the call fails and the list keeps
  // its single entry.
  EXPECT_FALSE(panel.storeButtonRecord(record, "Q", "e", "e,f"));
  EXPECT_EQ(store.getString("Панель.Q", kButtonsKey), "e");
}

TEST_F(PanelStoreTest, RemoveButtonDeletesItsSectionInEveryCase) {
  store.setString("Панель.P", kButtonsKey, "a,b");
  store.setString("Панель.P.b", "адрес", "1");
  store.setString("Панель.P.z", "адрес", "2");
  panel.removeButton("P", "b");
  EXPECT_EQ(store.getString("Панель.P", kButtonsKey), "a");
  EXPECT_FALSE(store.hasSection("Панель.P.b"));
  // "z" is not in the list, yet its section is still deleted. The list itself does not change.
  panel.removeButton("P", "z");
  EXPECT_FALSE(store.hasSection("Панель.P.z"));
  EXPECT_EQ(store.getString("Панель.P", kButtonsKey), "a");
}

TEST_F(PanelStoreTest, DefaultPageTimeIsStoredInMilliseconds) {
  // The time is passed and stored in milliseconds; turning it into seconds for display is left to
  // the caller.
  panel.writeDefaultPage(true, 2, 90 * 1000);
  // The complete key list shows that nothing else, such as the panel's corners, is written along
  // with the default page.
  EXPECT_EQ(store.keys(kSheet), (std::vector<std::string>{"DefaultPageEnable", "DefaultPageIndex", "DefaultPageTime"}));
  const PanelSettings settings = panel.readSettings();
  EXPECT_TRUE(settings.defaultPageEnable);
  EXPECT_EQ(settings.defaultPageIndex, 2);
  EXPECT_EQ(settings.defaultPageTime, 90000);
  EXPECT_EQ(settings.defaultPageTime / 1000, 90);
}

TEST_F(PanelStoreTest, TalkDevicesOfOwnChannelButtonsAreListedOnce) {
  // The lowest byte is the first part of the host address: 0x0A is 10 and 0x09 is 9. A button
  // belongs to this host when its gateway is that address.
  foundation::setHostAddressProvider([] { return std::optional<std::uint32_t>(0x0900000A); });  // 10.0.0.9
  store.setString("Панель.P", kButtonsKey, "own,again,remote");
  store.setString("Панель.P.own", "адрес", "3*line unit");
  store.setString("Панель.P.own", "шлюз", "10.0.0.9");
  store.setString("Панель.P.own", "Громкоговоритель/гарнитура", "headset #1");
  store.setString("Панель.P.own", "Additional Microphone", "desk mic");
  store.setString("Панель.P.again", "адрес", "4*line unit");
  store.setString("Панель.P.again", "шлюз", "10.0.0.9");
  store.setString("Панель.P.again", "Микрофон", "headset #1");
  store.setString("Панель.P.remote", "адрес", "3*other unit");
  store.setString("Панель.P.remote", "шлюз", "10.0.0.77");
  // The list already holds one device, so the load has to add to it without repeating that entry.
  std::vector<std::string> devices{"desk mic"};
  EXPECT_EQ(panel.loadButtons("P", devices).size(), 3u);
  // The two own buttons add the name after the star in their address and the devices set for them:
  // "line unit" and "headset #1" occur in both but are listed once. The button with another
  // gateway is loaded, but its "other unit" is not collected.
  EXPECT_EQ(devices, (std::vector<std::string>{"desk mic", "line unit", "headset #1"}));
  // The provider is shared by the whole program, so it is cleared before other tests run.
  foundation::setHostAddressProvider({});
}

}  // namespace
}  // namespace ui
