// ui/panel/panel_store.cpp - Reading and writing a panel's sections.
#include "ui/panel/panel_store.h"

#include "foundation/channel_address.h"
#include "foundation/record_text.h"
#include "platform/trace.h"
#include "ui/panel/button_section.h"
#include "ui/panel/name_list.h"

#include <algorithm>
#include <array>

namespace ui {

namespace {

// The first corner key has the Cyrillic letter Х (U+0425), the other three the Latin X and Y.
constexpr std::string_view kLeftKey = "координата \u0425 л.в. угла панели";
// Saved settings are found by these exact strings. Changing one letter, even to its lookalike in
// the other alphabet, makes a lookup miss the stored value, and the reader then returns its
// default.
constexpr std::string_view kTopKey = "координата Y л.в. угла панели";
constexpr std::string_view kRightKey = "координата X п.н. угла панели";
constexpr std::string_view kBottomKey = "координата Y п.н. угла панели";
constexpr std::string_view kCommandButtonsKey = "командные кнопки на панели страниц";
constexpr std::string_view kDefaultPageEnableKey = "DefaultPageEnable";
constexpr std::string_view kDefaultPageIndexKey = "DefaultPageIndex";
constexpr std::string_view kDefaultPageTimeKey = "DefaultPageTime";
// The page list's key begins with the Latin letter C; the rest is Cyrillic.
constexpr std::string_view kPagesKey = "C\u0442\u0440\u0430\u043d\u0438\u0446\u044b";
// These last three keys are stored in a page's section; the ones above belong to the panel's own
// section.
constexpr std::string_view kRowsKey = "количество строк кнопок на странице";
constexpr std::string_view kColumnsKey = "количество столбцов кнопок на странице";
constexpr std::string_view kButtonsKey = "кнопки на странице";

struct DefaultPanel {
  std::string_view title;
  PanelRect rect;
  int commandButtons;
};

// Corners are in left, top, right, bottom order. The panels do not overlap: the first ends at x
// 264 and the second starts at 268, while the third starts at y 482, below the 476 where both end.
constexpr std::array<DefaultPanel, 3> kDefaultPanels = {{
    {"Панель страниц оперативной связи", {0, 0, 264, 476}, 1},
    {"Панель страниц функциональных кнопок", {268, 0, 402, 476}, 0},
    {"Панель страниц кнопок радиостанций", {0, 482, 716, 576}, 0},
}};

void writeCorners(platform::Config& panel, const PanelRect& rect, int commandButtons) {
  // The corners are saved as text and the flag as an integer, but readSettings fetches all five
  // with getInteger, so the text must stay a plain decimal number.
  panel.setString(kLeftKey, std::to_string(rect.left));
  panel.setString(kTopKey, std::to_string(rect.top));
  panel.setString(kRightKey, std::to_string(rect.right));
  panel.setString(kBottomKey, std::to_string(rect.bottom));
  panel.setInteger(kCommandButtonsKey, commandButtons);
}

// Returns true when the name is refused. Callers ask before their first write, so a refused name
// never leaves a half-written list or section.
bool refuseName(std::string_view what, std::string_view name) {
  if (IsStorableName(name)) return false;
  CTRACE(2, "Panel store: {} \"{}\" refused: names may hold neither a comma nor a full stop", what, name);
  return true;
}

/// The distinct items of a page list in order: the tabs a panel builds from it.
std::vector<std::string> tabNames(std::string_view list) {
  std::vector<std::string> names;
  // The first of several equal items keeps its place, and the empty item counts like any other.
  for (auto& item : SplitNameList(list))
    if (std::find(names.begin(), names.end(), item) == names.end()) names.push_back(std::move(item));
  return names;
}

}  // namespace

std::vector<std::string> LoadPanelTitles(platform::ConfigStore& store) {
  platform::Config list(store, std::string(kPanelListSection));
  if (list.getString(kPanelListKey).empty()) {
    std::vector<std::string> titles;
    for (const auto& panel : kDefaultPanels) titles.emplace_back(panel.title);
    list.setString(kPanelListKey, JoinNameList(titles));
    for (const auto& panel : kDefaultPanels) {
      // The title doubles as the name of the panel's section, which a PanelStore built with that
      // title as its sheet reads.
      platform::Config section(store, std::string(panel.title));
      writeCorners(section, panel.rect, panel.commandButtons);
    }
    CTRACE(3, "Panel store: first start, the three default panels were written");
  }
  std::vector<std::string> titles;
  for (auto& title : SplitNameList(list.getString(kPanelListKey)))
    if (!title.empty()) titles.push_back(std::move(title));
  return titles;
}

// Only a reference to the store is kept, so the store must outlive this object.
PanelStore::PanelStore(platform::ConfigStore& store, std::string sheet) : m_store(store), m_sheet(std::move(sheet)) {}

PanelSettings PanelStore::readSettings() const {
  const platform::Config panel(m_store, m_sheet);
  PanelSettings settings;
  // The values fill PanelRect by position and must follow its field order. Missing corners give 0,
  // 0, 100, 100, the same as the struct's own defaults.
  settings.rect = {panel.getInteger(kLeftKey, 0), panel.getInteger(kTopKey, 0), panel.getInteger(kRightKey, 100),
                   panel.getInteger(kBottomKey, 100)};
  settings.commandButtons = panel.getInteger(kCommandButtonsKey, 0);
  settings.defaultPageEnable = panel.getBoolean(kDefaultPageEnableKey, false);
  settings.defaultPageIndex = panel.getInteger(kDefaultPageIndexKey, 0);
  settings.defaultPageTime = panel.getInteger(kDefaultPageTimeKey, 0);
  return settings;
}

void PanelStore::writeGeometry(const PanelRect& rect, int commandButtons) {
  platform::Config panel(m_store, m_sheet);
  writeCorners(panel, rect, commandButtons);
}

void PanelStore::writeDefaultPage(bool enable, int index, int timeMs) {
  platform::Config panel(m_store, m_sheet);
  panel.setBoolean(kDefaultPageEnableKey, enable);
  panel.setInteger(kDefaultPageIndexKey, index);
  panel.setInteger(kDefaultPageTimeKey, timeMs);
}

std::string PanelStore::pageList() const { return m_store.getString(m_sheet, kPagesKey); }

// The unnamed page of sheet "Main" gets the section "Main.", whose trailing full stop keeps it
// apart from the panel's own section "Main".
std::string PanelStore::pageSection(std::string_view page) const { return m_sheet + "." + std::string(page); }

// Sheet "Main", page "Ops" and button "Call" give "Main.Ops.Call". Full stops are barred from
// names because page "A" with button "B.C" and page "A.B" with button "C" would share one section.
std::string PanelStore::buttonSection(std::string_view page, std::string_view caption) const {
  return pageSection(page) + "." + std::string(caption);
}

std::vector<PageSpec> PanelStore::loadPages(bool& listEmpty) const {
  const std::string list = pageList();
  listEmpty = list.empty();
  // Nothing more is read for an empty list: the single page returned has PageSpec's defaults, no
  // name and a 1 by 1 grid.
  if (listEmpty) return {PageSpec{}};
  std::vector<PageSpec> pages;
  // movePage drops repeated names in the same way, so an index into this result means the same
  // page there.
  for (auto& name : tabNames(list)) {
    const platform::Config section(m_store, pageSection(name));
    pages.push_back({name, section.getInteger(kRowsKey, 1), section.getInteger(kColumnsKey, 1)});
  }
  return pages;
}

bool PanelStore::storePage(const PageSpec& page) {
  if (refuseName("page name", page.name)) return false;
  const std::string list = pageList();
  // Testing for a duplicate before both writes keeps a second add from overwriting the stored grid
  // of a page already listed.
  if (ListContains(list, page.name)) return false;
  m_store.setString(m_sheet, kPagesKey, AppendListItem(list, page.name));
  platform::Config section(m_store, pageSection(page.name));
  section.setInteger(kRowsKey, page.rows);
  section.setInteger(kColumnsKey, page.columns);
  return true;
}

bool PanelStore::removePageName(std::string_view name) {
  bool removed = false;
  const std::string list = RemoveListItem(pageList(), name, removed);
  if (removed) m_store.setString(m_sheet, kPagesKey, list);
  return removed;
}

bool PanelStore::movePage(int from, int to) {
  auto names = tabNames(pageList());
  const int count = static_cast<int>(names.size());
  if (from < 0 || to < 0 || from >= count || to >= count) return false;
  if (from == to) return true;
  std::string moved = std::move(names[static_cast<std::size_t>(from)]);
  names.erase(names.begin() + from);
  // The erase has moved the later names down by one, so inserting at `to` gives the page exactly
  // that index: moving 0 to 2 in A, B, C, D leaves B, C, D and then B, C, A, D. With the last
  // index this inserts at the end.
  names.insert(names.begin() + to, std::move(moved));
  m_store.setString(m_sheet, kPagesKey, JoinNameList(names));
  return true;
}

bool PanelStore::renamePage(std::string_view oldName, std::string_view newName) {
  // Equal names must leave here: copySection ends by deleting its source, so copying a section
  // onto itself would erase it.
  if (oldName == newName) return true;
  if (refuseName("page name", newName)) return false;
  const std::string list = pageList();
  auto items = SplitNameList(list);
  if (ListContains(list, newName)) {
    CTRACE(2, "Panel store: page \"{}\" not renamed: \"{}\" is already a page of \"{}\"", oldName, newName, m_sheet);
    return false;
  }
  if (items.empty()) {
    // An empty list stands for the unnamed page alone. There is no item to replace, so the new
    // name becomes the first one.
    items.emplace_back(newName);
  } else {
    const auto it = std::find(items.begin(), items.end(), oldName);
    if (it == items.end()) return false;
    *it = newName;
  }
  m_store.setString(m_sheet, kPagesKey, JoinNameList(items));
  // The page section goes first because it carries the button list. The loop below reads the
  // captions under the new name, as the old section is gone by then.
  copySection(pageSection(oldName), pageSection(newName));
  for (const auto& caption : buttonCaptions(newName))
    copySection(buttonSection(oldName, caption), buttonSection(newName, caption));
  return true;
}

void PanelStore::copySection(const std::string& from, const std::string& to) {
  for (const auto& key : m_store.keys(from))
    if (auto value = m_store.find(from, key)) m_store.setString(to, key, *value);
  m_store.deleteSection(from);
}

std::vector<std::string> PanelStore::buttonCaptions(std::string_view page) const {
  std::vector<std::string> captions;
  // Empty items are dropped, so the trailing comma that storeButtonRecord writes cannot turn into
  // a button without a caption.
  for (auto& caption : SplitNameList(m_store.getString(pageSection(page), kButtonsKey)))
    if (!caption.empty()) captions.push_back(std::move(caption));
  return captions;
}

std::vector<foundation::BUTTON_PROPERTY_MSG> PanelStore::loadButtons(std::string_view page,
                                                                    std::vector<std::string>& talkDevices) const {
  // The search covers the caller's whole vector, so a device already collected from another page
  // is not added again.
  const auto addDevice = [&](std::string_view device) {
    if (!device.empty() && std::find(talkDevices.begin(), talkDevices.end(), device) == talkDevices.end())
      talkDevices.emplace_back(device);
  };
  std::vector<foundation::BUTTON_PROPERTY_MSG> records;
  for (const auto& caption : buttonCaptions(page)) {
    const platform::Config section(m_store, buttonSection(page, caption));
    // A button without an address is left out of the result, but its caption stays in the stored
    // list.
    if (section.getString("адрес").empty()) continue;
    auto record = ReadButtonSection(section);
    foundation::copyText(record.caption, caption);
    const std::string_view gateway = foundation::fieldText(record.gateway);
    int channel = 0;
    std::string device;
    // The parser takes the two fields joined as "address@gateway". If it rejects them, or the
    // gateway is empty, the button is still returned but adds no devices. The channel number is
    // only an output the call requires.
    if (!gateway.empty() &&
        foundation::ParseLocalChannelAddress(std::string(foundation::fieldText(record.address)) + "@" + std::string(gateway),
                                             channel, device)) {
      addDevice(device);
      addDevice(foundation::fieldText(record.speaker));
      addDevice(foundation::fieldText(record.microphone));
      addDevice(foundation::fieldText(record.additionalSpeaker));
      addDevice(foundation::fieldText(record.additionalMicrophone));
    }
    records.push_back(record);
  }
  return records;
}

bool PanelStore::saveButton(std::string_view page, const foundation::BUTTON_PROPERTY_MSG& record) {
  const std::string_view caption = foundation::fieldText(record.caption);
  if (refuseName("button caption", caption)) return false;
  platform::Config section(m_store, pageSection(page));
  const std::string list = section.getString(kButtonsKey);
  if (!ListContains(list, caption)) section.setString(kButtonsKey, AppendListItem(list, caption));
  return writeButtonSection(page, record);
}

bool PanelStore::writeButtonSection(std::string_view page, const foundation::BUTTON_PROPERTY_MSG& record) {
  const std::string_view caption = foundation::fieldText(record.caption);
  // saveButton has already made this check, but this method is public too and has to hold the rule
  // by itself.
  if (refuseName("button caption", caption)) return false;
  platform::Config section(m_store, buttonSection(page, caption));
  WriteButtonSection(section, record);
  return true;
}

void PanelStore::writeButtonCreationKeys(std::string_view page, const foundation::BUTTON_PROPERTY_MSG& record) {
  const std::string_view caption = foundation::fieldText(record.caption);
  if (refuseName("button caption", caption)) return;
  platform::Config section(m_store, buttonSection(page, caption));
  WriteButtonSection(section, record, kButtonCreationKeyCount);
}

bool PanelStore::storeButtonRecord(const foundation::BUTTON_PROPERTY_MSG& record, std::string_view page,
                                   std::string_view oldCaption, std::string_view newCaption) {
  if (refuseName("button caption", newCaption)) return false;
  // The refusal above comes first, so a bad caption cannot cost the button its old section. An
  // unchanged caption keeps its section, which is overwritten below.
  if (oldCaption != newCaption) m_store.deleteSection(buttonSection(page, oldCaption));
  platform::Config section(m_store, pageSection(page));
  const std::string list = section.getString(kButtonsKey);
  if (list.empty()) {
    section.setString(kButtonsKey, newCaption);
  } else if (oldCaption == newCaption) {
    if (!ListContains(list, newCaption)) section.setString(kButtonsKey, AppendListItem(list, newCaption));
  } else {
    auto items = SplitNameList(list);
    const auto it = std::find(items.begin(), items.end(), oldCaption);
    // A button whose old caption went missing from the list would not be loaded again: list it anew.
    if (it != items.end()) *it = newCaption;
    else items.emplace_back(newCaption);
    std::string rewritten;
    // Every item is followed by a comma, the last one too: renaming B to D in "A,B,C" stores
    // "A,D,C,".
    for (const auto& item : items) rewritten += item + ",";
    section.setString(kButtonsKey, rewritten);
  }
  foundation::BUTTON_PROPERTY_MSG stored = record;
  // The caller's record may still hold the old caption, so a copy is given the one its section is
  // named after.
  foundation::copyText(stored.caption, newCaption);
  platform::Config button(m_store, buttonSection(page, newCaption));
  WriteButtonSection(button, stored);
  return true;
}

void PanelStore::removeButton(std::string_view page, std::string_view caption) {
  bool removed = false;
  platform::Config section(m_store, pageSection(page));
  const std::string list = RemoveListItem(section.getString(kButtonsKey), caption, removed);
  if (removed) section.setString(kButtonsKey, list);
  // This runs even when the caption was not listed, so a section that no list item points to is
  // removed as well.
  m_store.deleteSection(buttonSection(page, caption));
}

}  // namespace ui
