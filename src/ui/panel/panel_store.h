// ui/panel/panel_store.h - The stored form of one operator panel: its settings, its page list, its pages'
// button lists and button sections, in the configuration store.
//
// A panel is named by its title, a page by its name and a button by its caption; their sections join
// these with full stops ("<sheet>", "<sheet>.<page>", "<sheet>.<page>.<button>"). Names holding a comma
// or a full stop cannot be stored faithfully: the writers refuse them with a trace line. User-interface
// thread only.
#pragma once

#include "foundation/button_records.h"
#include "platform/config_store.h"

#include <string>
#include <string_view>
#include <vector>

namespace ui {

inline constexpr std::string_view kPanelListSection = "Панели страниц";
inline constexpr std::string_view kPanelListKey = "Заголовки панелей страниц";

struct PanelRect {
  int left = 0;
  int top = 0;
  int right = 100;
  int bottom = 100;
  bool operator==(const PanelRect&) const = default;
};

/// The keys of a panel's own section.
struct PanelSettings {
  PanelRect rect;
  int commandButtons = 0;       // non-zero: the panel shows its two command buttons
  bool defaultPageEnable = false;
  int defaultPageIndex = 0;
  int defaultPageTime = 0;      // milliseconds; the panel-properties dialog shows whole seconds
};

struct PageSpec {
  std::string name;
  int rows = 1;
  int columns = 1;
};

/// The panels' titles. On a first start (an empty list) writes the three default panels with their
/// corners and command-button flags, and returns them.
std::vector<std::string> LoadPanelTitles(platform::ConfigStore& store);

class PanelStore {
public:
  PanelStore(platform::ConfigStore& store, std::string sheet);

  const std::string& sheetName() const { return m_sheet; }

  PanelSettings readSettings() const;
  /// Writes the four corners and the command-buttons flag.
  void writeGeometry(const PanelRect& rect, int commandButtons);
  /// Writes "DefaultPageEnable", "DefaultPageIndex" and "DefaultPageTime", in that order.
  void writeDefaultPage(bool enable, int index, int timeMs);

  /// The pages in tab order: each item of the page list once (the empty item is the unnamed page), with
  /// its grid read from its page section. An empty list gives the unnamed 1x1 page and sets `listEmpty`.
  std::vector<PageSpec> loadPages(bool& listEmpty) const;
  /// Appends the page's name to the list unless it is there, then writes its grid. False (nothing
  /// written) for a name that cannot be stored or that the list already holds.
  bool storePage(const PageSpec& page);
  /// Removes the name from the page list; the page's own section stays. False when it was not listed.
  bool removePageName(std::string_view name);
  /// Moves the page at tab index `from` to tab index `to`. The tab indexes are those of loadPages, the
  /// unnamed page included. False when either index is outside the list.
  bool movePage(int from, int to);
  /// Renames a page: the list item, the page section and every button section of the page are carried
  /// over to the new name. False (nothing changed) for a name that cannot be stored, a name another page
  /// already has, or an old name the list does not hold.
  bool renamePage(std::string_view oldName, std::string_view newName);

  /// The non-empty captions of the page's button list, in order.
  std::vector<std::string> buttonCaptions(std::string_view page) const;
  /// The buttons of a page that have an address, as records with the defaults for missing keys. Talk
  /// devices of buttons on this host's own channels are appended to `talkDevices`, each once.
  std::vector<foundation::BUTTON_PROPERTY_MSG> loadButtons(std::string_view page,
                                                          std::vector<std::string>& talkDevices) const;
  /// A button added by the operator: its caption joins the page's list unless it is there, then all 36
  /// keys are written. False for a caption that cannot be stored.
  bool saveButton(std::string_view page, const foundation::BUTTON_PROPERTY_MSG& record);
  /// Writes all 36 keys of the button's section without touching the list.
  bool writeButtonSection(std::string_view page, const foundation::BUTTON_PROPERTY_MSG& record);
  /// Writes the keys a page writes when it creates a button (caption to height).
  void writeButtonCreationKeys(std::string_view page, const foundation::BUTTON_PROPERTY_MSG& record);
  /// A button edited in its property dialog, possibly with a new caption: the old section goes, the list
  /// item is replaced (appended when the old caption is missing), and all keys are written under the new
  /// caption. False (nothing changed) for a new caption that cannot be stored.
  bool storeButtonRecord(const foundation::BUTTON_PROPERTY_MSG& record, std::string_view page,
                         std::string_view oldCaption, std::string_view newCaption);
  /// Removes the caption from the page's list and deletes the button's section.
  void removeButton(std::string_view page, std::string_view caption);

  std::string pageSection(std::string_view page) const;
  std::string buttonSection(std::string_view page, std::string_view caption) const;

private:
  std::string pageList() const;
  void copySection(const std::string& from, const std::string& to);

  platform::ConfigStore& m_store;
  std::string m_sheet;
};

}  // namespace ui
