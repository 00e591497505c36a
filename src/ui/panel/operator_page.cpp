// ui/panel/operator_page.cpp - Buttons on a page: creation, placement, indexes, blinking and the page menu.
#include "ui/panel/operator_page.h"

#include "foundation/channel_address.h"
#include "foundation/globals.h"
#include "foundation/host_address.h"
#include "foundation/message_codes.h"
#include "foundation/record_text.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"
#include "ui/panel/base_sheet.h"
#include "ui/panel/blink_clock.h"
#include "ui/panel/blink_mode.h"
#include "ui/panel/button_place.h"
#include "ui/panel/call_button.h"
#include "ui/panel/nested_loops.h"
#include "ui/panel/panel_services.h"
#include "ui/panel/panel_store.h"
#include "ui/panel/tab_bar.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>

namespace ui {

namespace {

// Takes fields of exactly 128 characters; a record field of another size will not compile here.
std::string text(const char (&field)[128]) { return std::string(foundation::fieldText(field)); }

// Matches on the button pointer rather than the key, so the entry goes whatever address it was
// filed under.
template <class Map>
void eraseButton(Map& map, const CallButton* button) {
  std::erase_if(map, [button](const auto& entry) { return entry.second == button; });
}

// An unknown key gives an empty range and so an empty list.
template <class Map>
std::vector<CallButton*> filedUnder(const Map& map, const std::string& key) {
  std::vector<CallButton*> buttons;
  const auto [first, last] = map.equal_range(key);
  for (auto it = first; it != last; ++it) buttons.push_back(it->second);
  return buttons;
}

}  // namespace

OperatorPage::OperatorPage(int rows, int columns, QString name, PanelContext& context, QMenu* pageMenu,
                           QMenu* buttonMenu)
    : BasePage(std::move(name)),
      m_context(context),
      m_pageMenu(pageMenu),
      m_buttonMenu(buttonMenu),
      m_rows(rows),
      m_columns(columns) {
  // The callback captures this page, so the subscription number is kept for the destructor to
  // withdraw it; a later tick would otherwise run on a destroyed page.
  m_blinkSubscription = m_context.blink.subscribe([this](std::uint32_t, std::uint32_t due) { m_blinkList.advance(due); });
}

OperatorPage::~OperatorPage() { m_context.blink.unsubscribe(m_blinkSubscription); }

// Builds the button in a fixed order: id and properties first, since index() files the button by
// both, and the blink mode after index(), since SetButtonMode finds the button by its id. Loaded
// buttons come through here as well as new ones.
CallButton* OperatorPage::AddButton(const foundation::BUTTON_PROPERTY_MSG& record) {
  if (m_rows == 0 || m_columns == 0) return nullptr;
  auto* button = new CallButton(m_context, m_buttonMenu, m_sheet ? &m_sheet->tabBar() : nullptr, this);
  ++m_buttonCount;
  // A button with a non-zero function carries an extra bit in its id, as the sheet's command
  // buttons do.
  button->buttonId = foundation::NextButtonId() | (record.function != 0 ? foundation::kSpecialButtonIdBit : 0);
  ApplyButtonProperty(*button, record);
  button->SetType(record.type);
  // On a page with no sheet this stores nothing, and the button is still added.
  SaveButton(*button);
  button->SetFontFromProperty(record);
  button->setStateListener([this](std::uint32_t state) { OnButtonState(state); });
  index(*button);
  SetButtonMode(button->buttonId, record.mode);
  button->show();
  return button;
}

void OperatorPage::ApplyButtonProperty(CallButton& button, const foundation::BUTTON_PROPERTY_MSG& record) {
  button.SetCaption(text(record.caption));
  button.SetFunction(record.function);
  button.SetAddress(text(record.address), text(record.gateway));
  button.SetAlias(text(record.alias));
  button.SetType(record.type);
  button.SetSpeaker(text(record.speaker));
  button.SetMicrophone(text(record.microphone));
  button.SetAdditionalSpeaker(text(record.additionalSpeaker));
  button.SetAdditionalMicrophone(text(record.additionalMicrophone));
  // The column and row must be set before place() below, which reads them back from the button.
  button.SetPosition(record.row, record.column);
  button.SetAutoAnswer(record.autoAnswer != 0);
  button.SetSimplex(record.simplex != 0);
  button.SetDuplexWithHandsetPtt(record.duplexHandsetPtt != 0);
  button.SetConnectSpeaker(record.connectSpeaker != 0);
  button.SetConnectMicrophone(record.connectMicrophone != 0);
  button.SetSecondSpeakerEnabled(record.secondSpeakerEnabled != 0);
  button.SetSecondMicrophoneEnabled(record.secondMicrophoneEnabled != 0);
  place(button, record.width, record.height);
  button.SetBkColor(record.bkColor);
  button.update();
}

// Expects the caller to have set the wanted column and row already, while the widget still stands
// at its old place. The wanted cell is first pulled inside the page, then tested against the other
// buttons.
void OperatorPage::PlaceButton(CallButton& button) {
  // A page not laid out yet has no size to keep the button in.
  if (rect().isEmpty()) {
    place(button, button.width(), button.height());
    return;
  }
  const GridCell cell = KeptInside({button.GetColumn(), button.GetRow()}, button.size(), size());
  const QRect wanted = CellRect(cell, button.size());
  // The button itself is left out of the test; otherwise a move of a few pixels would collide with
  // its own old place.
  if (CoversAny(wanted, buttonPlaces(&button))) {
    // The refused column and row are already in the button, so the old cell is worked out from the
    // widget's position, which has not changed.
    const GridCell kept = CellAt(button.pos());
    button.SetPosition(kept.row, kept.column);
    return;
  }
  button.SetPosition(cell.row, cell.column);
  button.setGeometry(wanted);
  button.SetPageRect(wanted);
  button.update();
}

// Cuts the size before the search, so the free cell is sought for the size the button will really
// have: on a page of 200 by 100 a button may be at most 200 by 98. A page without a size accepts
// the record unchanged, and a failed search leaves the record untouched.
bool OperatorPage::FitNewButton(foundation::BUTTON_PROPERTY_MSG& record) const {
  if (rect().isEmpty()) return true;
  // The first row starts 2 pixels down the page.
  const QSize size = QSize(record.width, record.height).boundedTo(QSize(width(), height() - 2));
  // The record is not a button yet, so there is nothing to leave out of the occupied places.
  const auto cell = FreeCellNear({record.column, record.row}, size, this->size(), buttonPlaces(nullptr));
  if (!cell) return false;
  record.column = cell->column;
  record.row = cell->row;
  record.width = size.width();
  record.height = size.height();
  return true;
}

std::vector<QRect> OperatorPage::buttonPlaces(const CallButton* except) const {
  std::vector<QRect> places;
  for (const auto& [id, button] : m_buttonsById)
    if (button != except) places.push_back(button->geometry());
  return places;
}

// Width and height are limited to the page's own, measured from its corner and not from the
// button's cell: on a page 200 wide, a button of 300 becomes 200 wide at whatever column.
void OperatorPage::place(CallButton& button, int width, int height) {
  const QSize size = rect().intersected(QRect(0, 0, width, height)).size();
  button.setGeometry(CellRect({button.GetColumn(), button.GetRow()}, size));
  button.SetPageRect(button.geometry());
  button.update();
}

// The section is named after the sheet, so a page not yet given to a sheet returns false and
// writes nothing.
bool OperatorPage::SaveButton(CallButton& button) {
  if (!m_sheet) return false;
  PanelStore(m_context.store, m_sheet->GetSheetName().toStdString())
      .writeButtonCreationKeys(GetPageName().toStdString(), button.StoredRecord());
  return true;
}

// Files the button under its id and, unless it is a function button, under its addresses and the
// line, gateway and device found in them. It must run after the id and address are set. The
// address maps hold one button per key, the other three hold as many as share it.
void OperatorPage::index(CallButton& button) {
  m_buttonsById[button.buttonId] = &button;
  if (button.IsFunctionButton()) return;
  const std::string full = button.GetFullAddress();
  // When two buttons have the same address, the first one filed keeps the entry and the second is
  // not found by address.
  m_buttonsByFullAddress.try_emplace(full, &button);
  std::string key = m_context.services.convertNumber2Ip(full);
  // Without a translation the address itself is the key, so the button can still be found.
  if (key.empty()) key = full;
  const bool testMode = foundation::g_bTerminalTestMode.load() != 0;
  const auto info = [&](std::string_view kind, const std::string& value) {
    if (testMode) m_context.services.postInfoMessage(fmt::format("BTN:{} ADDR:{} {}:{}\n", button.GetCaption(), key, kind, value));
  };
  std::string number;
  const std::string prefix = foundation::GetExternalLinePrefix(key, number);
  if (!prefix.empty()) {
    m_buttonsByExternalLine.emplace(prefix, &button);
    info("EXTLINE", prefix);
  }
  m_buttonsByAddress.try_emplace(key, &button);
  std::string user;
  std::string host;
  // Only a host part that IsHostAddress rejects is filed as a gateway.
  if (foundation::SplitAddress(key, user, host) && !foundation::IsHostAddress(host)) {
    m_buttonsByGateway.emplace(host, &button);
    info("GATEWAY", host);
  }
  int channel = 0;
  std::string device;
  if (foundation::ParseChannelAddress(key, channel, device)) {
    m_buttonsByDevice.emplace(device, &button);
    info("DEVICE", device);
  }
}

void OperatorPage::unindex(CallButton& button) {
  m_buttonsById.erase(button.buttonId);
  eraseButton(m_buttonsByFullAddress, &button);
  eraseButton(m_buttonsByAddress, &button);
  eraseButton(m_buttonsByExternalLine, &button);
  eraseButton(m_buttonsByGateway, &button);
  eraseButton(m_buttonsByDevice, &button);
  // The blink list holds plain pointers too; a button left in it would be touched on the next tick
  // after its deletion.
  m_blinkList.remove(&button);
}

bool OperatorPage::DeleteButton(std::uint32_t id) {
  CallButton* button = FindButtonById(id);
  if (!button) return false;
  // All lookups must forget the button before it is deleted, and unindex() still needs its id.
  unindex(*button);
  --m_buttonCount;
  delete button;
  return true;
}

bool OperatorPage::SetButtonMode(std::uint32_t id, std::uint32_t mode) {
  CallButton* button = FindButtonById(id);
  if (!button) return false;
  m_blinkList.setMode(*button, mode);
  return true;
}

// An unknown id gives 0, the same as a button whose mode is 0.
std::uint32_t OperatorPage::GetButtonMode(std::uint32_t id) const {
  const CallButton* button = FindButtonById(id);
  return button ? button->GetBlinkMode() : 0;
}

CallButton* OperatorPage::FindButtonById(std::uint32_t id) const {
  const auto it = m_buttonsById.find(id);
  return it == m_buttonsById.end() ? nullptr : it->second;
}

// Walks the buttons by rising id, so of two with the same caption the lower id wins.
CallButton* OperatorPage::FindButtonByCaption(const std::string& caption) const {
  for (const auto& [id, button] : m_buttonsById)
    if (button->GetCaption() == caption) return button;
  return nullptr;
}

// The address as configured takes precedence over the translated one, so a caller may pass either
// form.
CallButton* OperatorPage::FindButtonByAddress(const std::string& address) const {
  if (const auto it = m_buttonsByFullAddress.find(address); it != m_buttonsByFullAddress.end()) return it->second;
  if (const auto it = m_buttonsByAddress.find(address); it != m_buttonsByAddress.end()) return it->second;
  return nullptr;
}

std::vector<CallButton*> OperatorPage::GetButtonsByFunction(std::uint32_t function) const {
  std::vector<CallButton*> buttons;
  for (const auto& [id, button] : m_buttonsById)
    if (button->GetFunction() == function) buttons.push_back(button);
  return buttons;
}

std::vector<CallButton*> OperatorPage::GetButtonsByState(std::uint32_t state) const {
  std::vector<CallButton*> buttons;
  for (const auto& [id, button] : m_buttonsById)
    if (button->GetState() == state) buttons.push_back(button);
  return buttons;
}

std::vector<CallButton*> OperatorPage::GetButtonsByDevice(const std::string& device) const {
  return filedUnder(m_buttonsByDevice, device);
}

std::vector<CallButton*> OperatorPage::GetButtonsByExternalLine(const std::string& prefix) const {
  return filedUnder(m_buttonsByExternalLine, prefix);
}

std::vector<CallButton*> OperatorPage::GetButtonsByGateway(const std::string& host) const {
  return filedUnder(m_buttonsByGateway, host);
}

// Searches for a part of the text, not an exact match, so an empty argument returns each button on
// the page.
std::vector<CallButton*> OperatorPage::GetButtonsByAdditionalDevice(const std::string& text) const {
  std::vector<CallButton*> buttons;
  for (const auto& [id, button] : m_buttonsById)
    if (button->GetAdditionalSpeaker().find(text) != std::string::npos ||
        button->GetAdditionalMicrophone().find(text) != std::string::npos)
      buttons.push_back(button);
  return buttons;
}

std::vector<CallButton*> OperatorPage::GetAllButtons() const {
  std::vector<CallButton*> buttons;
  for (const auto& [id, button] : m_buttonsById) buttons.push_back(button);
  return buttons;
}

void OperatorPage::OnButtonState(std::uint32_t state) {
  // The state is stored before the sheet is told to redraw this page's tab.
  m_nTabState = static_cast<int>(state);
  if (m_sheet) m_sheet->RedrawPageTab(this);
}

// The new mode is combined with the current one by ApplyBlinkMode rather than simply stored.
void OperatorPage::SetTabBlinkMode(std::uint32_t mode) { m_nBlinkMode = ApplyBlinkMode(m_nBlinkMode, mode); }

void OperatorPage::SetMovingButton(std::uint32_t id) {
  m_movingMark = true;
  m_movingButtonId = id;
}

void OperatorPage::ClearMovingButton() {
  m_movingMark = false;
  m_movingButtonId = 0;
}

void OperatorPage::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::RightButton) return;
  // The click is remembered in page coordinates even when there is no menu; the menu itself opens
  // at the screen position.
  m_lastClickPoint = event->position().toPoint();
  if (!m_pageMenu) return;
  if (const QAction* chosen = RunMenu(*m_pageMenu, event->globalPosition().toPoint(), m_context.nestedLoops))
    RunMenuCommand(chosen->data().toInt(), m_lastClickPoint);
}

// The three add-button commands differ in the kind they send; any other command goes to the
// sheet's handler with no point. No button is made here: the dispatch thread gets a request.
void OperatorPage::RunMenuCommand(int command, QPoint point) {
  std::uint32_t kind = 0;
  switch (command) {
    case kAddButton: kind = 0; break;
    case kAddRadioButton: kind = 1; break;
    case kAddGgsButton: kind = 2; break;
    default:
      if (m_sheetCommands) m_sheetCommands(command);
      return;
  }
  m_lastClickPoint = point;
  if (!m_context.dispatchQueue) return;
  // Turns a point back into a cell, the reverse of x = 2 * column and y = 4 * row - 2: the point
  // (20, 18) gives column 10, row 5. Division truncates toward zero, so a click at (0, 0) still
  // gives column 1, row 1.
  const foundation::ADD_BUTTON_REQUEST request{m_pageId, (point.x() - 2) / 2 + 1, (point.y() - 2) / 4 + 1, kind};
  m_context.dispatchQueue->Post(foundation::PAGE_MENU_ADD_BUTTON, sizeof request, &request);
}

}  // namespace ui
