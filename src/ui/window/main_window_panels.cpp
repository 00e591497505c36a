// The main window's panels: building them from the store, finding buttons on them, and the panel-wide
// operations that the event hub asks for.
#include "ui/window/main_window.h"

#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"
#include "ui/panel/call_button.h"
#include "ui/panel/name_list.h"
#include "ui/panel/operator_page.h"
#include "ui/panel/operator_sheet.h"
#include "ui/panel/prop_sheet.h"
#include "ui/panel/tab_bar.h"
#include "ui/window/button_looks.h"
#include "usb/usb_device_monitor.h"

#include <set>

namespace ui {

// Replaces all panels with those listed in the store. Pointers to sheets, pages and buttons
// obtained earlier are invalid afterwards. The result is true when the store held no panel list or
// when at least one panel was created.
bool CCorvaneDlg::LoadPagePanels(std::vector<std::string>& talkDevices) {
  ButtonLooks looks;
  // Has to come before destroyPanels, which deletes the buttons whose looks are kept here.
  looks.Keep(m_PagePanels);
  destroyPanels();
  m_errorButtons.Clear();
  platform::ConfigStore& store = m_env.store;
  const bool firstStart = store.getString(kPanelListSection, kPanelListKey).empty();
  bool created = false;
  for (const std::string& title : LoadPanelTitles(store)) {
    const PanelSettings settings = PanelStore(store, title).readSettings();
    PANEL_PROPERTY p{title, settings.rect, settings.commandButtons, settings.defaultPageEnable,
                     settings.defaultPageIndex, settings.defaultPageTime};
    // Without a stored panel list the default page is switched off, whatever the settings just
    // read say.
    if (firstStart) p.defaultPageEnable = false, p.defaultPageIndex = 0, p.defaultPageTime = 0;
    // The call stands to the left of || so that it runs for every title; the other way round, no
    // panel would be created after the first success.
    created = CreatePagePanel(p, talkDevices) || created;
  }
  // The new buttons exist only from here on. The blink mode goes through Button_SetBlinkMode,
  // which finds the sheet and page id that setting a mode needs.
  looks.Restore(m_PagePanels, [this](CallButton& button, std::uint32_t mode) { Button_SetBlinkMode(button.buttonId, mode); });
  // The buttons of the radio-control devices that are attached show them as present.
  if (const DeviceStates* devices = Devices())
    for (const std::string& device : devices->GetRadioControlDeviceNames()) Button_Alive(device);
  // CreatePagePanel leaves its sheets hidden, so one toggle brings them all up, with their looks
  // already restored.
  TogglePanels();
  // Follows the restoring of looks and device presence, because the marks copy each button's state
  // and selection.
  RefreshButtonIndex();
  announceButtonHosts();
  return firstStart || created;
}

// Sends one request per terminal and not one per button, however many buttons lead to it.
void CCorvaneDlg::announceButtonHosts() {
  // The state exchange tells of a terminal by itself only when it is new or changes: the notify thread
  // is asked for the current state of each button's terminal, as for a newly added button.
  std::set<std::string> hosts;
  // The set merges buttons whose numbers convert to the same address. A number without a
  // conversion goes in as the full address itself, and function buttons are passed over.
  for (const auto& [id, sheet] : m_PagePanels)
    ForEachButton(*sheet, [&](CallButton& button) {
      if (button.IsFunctionButton()) return;
      const std::string full = button.GetFullAddress();
      const std::string host = m_services.convertNumber2Ip(full);
      hosts.insert(host.empty() ? full : host);
    });
  // A button without an address leaves an empty string in the set, which is skipped. The size sent
  // counts the terminating zero: a host of 8 characters is posted as 9 bytes.
  for (const std::string& host : hosts)
    if (!host.empty())
      m_workers.NotifyQueue().Post(foundation::NOTIFY_UPDATE_HOST_STATE, static_cast<std::uint32_t>(host.size() + 1),
                                   host.c_str());
}

// The mutex is held for the whole rebuild, so code that takes it too does not meet half-built
// panels. LoadPagePanels does not lock by itself.
void CCorvaneDlg::ReloadPagePanels() {
  std::lock_guard lock(foundation::WebServiceMutex);
  LoadPagePanels(m_TalkDeviceNames);
}

// Builds one sheet and registers it as the last step, so a sheet that fails on the way is deleted
// here and is not seen in m_PagePanels. False means that the panel has no page or that its title
// is already in use.
bool CCorvaneDlg::CreatePagePanel(const PANEL_PROPERTY& p, std::vector<std::string>& talkDevices) {
  auto* sheet = new OperatorSheet(QString::fromStdString(p.title), m_context, this);
  sheet->hide();
  sheet->SetCommandButtons(p.commandButtons);
  sheet->setPanelRect(p.rect);
  sheet->SetSheetId(foundation::NextSheetId());
  if (!sheet->LoadPages()) {
    CTRACE(2, "Panel \"{}\" has no page and is left out", p.title);
    // Deleted explicitly although the window is its parent; otherwise the hidden sheet would live
    // on until the window itself goes.
    delete sheet;
    return false;
  }
  // The panel is laid out before its buttons are placed, as its window's creation does: a button is
  // clipped to its page's client area, which has its size only from the layout on.
  sheet->RecalcLayout(static_cast<OperatorPage*>(sheet->currentPage()));
  sheet->LoadButtons(talkDevices);
  sheet->RecalcLayout(static_cast<OperatorPage*>(sheet->currentPage()));
  if (p.defaultPageEnable) sheet->tabBar().SelectTab(p.defaultPageIndex);
  sheet->SetDefaultPage(p.defaultPageEnable, p.defaultPageIndex, p.defaultPageTime);
  // The new sheet is not in the map yet, so a hit is another panel. Done after the registration,
  // this test would find the sheet itself.
  if (FindPanelByName(sheet->GetSheetName()) != nullptr) {
    CTRACE(2, "A second panel titled \"{}\" is not registered", p.title);
    delete sheet;
    return false;
  }
  m_PagePanels[sheet->GetSheetId()] = sheet;
  return true;
}

// Both indexes are emptied along with the map, so that neither goes on describing buttons that
// have been deleted.
void CCorvaneDlg::destroyPanels() {
  m_panelEditor.reset();  // it edits one of the panels, and its tabs use the window's blink clock
  for (auto& [id, sheet] : m_PagePanels) delete sheet;
  m_PagePanels.clear();
  m_index.Replace({});
  m_stationQueries.Replace({});
}

// Edits only the first panel, and closes an editor that is already open. The window keeps
// ownership of the result, which is valid until the next call or until destroyPanels; without
// panels it is null.
CPropSheet* CCorvaneDlg::OpenPanelEditor() {
  m_panelEditor.reset();
  if (m_PagePanels.empty()) return nullptr;
  OperatorSheet& first = *m_PagePanels.begin()->second;  // the panel with the lowest id
  m_panelEditor = std::make_unique<CPropSheet>(QStringLiteral("Настройки панели оперативной связи"), this, 0, first,
                                               m_env.store, m_blink, [this] { RefreshButtonIndex(); });
  m_panelEditor->move(mapToGlobal(QPoint(20, 20)));
  m_panelEditor->show();
  return m_panelEditor.get();
}

// There is at most one match among the registered panels, since CreatePagePanel turns away a
// second panel with the same title.
OperatorSheet* CCorvaneDlg::FindPanelByName(const QString& title) const {
  for (const auto& [id, sheet] : m_PagePanels)
    if (sheet->GetSheetName() == title) return sheet;
  return nullptr;
}

void CCorvaneDlg::TogglePanels() {
  for (const auto& [id, sheet] : m_PagePanels) sheet->ToggleVisible();
}

// The flag and the enabled state of the panels change together here, and EnablePanels reverses
// both.
void CCorvaneDlg::DisablePanels() {
  g_bMicrophoneMode = 1;
  for (const auto& [id, sheet] : m_PagePanels) sheet->setEnabled(false);
  update();
}

void CCorvaneDlg::EnablePanels() {
  g_bMicrophoneMode = 0;
  for (const auto& [id, sheet] : m_PagePanels) sheet->setEnabled(true);
  update();
}

// The search behind the three Button_FindBy methods. The functor looks through one sheet, returns
// the button and reports its page; the first hit ends the walk. Callers pass null for a panel or
// page they do not need.
template <class Find>
CallButton* CCorvaneDlg::walkPanels(Find find, OperatorSheet** panel, OperatorPage** page) const {
  for (const auto& [id, sheet] : m_PagePanels) {
    OperatorPage* foundPage = nullptr;
    if (CallButton* button = find(*sheet, foundPage)) {
      if (panel != nullptr) *panel = sheet;
      if (page != nullptr) *page = foundPage;
      return button;
    }
  }
  // Cleared on a miss, so that values left from an earlier search are not taken for a result.
  if (panel != nullptr) *panel = nullptr;
  if (page != nullptr) *page = nullptr;
  return nullptr;
}

CallButton* CCorvaneDlg::Button_FindById(std::uint32_t id, OperatorSheet** panel, OperatorPage** page) const {
  return walkPanels([id](OperatorSheet& sheet, OperatorPage*& found) { return sheet.Button_GetById(id, found); },
                    panel, page);
}

CallButton* CCorvaneDlg::Button_FindByCaption(const std::string& caption, OperatorSheet** panel,
                                              OperatorPage** page) const {
  return walkPanels(
      [&](OperatorSheet& sheet, OperatorPage*& found) { return sheet.Button_FindByCaption(caption, found); }, panel,
      page);
}

CallButton* CCorvaneDlg::Button_FindByAddress(const std::string& address, OperatorSheet** panel,
                                              OperatorPage** page) const {
  return walkPanels(
      [&](OperatorSheet& sheet, OperatorPage*& found) { return sheet.Button_FindByAddress(address, found); }, panel,
      page);
}

// Collects the matches of every panel, where the finders above stop at the first. The pointers
// hold only until a button is deleted or the panels are rebuilt.
std::vector<CallButton*> CCorvaneDlg::Button_GetListByFunction(std::uint32_t function) const {
  std::vector<CallButton*> buttons;
  for (const auto& [id, sheet] : m_PagePanels) {
    const auto found = sheet->Button_GetListByFunction(function);
    buttons.insert(buttons.end(), found.begin(), found.end());
  }
  return buttons;
}


// Rebuilds two flat copies: one of all buttons, one of the marks of those with an address. They do
// not follow the buttons by themselves, so code that adds, deletes or changes a button calls this
// afterwards.
void CCorvaneDlg::RefreshButtonIndex() {
  std::vector<IndexedButton> buttons;
  std::vector<StationButtonMark> marks;
  int group = 0;
  const auto add = [&](CallButton& button) {
    IndexedButton entry;
    entry.id = button.buttonId;
    entry.caption = button.GetCaption();
    if (!button.IsFunctionButton()) {
      entry.fullAddress = button.GetFullAddress();
      entry.addressKey = m_services.convertNumber2Ip(entry.fullAddress);
      // The key falls back to the full address when the number has no conversion, so a button with
      // an address does not end up with an empty key.
      if (entry.addressKey.empty()) entry.addressKey = entry.fullAddress;
    }
    entry.group = group;
    button.GetButtonProperty(entry.record);
    // Function buttons have no address at this point and get no mark. The fields are copied here
    // because the entry is moved away just below.
    if (!entry.fullAddress.empty())
      marks.push_back({entry.id, entry.fullAddress, entry.addressKey, button.GetState(), button.IsSelected()});
    buttons.push_back(std::move(entry));
  };
  for (const auto& [id, sheet] : m_PagePanels) {
    // A panel uses one group for its command buttons and one per page, even when the command
    // buttons are off. A first panel with two pages takes 1 for the command buttons and 2 and 3
    // for the pages; the next panel starts at 4.
    ++group;
    // These two belong to the sheet and not to a page, so the page loop below would miss them.
    for (CallButton* button : {sheet->generalAnswerButton(), sheet->releaseButton()})
      if (button != nullptr && sheet->GetCommandButtons()) add(*button);
    for (int i = 0; i < sheet->pageCount(); ++i) {
      ++group;
      for (CallButton* button : static_cast<OperatorPage*>(sheet->pageAt(i))->GetAllButtons()) add(*button);
    }
  }
  m_index.Replace(std::move(buttons));
  m_stationQueries.Replace(std::move(marks));
}

// What the event hub asks of the panels.

void CCorvaneDlg::Button_MoveBegin(std::uint32_t id) {
  OperatorPage* page = nullptr;
  if (Button_FindById(id, nullptr, &page) != nullptr && page != nullptr)
    CTRACE(5, "Button {:#x} begins to move on page {}", id, page->GetPageId());
}

// One step of a move: the page learns which button is moving before it places it. Nothing is
// stored until Button_MoveEnd.
void CCorvaneDlg::Button_Move(std::uint32_t id) {
  OperatorPage* page = nullptr;
  CallButton* button = Button_FindById(id, nullptr, &page);
  if (button == nullptr || page == nullptr) return;
  page->SetMovingButton(id);
  page->PlaceButton(*button);
  button->update();
}

void CCorvaneDlg::Button_MoveEnd(std::uint32_t id) {
  OperatorSheet* panel = nullptr;
  OperatorPage* page = nullptr;
  CallButton* button = Button_FindById(id, &panel, &page);
  if (button == nullptr || page == nullptr) return;
  page->ClearMovingButton();
  panel->store().writeButtonSection(page->GetPageName().toStdString(), button->StoredRecord());
  // The place the operator chose is on disk at once, as every change made through the panels' dialogs.
  panel->saveToDisk();
  button->update();
}

// True means that the button exists, even when there is no property dialog to fill. The event hub
// relies on this before it begins editing.
bool CCorvaneDlg::Button_LoadProperties(std::uint32_t id) {
  CallButton* button = Button_FindById(id, nullptr, nullptr);
  if (button == nullptr) return false;
  if (m_pButtonPropertyDlg != nullptr) m_pButtonPropertyDlg->LoadFromButton(*button);
  return true;
}

void CCorvaneDlg::Button_ShowProperties() {
  if (m_pButtonPropertyDlg != nullptr) m_pButtonPropertyDlg->ShowProperties();
}

void CCorvaneDlg::Button_Delete(std::uint32_t id) {
  // The button is looked up only after the answer: the panels may change while the question is
  // open, and a pointer found before it could then dangle.
  if (!m_prompts->askYesNo(this, QStringLiteral("Вы действительно хотите удалить эту кнопку?"))) return;
  OperatorSheet* panel = nullptr;
  OperatorPage* page = nullptr;
  if (Button_FindById(id, &panel, &page) == nullptr) return;
  panel->DeleteButton(id, page != nullptr ? page->GetPageId() : 0);
  RefreshButtonIndex();
}

void CCorvaneDlg::Button_ChangeProperties(const foundation::BUTTON_PROPERTY_MSG& record) {
  OperatorSheet* panel = nullptr;
  OperatorPage* page = nullptr;
  if (Button_FindById(record.buttonId, &panel, &page) == nullptr) return;
  panel->ChangeButton(record, page != nullptr ? page->GetPageId() : 0);
  RefreshButtonIndex();
}

// On a miss the page is left as it was, unlike in walkPanels, so callers have to go by the
// returned sheet.
OperatorSheet* CCorvaneDlg::panelOfPage(std::uint32_t pageId, OperatorPage** page) const {
  for (const auto& [id, sheet] : m_PagePanels)
    if (OperatorPage* found = sheet->GetPageById(pageId)) {
      if (page != nullptr) *page = found;
      return sheet;
    }
  return nullptr;
}

void CCorvaneDlg::Page_AddButton(const foundation::ADD_BUTTON_REQUEST& request) {
  OperatorPage* page = nullptr;
  // Tested before the dialog opens, so the operator is not asked about a button for a page that
  // does not exist.
  if (panelOfPage(request.pageId, &page) == nullptr || m_pButtonPropertyDlg == nullptr) return;
  // A kind other than 1 or 2 is treated as 0: a request with 5 opens the dialog as one with 0
  // does.
  const int kind = request.kind == 1 || request.kind == 2 ? static_cast<int>(request.kind) : 0;
  if (m_pButtonPropertyDlg->RunAdd(kind, request.column, request.row) != 1) return;
  // The dialog runs its own event loop, in which the panels may have been built anew.
  OperatorSheet* panel = panelOfPage(request.pageId, &page);
  if (panel == nullptr) return;
  foundation::BUTTON_PROPERTY_MSG record = m_pButtonPropertyDlg->GetButtonProperty();
  // Caption and address are both looked up before any message, because a clash of both has a text
  // of its own. Room on the page is tried only when neither is taken.
  const bool captionTaken = Button_FindByCaption(std::string(foundation::fieldText(record.caption)), nullptr, nullptr);
  const bool addressTaken =
      Button_FindByAddress(std::string(foundation::fieldText(record.address)), nullptr, nullptr) != nullptr;
  if (captionTaken && addressTaken)
    m_prompts->showMessage(this, QStringLiteral("Кнопка с такой надписью и адресом вызываемого абонента уже существует."));
  else if (captionTaken)
    m_prompts->showMessage(this, QStringLiteral("Кнопка с такой надписью уже существует. "));
  else if (addressTaken)
    m_prompts->showMessage(this, QStringLiteral("Кнопка с таким адресом вызываемого абонента уже существует."));
  else if (!page->FitNewButton(record))
    m_prompts->showMessage(this, QStringLiteral("На странице нет свободного места для новой кнопки."));
  else if (panel->AddAndSaveButton(record, page)) {
    RefreshButtonIndex();
    // The new button starts unavailable: the notify thread re-announces its terminal, when that is heard,
    // so the button shows the terminal's state now rather than at the terminal's next change.
    m_workers.Notify().UpdateHostState(std::string(foundation::fieldText(record.address)));
  }
}

void CCorvaneDlg::Page_Delete(std::uint32_t pageId) {
  // Each deletion asks first, in an event loop of its own: the panels are looked up again after each.
  std::vector<std::uint32_t> panelIds;
  // The ids are copied because a deletion may change the map, which must not happen under a
  // running iteration.
  for (const auto& [id, sheet] : m_PagePanels) panelIds.push_back(id);
  for (const std::uint32_t id : panelIds) {
    const auto it = m_PagePanels.find(id);
    if (it != m_PagePanels.end() && it->second->GetPageById(pageId) != nullptr) it->second->DeletePage(pageId);
  }
  RefreshButtonIndex();
}

void CCorvaneDlg::Page_Add(std::uint32_t panelId) {
  const auto it = m_PagePanels.find(panelId);
  if (it == m_PagePanels.end()) return;
  OperatorPage* page = it->second->RunAddPageDialog();
  // Panel ids are never reused: the panel is still the same when its id is still registered.
  const auto again = m_PagePanels.find(panelId);
  // No layout is needed when the dialog gave no page, and none is possible when the panel went
  // away while it was open.
  if (page != nullptr && again != m_PagePanels.end()) again->second->RecalcLayout(page);
}

// An id that no panel knows is ignored. The search also yields the page id, which the sheet needs
// along with the button's id.
void CCorvaneDlg::Button_SetBlinkMode(std::uint32_t id, std::uint32_t mode) {
  for (const auto& [sheetId, sheet] : m_PagePanels) {
    std::uint32_t pageId = 0;
    if (sheet->Button_FindById(id, pageId) != nullptr) {
      sheet->SetButtonMode(id, pageId, mode);
      return;
    }
  }
}

// The tab is addressed by its position, which is asked of the sheet at each call instead of being
// kept, so it stays right when pages are added or deleted.
void CCorvaneDlg::Page_SetTabBlink(std::uint32_t pageId, int mode) {
  OperatorPage* page = nullptr;
  if (OperatorSheet* sheet = panelOfPage(pageId, &page)) sheet->SetTabBlink(mode, sheet->indexOf(page));
}

void CCorvaneDlg::Page_SetTabState(std::uint32_t pageId, int state) {
  OperatorPage* page = nullptr;
  if (OperatorSheet* sheet = panelOfPage(pageId, &page)) sheet->SetTabState(state, sheet->indexOf(page));
}

}  // namespace ui
