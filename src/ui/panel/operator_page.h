// ui/panel/operator_page.h - One page of an operator panel: it creates, places, indexes, blinks, stores
// and deletes its call buttons, and turns its add-button commands into requests to the dispatch thread.
//
// A button's top-left corner is at x = 2 * column, y = 4 * row - 2 in the page. User-interface thread only.
#pragma once

#include "foundation/button_records.h"
#include "ui/panel/base_page.h"
#include "ui/panel/button_blink_list.h"
#include "ui/panel/panel_context.h"

#include <QPoint>
#include <QRect>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QMenu;

namespace ui {

class BaseSheet;
class CallButton;

/// Commands of the page menu.
enum PageMenuCommand : int {
  kAddButton = 32781,
  kAddPage = 32782,
  kPageProperties = 32783,
  kReload = 32784,
  kDeletePage = 32788,
  kPanelProperties = 32793,
  kAddRadioButton = 32811,
  kAddGgsButton = 32812,
};

class OperatorPage final : public BasePage {
public:
  OperatorPage(int rows, int columns, QString name, PanelContext& context, QMenu* pageMenu, QMenu* buttonMenu);
  ~OperatorPage() override;

  void SetPageId(std::uint32_t id) { m_pageId = id; }
  std::uint32_t GetPageId() const { return m_pageId; }
  /// The sheet the page is on: its name names the button sections, its tab strip is the buttons' timer.
  void setSheet(BaseSheet* sheet) { m_sheet = sheet; }
  /// Where the page menu's panel commands (add, delete and properties of pages, panel properties,
  /// reload) go.
  void setSheetCommands(std::function<void(int)> run) { m_sheetCommands = std::move(run); }
  int rows() const { return m_rows; }
  int columns() const { return m_columns; }

  /// A new button from the record, placed by its column and row; null for a page without a grid.
  CallButton* AddButton(const foundation::BUTTON_PROPERTY_MSG& record);
  /// Sets the button's properties from the record and places it; font and blink mode stay.
  void ApplyButtonProperty(CallButton& button, const foundation::BUTTON_PROPERTY_MSG& record);
  /// Places a moved button by its column and row, keeping its size, inside the page: a place that would
  /// cover another button is refused, and the button keeps the place it had and the cell of that place.
  void PlaceButton(CallButton& button);
  /// Moves a new button's record, before it is added, to the free place of the page nearest the cell it
  /// asks for, its size cut to the page's; false when the page has no place free for it.
  bool FitNewButton(foundation::BUTTON_PROPERTY_MSG& record) const;
  /// Writes the keys a page writes for a new button into its section.
  bool SaveButton(CallButton& button);
  bool DeleteButton(std::uint32_t id);
  bool SetButtonMode(std::uint32_t id, std::uint32_t mode);
  std::uint32_t GetButtonMode(std::uint32_t id) const;

  CallButton* FindButtonById(std::uint32_t id) const;
  CallButton* FindButtonByCaption(const std::string& caption) const;
  CallButton* FindButtonByAddress(const std::string& address) const;
  std::vector<CallButton*> GetButtonsByFunction(std::uint32_t function) const;
  std::vector<CallButton*> GetButtonsByState(std::uint32_t state) const;
  std::vector<CallButton*> GetButtonsByDevice(const std::string& device) const;
  std::vector<CallButton*> GetButtonsByExternalLine(const std::string& prefix) const;
  std::vector<CallButton*> GetButtonsByGateway(const std::string& host) const;
  std::vector<CallButton*> GetButtonsByAdditionalDevice(const std::string& text) const;
  std::vector<CallButton*> GetAllButtons() const;
  const std::vector<CallButton*>& GetBlinkingButtons() const { return m_blinkList.buttons(); }

  /// A button entered state 2, 8 or 9: the tab shows it.
  void OnButtonState(std::uint32_t state);
  void SetTabBlinkMode(std::uint32_t mode);

  void SetMovingButton(std::uint32_t id);
  void ClearMovingButton();

  /// Runs a page-menu command as if chosen at `point`; the sheet's commands go to the sheet.
  void RunMenuCommand(int command, QPoint point);

protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void index(CallButton& button);
  void unindex(CallButton& button);
  void place(CallButton& button, int width, int height);
  /// The rectangles of the page's buttons but `except`.
  std::vector<QRect> buttonPlaces(const CallButton* except) const;

  PanelContext& m_context;
  QMenu* m_pageMenu;
  QMenu* m_buttonMenu;
  BaseSheet* m_sheet = nullptr;
  std::function<void(int)> m_sheetCommands;
  std::uint32_t m_pageId = 0;
  int m_rows;
  int m_columns;
  QPoint m_lastClickPoint;
  bool m_movingMark = false;
  std::uint32_t m_movingButtonId = 0;
  int m_blinkSubscription = 0;
  std::map<std::uint32_t, CallButton*> m_buttonsById;   // owns exactly these (as child widgets)
  std::map<std::string, CallButton*> m_buttonsByFullAddress;
  std::map<std::string, CallButton*> m_buttonsByAddress;
  std::multimap<std::string, CallButton*> m_buttonsByExternalLine;
  std::multimap<std::string, CallButton*> m_buttonsByGateway;
  std::multimap<std::string, CallButton*> m_buttonsByDevice;
  ButtonBlinkList m_blinkList;
};

}  // namespace ui
