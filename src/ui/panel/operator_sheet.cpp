// ui/panel/operator_sheet.cpp - Pages, command buttons, stored edits and lookups of one operator panel.
#include "ui/panel/operator_sheet.h"

#include "foundation/channel_address.h"
#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "foundation/radio_channel_groups.h"
#include "foundation/record_text.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"
#include "ui/panel/blink_clock.h"
#include "ui/panel/blink_mode.h"
#include "ui/panel/call_button.h"
#include "ui/panel/call_state.h"
#include "ui/panel/name_list.h"
#include "ui/panel/nested_loops.h"
#include "ui/panel/operator_page.h"
#include "ui/panel/panel_services.h"
#include "ui/panel/settings_save.h"
#include "ui/panel/tab_bar.h"
#include "ui/panel/ui_prompts.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>

namespace ui {

namespace {

/// The page name a PAGE_RECORD carries is cut to this many characters; the page keeps its whole name.
constexpr qsizetype kPageRecordNameLength = 63;

// Each action carries its command number as data, which the mouse handlers read back after the
// menu closes. The texts are UTF-8 literals and are decoded as such. The owner widget is the
// menu's parent and deletes it.
QMenu* makeMenu(QWidget* owner, const QString& title, std::initializer_list<std::pair<int, const char*>> commands) {
  auto* menu = new QMenu(title, owner);
  for (const auto& [id, text] : commands) {
    QAction* action = menu->addAction(QString::fromUtf8(text));
    action->setData(id);
    action->setObjectName(QString::number(id));
  }
  return menu;
}

}  // namespace

// The two menus are built once and shared: each page gets both from AddPage, and the command
// buttons get the button menu.
OperatorSheet::OperatorSheet(QString title, PanelContext& context, QWidget* parent)
    : BaseSheet(title, context.store, context.blink, parent),
      m_context(context),
      m_store(context.store, title.toStdString()),
      m_pageMenu(makeMenu(this, QStringLiteral("Меню страницы"),
                          {{kAddButton, "Добавить кнопку"},
                           {kAddRadioButton, "Добавить радио кнопку"},
                           {kAddGgsButton, "Добавить ГГС кнопку"},
                           {kAddPage, "Добавить страницу"},
                           {kDeletePage, "Удалить страницу"},
                           {kPageProperties, "Свойства страницы"},
                           {kPanelProperties, "Свойства панели"},
                           {kReload, "Обновить"}})),
      m_buttonMenu(makeMenu(this, QStringLiteral("Меню кнопки"),
                            {{kButtonProperties, "Свойства"},
                             {kButtonTalkDevice, "Разгов. приб."},
                             {kButtonVolume, "Громкость"},
                             {kButtonMove, "Переместить"},
                             {kButtonSize, "Размер"},
                             {kButtonFont, "Шрифт"},
                             {kButtonColour, "Цвет фона"},
                             {kButtonPriority, "Приоритет"},
                             {kButtonDelete, "Удалить"}})) {
  // This blink list serves the sheet's own command buttons; each page runs another for its
  // buttons. The callback captures the sheet, so the destructor has to unsubscribe it.
  m_blinkSubscription = m_context.blink.subscribe([this](std::uint32_t, std::uint32_t due) { m_blinkList.advance(due); });
}

OperatorSheet::~OperatorSheet() { m_context.blink.unsubscribe(m_blinkSubscription); }

// Creates the stored pages without buttons; LoadButtons fills them afterwards. A repeated name is
// refused by AddPage and not counted, and the result is false when no page was created.
bool OperatorSheet::LoadPages() {
  bool listEmpty = false;
  const auto pages = m_store.loadPages(listEmpty);
  // An empty page list also switches the command buttons off, so LoadButtons will not create them.
  if (listEmpty) m_commandButtons = 0;
  int created = 0;
  for (const PageSpec& page : pages)
    if (AddPage(page.rows, page.columns, QString::fromStdString(page.name))) ++created;
  return created > 0;
}

// Goes through the pages by rising id and leaves the last one showing.
void OperatorSheet::LoadButtons(std::vector<std::string>& talkDevices) {
  for (const auto& [id, page] : m_pagesById) {
    // The page is brought up before its buttons are added, because a button is cut to the size the
    // page has at that moment.
    tabBar().setCurrentIndex(indexOf(page));
    showPage(indexOf(page));
    int count = 0;
    const std::string pageName = page->GetPageName().toStdString();
    for (const auto& record : m_store.loadButtons(pageName, talkDevices))
      if (AddButton(record, page)) ++count;
    CTRACE(3, "Created page\t{}\tButton count on page: {}", pageName, count);
  }
  if (m_commandButtons) CreateCommandButtons();
}

// The name is the key of a page, so a duplicate is refused before anything is built or an id is
// used up. The caller may pass null for the id.
OperatorPage* OperatorSheet::AddPage(int rows, int columns, const QString& name, std::uint32_t* pageId) {
  if (m_pagesByName.contains(name)) return nullptr;
  auto* page = new OperatorPage(rows, columns, name, m_context, m_pageMenu, m_buttonMenu);
  // The sheet must be known before the first button is added: the page takes from it the tab bar
  // for its buttons and the name of the section they are saved in.
  page->setSheet(this);
  page->setSheetCommands([this](int command) { RunPageMenuCommand(command); });
  notePageNameLength(static_cast<int>(name.size()));
  const std::uint32_t id = foundation::NextPageId();
  page->SetPageId(id);
  if (pageId) *pageId = id;
  m_pagesByName[name] = page;
  m_pagesById[id] = page;
  addPage(page);
  return page;
}

OperatorPage* OperatorSheet::GetPageById(std::uint32_t id) const {
  const auto it = m_pagesById.find(id);
  return it == m_pagesById.end() ? nullptr : it->second;
}

OperatorPage* OperatorSheet::GetPageByName(const QString& name) const {
  const auto it = m_pagesByName.find(name);
  return it == m_pagesByName.end() ? nullptr : it->second;
}

bool OperatorSheet::GetPageInfo(int index, PageInfo& info) const {
  // The cast holds because AddPage puts OperatorPage objects on the sheet. An index without a page
  // gives null and false.
  const auto* page = static_cast<const OperatorPage*>(pageAt(index));
  if (!page) return false;
  info = {page->GetPageId(), page->GetPageName(), page->GetButtonCount(), page->rows(), page->columns()};
  return true;
}

// Takes the page off the sheet but leaves the store alone; DeletePage handles the stored part.
bool OperatorSheet::RemovePage(std::uint32_t id) {
  OperatorPage* page = GetPageById(id);
  if (!page) return false;
  m_pagesById.erase(id);
  // Both map entries go while the page's name can still be read, before the base class removes the
  // page.
  m_pagesByName.erase(page->GetPageName());
  removePage(page);
  return true;
}

OperatorPage* OperatorSheet::activePage() const { return static_cast<OperatorPage*>(currentPage()); }

// Asks for a page, creates it, stores it and then reports it to the dispatch thread. A cancelled
// dialog reports nothing, while a bad or duplicate name reports a failure.
OperatorPage* OperatorSheet::RunAddPageDialog() {
  if (!m_context.dialogs) return nullptr;
  const auto spec = m_context.dialogs->runAddPage(this);
  if (!spec) return nullptr;
  foundation::PAGE_RECORD record{};
  record.panelId = m_sheetId;
  record.pageId = foundation::NextPageId();
  record.rows = spec->rows;
  record.columns = spec->columns;
  // The cut counts UTF-16 units, before the conversion: 63 Cyrillic letters become 126 bytes of
  // UTF-8.
  const QByteArray name = QString::fromStdString(spec->name).left(kPageRecordNameLength).toUtf8();
  foundation::copyText(record.name, std::string_view(name.constData(), static_cast<std::size_t>(name.size())));
  const auto post = [&](std::uint32_t code) {
    if (m_context.dispatchQueue) m_context.dispatchQueue->Post(code, sizeof record, &record);
  };
  if (!IsStorableName(spec->name)) {
    // A comma or a full stop would split the stored page list or the page's section name.
    m_context.prompts.showMessage(this, QStringLiteral("Название страницы не может содержать запятую или точку."));
    post(foundation::PAGE_ADD_FAILED);
    return nullptr;
  }
  OperatorPage* page = AddPage(spec->rows, spec->columns, QString::fromStdString(spec->name));
  if (!page) {
    post(foundation::PAGE_ADD_FAILED);
    return nullptr;
  }
  // The first page on an empty panel has to be selected explicitly.
  if (pageCount() == 1) tabBar().SelectTab(0);
  // The page is stored and saved before the dispatch thread hears of it.
  m_store.storePage(*spec);
  saveToDisk();
  post(foundation::PAGE_ADDED);
  return page;
}

// The question comes before the lookup, because it runs its own event loop and the page could be
// gone by the time it is answered; a pointer fetched earlier might then be stale.
bool OperatorSheet::DeletePage(std::uint32_t id) {
  if (!m_context.prompts.askYesNo(this, QStringLiteral("Вы действительно хотите удалить эту страницу?"))) return false;
  OperatorPage* page = GetPageById(id);
  if (!page) {
    CTRACE(2, "Panel {}: page {} to delete is not on the panel", GetSheetName().toStdString(), id);
    return false;
  }
  // GetAllButtons returns a separate list, so deleting buttons does not disturb the loop. The
  // private deleteButton does not save, which leaves one save at the end instead of one per
  // button.
  for (CallButton* button : page->GetAllButtons()) deleteButton(button->buttonId, id);
  // The name is copied because the page must not be used after RemovePage, while the store still
  // needs it.
  const std::string name = page->GetPageName().toStdString();
  RemovePage(id);
  m_store.removePageName(name);
  saveToDisk();
  if (m_context.dispatchQueue) m_context.dispatchQueue->Post(foundation::PAGE_DELETED, sizeof id, &id);
  return true;
}

// Changes the store and not the page on screen; the refresh request posted at the end tells the
// dispatch thread about it. Positions count from 0.
void OperatorSheet::RenamePage(OperatorPage& page, const QString& newName, int newIndex) {
  const int index = indexOf(&page);
  if (newIndex != index) m_store.movePage(index, newIndex);
  // An unchanged name skips the store, so a mere move cannot raise the message.
  if (newName != page.GetPageName() &&
      !m_store.renamePage(page.GetPageName().toStdString(), newName.toStdString()))
    m_context.prompts.showMessage(
        this, QStringLiteral("Страница не переименована: название занято другой страницей или содержит запятую или точку."));
  // Saved even when the new name was refused, since the move above may have been made.
  saveToDisk();
  if (m_context.dispatchQueue) m_context.dispatchQueue->Post(foundation::PAGE_MENU_REFRESH);
}

// Fits the sheet to the panel rectangle, sizes the tab area and brings the given page to the
// front. A null page leaves the layout as it was.
void OperatorSheet::RecalcLayout(OperatorPage* page) {
  if (!page) return;
  const PanelRect& r = panelRect();
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  if (m_commandButtons) {
    setGeometry(r.left, r.top, width, height);
    // The lower 62 pixels are kept free for the command buttons: a panel 300 high leaves 238 for
    // the pages.
    setTabArea(QRect(0, 0, width, height - (60 + 2)));
    // Both buttons must exist, as placeCommandButtons uses them without a check; before
    // LoadButtons has run they do not.
    if (m_generalAnswer && m_release) placeCommandButtons();
  } else {
    // Without command buttons the pages reach down to the panel's bottom edge and 6 pixels beyond it.
    setGeometry(r.left, r.top, width, height + 6);
    setTabArea(QRect(0, 0, width, height + 6));
  }
  const int index = indexOf(page);
  tabBar().setCurrentIndex(index);
  showPage(index);
}

bool OperatorSheet::AddButton(const foundation::BUTTON_PROPERTY_MSG& record, OperatorPage* page) {
  return placeButton(record, page) != nullptr;
}

// Shared by loading and by adding at run time, so a button starts in the same state either way.
// Gives null without a page, or when the page has no rows or columns.
CallButton* OperatorSheet::placeButton(const foundation::BUTTON_PROPERTY_MSG& record, OperatorPage* page) {
  if (!page) return nullptr;
  CallButton* button = page->AddButton(record);
  if (!button) return nullptr;
  const std::string full = button->GetFullAddress();
  std::string translated = m_context.services.convertNumber2Ip(full);
  // Falls back to the untranslated address, as the page does when it files the button.
  if (translated.empty()) translated = full;
  CTRACE(3, "Add button\tPage: {}\tCaption: {}\tAddress: {}\tTranslate address: {}", page->GetPageName().toStdString(),
         button->GetCaption(), full, translated);
  applyButtonControlRule(*button, translated);
  return button;
}

// Marks a button unavailable at the start if its address is of a watched kind. Function buttons
// are exempt, and nothing is marked while the global switch is off.
void OperatorSheet::applyButtonControlRule(CallButton& button, const std::string& translated) {
  if (!foundation::g_ButtonControlEnable.load() || button.GetFunction() != 0) return;
  using Groups = foundation::RadioChannelGroups;
  // A local network address counts only when the button has no gateway; the other kinds count with
  // or without one.
  const bool monitored = foundation::IsDialString(translated) ||
                         (button.GetGateway().empty() && m_context.services.isLocalNetworkAddress(translated)) ||
                         Groups::IsLocalRadioControlAddress(translated) || Groups::IsRemoteRadioControlAddress(translated) ||
                         foundation::IsLocalGgsControl(translated) || foundation::IsGgsControl(translated);
  // Group numbers are left alone even when their address is of a watched kind.
  if (monitored && !m_context.services.isGroupTypeNumber(button.GetFullAddress())) button.SetState(kStateUnavailable);
}

void OperatorSheet::saveToDisk() {
  SaveSettingsNow(m_context.store, "Panel " + GetSheetName().toStdString());
}

bool OperatorSheet::AddAndSaveButton(const foundation::BUTTON_PROPERTY_MSG& record, OperatorPage* page) {
  // The new button starts as it would after a restart: a function key usable at once, a button whose
  // terminal or line is watched unavailable until its state is heard.
  CallButton* button = placeButton(record, page);
  if (!button) return false;
  // The page has already written its creation keys; the result tells whether this further write
  // succeeded. On false the button is on the page all the same.
  const bool saved = m_store.saveButton(page->GetPageName().toStdString(), button->StoredRecord());
  saveToDisk();
  return saved;
}

// The form for a single deletion: it saves at once, even when no button was found. DeletePage uses
// the private form and saves once.
bool OperatorSheet::DeleteButton(std::uint32_t buttonId, std::uint32_t pageId) {
  const bool deleted = deleteButton(buttonId, pageId);
  saveToDisk();
  return deleted;
}

bool OperatorSheet::deleteButton(std::uint32_t buttonId, std::uint32_t pageId) {
  OperatorPage* page = GetPageById(pageId);
  CallButton* button = page ? page->FindButtonById(buttonId) : nullptr;
  if (!button) return false;
  // The stored section is found by page name and caption, so it goes first, while the button still
  // exists to give its caption.
  m_store.removeButton(page->GetPageName().toStdString(), button->GetCaption());
  return RemoveButton(buttonId);
}

bool OperatorSheet::RemoveButton(std::uint32_t buttonId) {
  std::uint32_t pageId = 0;
  // The command buttons are found with page id 0, so they cannot be removed this way.
  if (!Button_FindById(buttonId, pageId) || pageId == 0) return false;
  return GetPageById(pageId)->DeleteButton(buttonId);
}

// The store comes first: if it refuses the record, the button on screen keeps its old properties
// and the two still agree.
bool OperatorSheet::ChangeButton(const foundation::BUTTON_PROPERTY_MSG& record, std::uint32_t pageId) {
  OperatorPage* page = GetPageById(pageId);
  CallButton* button = page ? page->FindButtonById(record.buttonId) : nullptr;
  if (!button) return false;
  // Both captions are passed, the old one from the live button and the new one from the record,
  // because a stored button is known by its caption.
  if (!m_store.storeButtonRecord(record, page->GetPageName().toStdString(), button->GetCaption(),
                                 foundation::fieldText(record.caption)))
    return false;
  saveToDisk();
  page->ApplyButtonProperty(*button, record);
  return SetButtonMode(record.buttonId, pageId, record.mode);
}

// A page id of 0 means the sheet's own command buttons; any other id hands the request to that
// page.
bool OperatorSheet::SetButtonMode(std::uint32_t buttonId, std::uint32_t pageId, std::uint32_t mode) {
  if (pageId != 0) {
    OperatorPage* page = GetPageById(pageId);
    return page && page->SetButtonMode(buttonId, mode);
  }
  for (CallButton* button : {m_generalAnswer, m_release})
    if (button && button->buttonId == buttonId) m_blinkList.setMode(*button, mode);
  return false;
}

// Makes each button only if it is missing, so a repeated call just puts the existing ones in place
// again.
bool OperatorSheet::CreateCommandButtons() {
  const auto make = [this](const char* caption, std::uint32_t function) {
    auto* button = new CallButton(m_context, m_buttonMenu, nullptr, this);
    // They get the same id bit as page buttons with a function, and the sheet as parent, so they
    // stay visible when the page changes.
    button->buttonId = foundation::NextButtonId() | foundation::kSpecialButtonIdBit;
    button->SetCaption(caption);
    button->SetFunction(function);
    button->SetType(1);
    button->SetBlinkMode(kBlinkSteady);
    button->resize(kCommandButtonWidth, kCommandButtonHeight);
    button->SetState(kStateReady);
    button->show();
    return button;
  };
  // The numbers 3 and 4 are the functions Button_GetListByFunction tests for when it adds these
  // two buttons.
  if (!m_generalAnswer) m_generalAnswer = make("ОБЩИЙ ОТВЕТ", 3);
  if (!m_release) m_release = make("ОТБОЙ", 4);
  placeCommandButtons();
  return m_generalAnswer && m_release;
}

// Puts one button at each end of the bottom edge, 8 pixels from the side and 6 from the bottom.
// The right one's x comes to width - kCommandButtonWidth - 8. Both buttons must exist.
void OperatorSheet::placeCommandButtons() {
  const int y = height() - kCommandButtonHeight - 6;
  m_generalAnswer->move(8, y);
  m_release->move(8 + width() - kCommandButtonWidth - 16, y);
  m_generalAnswer->SetPageRect(m_generalAnswer->geometry());
  m_release->SetPageRect(m_release->geometry());
}

// Page id 0 comes back both for a command button and for no match, so the returned pointer tells
// them apart. Command buttons are considered only while they are enabled; pages are searched in
// tab order.
CallButton* OperatorSheet::Button_FindById(std::uint32_t id, std::uint32_t& pageId) const {
  pageId = 0;
  if (m_commandButtons)
    for (CallButton* button : {m_generalAnswer, m_release})
      if (button && button->buttonId == id) return button;
  for (int i = 0; i < pageCount(); ++i) {
    const auto* page = static_cast<const OperatorPage*>(pageAt(i));
    if (CallButton* button = page->FindButtonById(id)) {
      pageId = page->GetPageId();
      return button;
    }
  }
  return nullptr;
}

// Looks at the command buttons whether or not they are enabled, and goes through the pages by id
// instead of tab order. The page is null for a command button.
CallButton* OperatorSheet::Button_GetById(std::uint32_t id, OperatorPage*& page) const {
  page = nullptr;
  for (CallButton* button : {m_generalAnswer, m_release})
    if (button && button->buttonId == id) return button;
  for (const auto& [pageId, candidate] : m_pagesById)
    if (CallButton* button = candidate->FindButtonById(id)) {
      page = candidate;
      return button;
    }
  return nullptr;
}

// A command button wins over a page button with the same caption, and between pages the lower id
// wins.
CallButton* OperatorSheet::Button_FindByCaption(const std::string& caption, OperatorPage*& page) const {
  page = nullptr;
  for (CallButton* button : {m_generalAnswer, m_release})
    if (button && button->GetCaption() == caption) return button;
  for (const auto& [pageId, candidate] : m_pagesById)
    if (CallButton* button = candidate->FindButtonByCaption(caption)) {
      page = candidate;
      return button;
    }
  return nullptr;
}

// Command buttons are not searched, as they are never given an address here.
CallButton* OperatorSheet::Button_FindByAddress(const std::string& address, OperatorPage*& page) const {
  page = nullptr;
  for (const auto& [pageId, candidate] : m_pagesById)
    if (CallButton* button = candidate->FindButtonByAddress(address)) {
      page = candidate;
      return button;
    }
  return nullptr;
}

// Joins the results of one page lookup, ordered by page id; the list getters below differ only in
// the lookup they pass.
template <class Lookup>
std::vector<CallButton*> OperatorSheet::collect(Lookup lookup) const {
  std::vector<CallButton*> buttons;
  for (const auto& [pageId, page] : m_pagesById) {
    const auto found = lookup(*page);
    buttons.insert(buttons.end(), found.begin(), found.end());
  }
  return buttons;
}

std::vector<CallButton*> OperatorSheet::Button_GetListByFunction(std::uint32_t function) const {
  auto buttons = collect([function](const OperatorPage& page) { return page.GetButtonsByFunction(function); });
  // The command buttons stand on no page, so collect() cannot see them and they are added after
  // the page buttons.
  if (function == 3 && m_generalAnswer) buttons.push_back(m_generalAnswer);
  if (function == 4 && m_release) buttons.push_back(m_release);
  return buttons;
}

std::vector<CallButton*> OperatorSheet::Button_GetListByDevice(const std::string& device) const {
  return collect([&device](const OperatorPage& page) { return page.GetButtonsByDevice(device); });
}

std::vector<CallButton*> OperatorSheet::Button_GetListByAdditionalDevice(const std::string& device) const {
  return collect([&device](const OperatorPage& page) { return page.GetButtonsByAdditionalDevice(device); });
}

std::vector<CallButton*> OperatorSheet::Button_GetListByExternalLine(const std::string& line) const {
  return collect([&line](const OperatorPage& page) { return page.GetButtonsByExternalLine(line); });
}

// Adding, deleting and reloading are posted as requests to the dispatch thread and do nothing
// without a queue; the two properties commands open their dialogs directly.
void OperatorSheet::RunPageMenuCommand(int command) {
  foundation::Queue* queue = m_context.dispatchQueue;
  switch (command) {
    case kAddPage:
      if (queue) queue->Post(foundation::PAGE_MENU_ADD, sizeof m_sheetId, &m_sheetId);
      return;
    case kDeletePage:
      if (const OperatorPage* page = activePage(); page && queue) {
        // The receiver gets two numbers, the panel id first and the id of the page showing now
        // second.
        const std::uint32_t ids[2] = {m_sheetId, page->GetPageId()};
        queue->Post(foundation::PAGE_MENU_DELETE, sizeof ids, ids);
      }
      return;
    case kPageProperties: OnPageProperties(); return;
    case kPanelProperties: OnPanelProperties(); return;
    case kReload:
      if (queue) queue->Post(foundation::PAGE_MENU_REFRESH);
      return;
    default: return;  // the add-button commands act only on a page
  }
}

void OperatorSheet::OnPageProperties() {
  OperatorPage* page = activePage();
  if (!page || !m_context.dialogs) return;
  // The dialog counts positions from 1: page index 0 is shown as 1, and the answer is lowered by 1
  // again before RenamePage.
  const auto result = m_context.dialogs->runPageProperties(parentWidget(), {page->GetPageName(), indexOf(page) + 1, pageCount()});
  if (result) RenamePage(*page, result->name, result->position - 1);
}

// Starts the dialog from the stored settings, then applies, stores and saves the answer. A
// cancelled dialog changes nothing.
void OperatorSheet::OnPanelProperties() {
  if (!m_context.dialogs) return;
  const PanelSettings stored = m_store.readSettings();
  // The time is kept in thousandths and edited in whole seconds: a stored 15000 shows as 15 and is
  // written back as 15000.
  const PanelProperties current{stored.rect, stored.commandButtons, stored.defaultPageEnable, stored.defaultPageIndex,
                                stored.defaultPageTime / 1000};
  const auto result = m_context.dialogs->runPanelProperties(parentWidget(), current);
  if (!result) return;
  // The rectangle and the command-button flag must be set before RecalcLayout, which reads both.
  setPanelRect(result->rect);
  m_commandButtons = result->commandButtons;
  m_store.writeGeometry(result->rect, result->commandButtons);
  SetDefaultPage(result->defaultPageEnable, result->defaultPageIndex, result->defaultPageSeconds * 1000);
  saveToDisk();
  // Leaves the first page showing; on a panel without pages RecalcLayout gets null and returns.
  RecalcLayout(static_cast<OperatorPage*>(pageAt(0)));
}

// Handles right clicks that reach the sheet and not a page. The menu is the same, but its
// add-button commands do nothing here, since there is no page point to add at.
void OperatorSheet::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::RightButton) return;
  if (const QAction* chosen = RunMenu(*m_pageMenu, event->globalPosition().toPoint(), m_context.nestedLoops))
    RunPageMenuCommand(chosen->data().toInt());
}

}  // namespace ui
