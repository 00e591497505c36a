// ui/panel/operator_sheet.h - One operator panel: tabbed pages of call buttons, optionally the two
// command buttons "ОБЩИЙ ОТВЕТ" and "ОТБОЙ", the page menu, and lookups of buttons across its pages.
//
// Everything it posts goes to the dispatch thread's queue. User-interface thread only.
#pragma once

#include "foundation/button_records.h"
#include "ui/panel/base_sheet.h"
#include "ui/panel/button_blink_list.h"
#include "ui/panel/panel_context.h"
#include "ui/panel/panel_store.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class QMenu;

namespace ui {

class CallButton;
class OperatorPage;

struct PageInfo {
  std::uint32_t pageId = 0;
  QString name;
  int buttonCount = 0;
  int rows = 0;
  int columns = 0;
};

class OperatorSheet final : public BaseSheet {
public:
  /// The command buttons' size: the default 60 x 50 cell widened by its own width.
  static constexpr int kCommandButtonWidth = 120;
  static constexpr int kCommandButtonHeight = 50;

  OperatorSheet(QString title, PanelContext& context, QWidget* parent = nullptr);
  ~OperatorSheet() override;

  void SetSheetId(std::uint32_t id) { m_sheetId = id; }
  std::uint32_t GetSheetId() const { return m_sheetId; }
  void SetCommandButtons(int flag) { m_commandButtons = flag; }
  int GetCommandButtons() const { return m_commandButtons; }
  PanelStore& store() { return m_store; }
  /// Writes the settings to disk now: an operator's change of the panel is kept from the moment the dialog,
  /// menu or move that made it returns, not only after the flush thread's quiet period.
  void saveToDisk();
  PanelContext& Context() { return m_context; }
  QMenu* pageMenu() const { return m_pageMenu; }
  QMenu* buttonMenu() const { return m_buttonMenu; }

  /// The pages of the stored page list (the unnamed page when it is empty, which also clears the
  /// command-buttons flag). True when a page was created.
  bool LoadPages();
  /// Each page's stored buttons, then the command buttons when the flag is set; the last page stays
  /// current. Talk devices of buttons on this host's channels are appended to `talkDevices`.
  void LoadButtons(std::vector<std::string>& talkDevices);

  /// A new last tab; null when the panel has a page of that name.
  OperatorPage* AddPage(int rows, int columns, const QString& name, std::uint32_t* pageId = nullptr);
  OperatorPage* GetPageById(std::uint32_t id) const;
  OperatorPage* GetPageByName(const QString& name) const;
  bool GetPageInfo(int index, PageInfo& info) const;
  bool RemovePage(std::uint32_t id);
  /// The add-page dialog; posts PAGE_ADDED or PAGE_ADD_FAILED. The new page, or null.
  OperatorPage* RunAddPageDialog();
  /// Asks first; true when the page was deleted with its buttons and its name left the page list.
  bool DeletePage(std::uint32_t id);
  /// Moves and renames the page in the store, then asks for all panels to be built again.
  void RenamePage(OperatorPage& page, const QString& newName, int newIndex);
  /// Places the panel, its tab area and command buttons by the panel rectangle and flag.
  void RecalcLayout(OperatorPage* page);

  bool AddButton(const foundation::BUTTON_PROPERTY_MSG& record, OperatorPage* page);
  bool AddAndSaveButton(const foundation::BUTTON_PROPERTY_MSG& record, OperatorPage* page);
  bool DeleteButton(std::uint32_t buttonId, std::uint32_t pageId);
  bool RemoveButton(std::uint32_t buttonId);
  bool ChangeButton(const foundation::BUTTON_PROPERTY_MSG& record, std::uint32_t pageId);
  /// For a page button the page's answer; with page id 0 sets the mode of the matching command button.
  bool SetButtonMode(std::uint32_t buttonId, std::uint32_t pageId, std::uint32_t mode);
  bool CreateCommandButtons();
  CallButton* generalAnswerButton() const { return m_generalAnswer; }
  CallButton* releaseButton() const { return m_release; }

  /// Lookups over the panel; each gives the first match, pages in ascending id order.
  CallButton* Button_FindById(std::uint32_t id, std::uint32_t& pageId) const;
  CallButton* Button_GetById(std::uint32_t id, OperatorPage*& page) const;
  CallButton* Button_FindByCaption(const std::string& caption, OperatorPage*& page) const;
  CallButton* Button_FindByAddress(const std::string& address, OperatorPage*& page) const;
  std::vector<CallButton*> Button_GetListByFunction(std::uint32_t function) const;
  std::vector<CallButton*> Button_GetListByDevice(const std::string& device) const;
  std::vector<CallButton*> Button_GetListByAdditionalDevice(const std::string& device) const;
  std::vector<CallButton*> Button_GetListByExternalLine(const std::string& line) const;

  /// Runs a command of the page menu: add, delete and properties of pages, panel properties, reload.
  void RunPageMenuCommand(int command);

protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void placeCommandButtons();
  /// Adds the button to the page under the button-control rule; null when the page refused it.
  CallButton* placeButton(const foundation::BUTTON_PROPERTY_MSG& record, OperatorPage* page);
  void OnPageProperties();
  void OnPanelProperties();
  void applyButtonControlRule(CallButton& button, const std::string& translated);
  /// Removes the button from the store and the page.
  bool deleteButton(std::uint32_t buttonId, std::uint32_t pageId);
  OperatorPage* activePage() const;
  template <class Lookup>
  std::vector<CallButton*> collect(Lookup lookup) const;

  PanelContext& m_context;
  PanelStore m_store;
  std::uint32_t m_sheetId = 0;
  int m_commandButtons = 0;
  std::map<QString, OperatorPage*> m_pagesByName;
  std::map<std::uint32_t, OperatorPage*> m_pagesById;
  CallButton* m_generalAnswer = nullptr;
  CallButton* m_release = nullptr;
  QMenu* m_pageMenu;
  QMenu* m_buttonMenu;
  ButtonBlinkList m_blinkList;   // the blinking command buttons
  int m_blinkSubscription = 0;
};

}  // namespace ui
