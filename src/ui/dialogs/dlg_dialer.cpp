/*
 * Runs a telephone keypad that has a second face for retuning a radio station. Keys are created
 * from one table and routed by control id; typed characters gather in m_keys, whose rows are then
 * redrawn in the list. In the normal face each typed key is also posted to the link queue and the
 * call keys hand the number to the functions in m_calls. In the retune face keys are only
 * collected, until the FLASH key posts them as a frequency request. m_retuneStation holds the
 * station being retuned, and Show and ToggleVisible clear it before they restore the normal face.
 */
#include "ui/dialogs/dlg_dialer.h"

#include "foundation/message_codes.h"
#include "foundation/station_list.h"
#include "platform/trace.h"
#include "ui/dialogs/owner_drawn_controls.h"
#include "ui/window/command_label.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr int kInternal = 1006, kAtsGateway = 1010, kCityGateway = 1014, kRecord = 1018, kStar = 1023, kHash = 1025,
              kDelete = 1030, kClear = 1113, kLast = 1114, kFlash = 1115, kConference = 1116, kClose = 1;

// The text is the caption and, for the digit keys, also the character that is typed.
struct KeyPlace {
  int id;
  const char* text;
  int row;
  int column;
};

// The keypad as the operator sees it: digits left, calls right, editing keys below.
constexpr KeyPlace kKeys[] = {
    {1007, "1", 0, 0},        {1008, "2", 0, 1},           {1009, "3", 0, 2},         {kInternal, "ВНУТР", 0, 3},
    {1011, "4", 1, 0},        {1012, "5", 1, 1},           {1013, "6", 1, 2},         {kCityGateway, "АТС 1", 1, 3},
    {1015, "7", 2, 0},        {1016, "8", 2, 1},           {1017, "9", 2, 2},         {kAtsGateway, "АТС 2", 2, 3},
    {kStar, "*", 3, 0},       {1024, "0", 3, 1},           {kHash, "#", 3, 2},        {kDelete, "УДАЛ", 3, 3},
    {kClear, "ОЧИС", 4, 0},   {kLast, "ПОСЛЕД", 4, 1},     {kFlash, "FLASH", 4, 2},   {kClose, "Закрыть", 4, 3},
    {kRecord, "  ЗАП. КН", 5, 0}, {kConference, "КОНФ", 5, 1},
};

}  // namespace

CDlgDialer::CDlgDialer(QWidget* mainWindow, DialogServices services, DialerCalls calls)
    : CDlgBase(mainWindow, std::move(services), kIDD, QStringLiteral("Номеронабиратель")),
      m_calls(std::move(calls)),
      m_numberList(new CMyListBox(this)),
      m_failure(new QLabel(this)) {
  auto* layout = new QVBoxLayout(this);
  m_numberList->setSelectionMode(QAbstractItemView::NoSelection);
  m_numberList->setFocusPolicy(Qt::NoFocus);
  m_numberList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_numberList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  layout->addWidget(m_numberList);
  m_failure->setWordWrap(true);
  m_failure->hide();
  layout->addWidget(m_failure);
  auto* grid = new QGridLayout;
  layout->addLayout(grid);
  for (const KeyPlace& place : kKeys) {
    auto* key = new QPushButton(this);
    key->setFocusPolicy(Qt::NoFocus);
    key->setFixedSize(58, 46);
    FitCommandLabel(*key, QString::fromUtf8(place.text));
    grid->addWidget(key, place.row, place.column);
    // The later lookups by id use m_buttons without a check, so each id they name must have a row
    // in kKeys.
    m_buttons[place.id] = key;
  }
  // These two keys stay in the map and keep their grid cells, but cannot be seen or pressed.
  for (const int hidden : {kRecord, kConference}) {
    m_buttons[hidden]->setEnabled(false);
    m_buttons[hidden]->hide();
  }
  // Slots run in the order of connection. The failure text is hidden before the key acts, so a
  // failure that a dial function reports at once stays on screen.
  for (const KeyPlace& place : kKeys) {
    QPushButton* key = m_buttons[place.id];
    const int id = place.id;
    const std::string digit = place.text;
    // Any key takes the failure of the last dial away first.
    connect(key, &QPushButton::clicked, m_failure, &QWidget::hide);
    // Only one-byte captions from "0" to "9" pass; "*" and "#" are one byte too but fall outside
    // the range and go to the switch.
    if (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') {
      connect(key, &QPushButton::clicked, this, [this, digit] { OnDigit(digit); });
      continue;
    }
    connect(key, &QPushButton::clicked, this, [this, id] {
      switch (id) {
        // The face is looked up at each press, so the connection need not change when the face
        // does.
        case kStar: OnDigit(IsRetuneMode() ? "." : "*"); break;
        case kHash: OnHash(); break;
        case kDelete: OnDelete(); break;
        case kClear: OnClear(); break;
        case kLast: OnLast(); break;
        case kFlash: OnFlash(); break;
        // The internal call needs a number; the two gateway calls go out even with an empty one.
        case kInternal: OnCall(m_calls.dialNumber, false); break;
        case kCityGateway: OnCall(m_calls.dialViaCityGateway, true); break;
        case kAtsGateway: OnCall(m_calls.dialViaAtcGateway, true); break;
        case kClose: OnOK(); break;
        default:  // the record and conference keys: only the click
          PlayClickSound();
          RestartVisibleTimer();
          break;
      }
    });
  }
  resize(270, 470);
}

// Needs m_LargeFont to be set already, since the list's height is derived from it: a text height
// of 30 and a frame of 1 give 4 * 30 + 2 = 122.
void CDlgDialer::InitControls() {
  m_numberList->setFont(m_LargeFont);
  // Room for the number and the previous number, each row twice the text's height.
  m_numberList->setFixedHeight(4 * QFontMetrics(m_LargeFont).height() + 2 * m_numberList->frameWidth());
  UpdateGatewayNames();
}

void CDlgDialer::UpdateGatewayNames() {
  const std::pair<int, const char*> gateways[] = {{kAtsGateway, "DefaultAtcGateway"}, {kCityGateway, "DefaultCityGateway"}};
  for (const auto& [id, key] : gateways) {
    // The bare key holds the address, and the key with "Name" added holds the caption:
    // "DefaultAtcGateway" and "DefaultAtcGatewayName".
    const std::string name = m_Config.getString("EndPointParameters", std::string(key) + "Name");
    FitCommandLabel(*m_buttons[id], QString::fromStdString(name));
    // A gateway without a name has no key, and one without an address would dial nowhere; in the retune face
    // both stay off.
    const bool addressed = !m_Config.getString("EndPointParameters", key).empty();
    EnableNamedKey(*m_buttons[id], addressed && !IsRetuneMode());
  }
}

QPushButton* CDlgDialer::Key(int id) const {
  const auto it = m_buttons.find(id);
  return it != m_buttons.end() ? it->second : nullptr;
}

QStringList CDlgDialer::NumberRows() const {
  QStringList rows;
  for (int i = 0; i < m_numberList->count(); ++i) rows << m_numberList->item(i)->text();
  return rows;
}

// isHidden tells whether the label itself was hidden, so the text is also reported while the whole
// dialog is not on screen.
QString CDlgDialer::FailureText() const { return m_failure->isHidden() ? QString() : m_failure->text(); }

void CDlgDialer::ShowDialFailure(const std::string& party, std::string_view reason) {
  const QString why = QString::fromUtf8(reason.data(), static_cast<qsizetype>(reason.size()));
  // Both values go into one arg call, so a "%2" inside the party's name is not taken for a
  // placeholder.
  m_failure->setText(
      QStringLiteral("Вызов не выполнен\nАбонент: %1\nПричина: %2").arg(QString::fromStdString(party), why));
  m_failure->show();
  // A dialog already open only has its timer restarted: Show(true) would drop the station and
  // switch a retune face back to normal.
  if (IsShown())
    RestartVisibleTimer();
  else
    Show(true);
}

void CDlgDialer::Show(bool show) {
  // Cleared before the face is restored, because UpdateGatewayNames keeps the gateway keys off in
  // retune mode.
  m_retuneStation.clear();
  if (show) showNormalFace();
  CDlgBase::Show(show);
}

void CDlgDialer::ToggleVisible() {
  m_retuneStation.clear();
  // Tested before the toggle: only a dialog about to open needs its normal face.
  if (!IsShown()) showNormalFace();
  CDlgBase::ToggleVisible();
}

// Undoes what ToggleFrequencyMode changes: title, enabled keys and the two captions. A change made
// there needs its reverse here.
void CDlgDialer::showNormalFace() {
  setWindowTitle(QStringLiteral("Номеронабиратель"));
  for (const int id : {kInternal, kHash}) EnableNamedKey(*m_buttons[id], true);
  UpdateGatewayNames();
  m_buttons[kFlash]->setFont(font());  // the retune face may have set a smaller one
  FitCommandLabel(*m_buttons[kFlash], QStringLiteral("FLASH"));
  FitCommandLabel(*m_buttons[kStar], QStringLiteral("*"));
}

// With the dialog open in either face this only closes it; the retune face appears on a call made
// while it is closed. The base class's Show is called directly, since this class's own would clear
// the station just set.
void CDlgDialer::ToggleFrequencyMode(const std::string& station) {
  m_retuneStation = station;
  if (IsShown()) {
    CDlgBase::Show(false);
    return;
  }
  std::string name = foundation::Radiostation_GetDescription(station);
  if (name.empty()) name = station;
  setWindowTitle(QStringLiteral("Перестр.частоты р/с: ") + QString::fromStdString(name));
  for (const int id : {kInternal, kCityGateway, kAtsGateway, kHash}) m_buttons[id]->setEnabled(false);
  FitCommandLabel(*m_buttons[kFlash], QStringLiteral("Установить частоту"));
  FitCommandLabel(*m_buttons[kStar], QStringLiteral("."));
  CDlgBase::Show(true);
}

void CDlgDialer::sendUserInput(const std::string& text) {
  // The size counts the terminating zero: "5" is posted as 2 bytes.
  m_services.linkQueue.Post(foundation::USER_INPUT, static_cast<std::uint32_t>(text.size() + 1), text.c_str());
}

void CDlgDialer::showNumber() {
  m_numberList->clear();
  for (const std::string& row : m_keys.Rows()) m_numberList->addItem(QString::fromStdString(row));
  // Keeps the first row in view after the list is rebuilt.
  if (m_numberList->count() > 0) m_numberList->scrollToItem(m_numberList->item(0));
}

void CDlgDialer::OnDigit(const std::string& text) {
  PlayClickSound();
  RestartVisibleTimer();
  m_keys.AppendKey(text);
  showNumber();
  // While retuning, the characters are part of a frequency and must not reach the link as dialled
  // digits.
  if (!IsRetuneMode()) sendUserInput(text);
}

void CDlgDialer::OnHash() {
  if (IsRetuneMode()) return;
  OnDigit("#");
}

// Changes only the collected number; nothing is posted to take back digits already sent.
void CDlgDialer::OnDelete() {
  PlayClickSound();
  RestartVisibleTimer();
  m_keys.DeleteLast();
  showNumber();
}

void CDlgDialer::OnClear() {
  RestartVisibleTimer();
  m_keys.ClearNumber();
  showNumber();
}

// Brings the number back for display and a later call key; its digits are not posted.
void CDlgDialer::OnLast() {
  PlayClickSound();
  RestartVisibleTimer();
  m_keys.RecallLast();
  showNumber();
}

// In the normal face the key sends "!" as user input and leaves the number alone; in the retune
// face it sends the collected frequency.
void CDlgDialer::OnFlash() {
  PlayClickSound();
  RestartVisibleTimer();
  if (!IsRetuneMode()) {
    sendUserInput("!");
    return;
  }
  if (m_keys.DialString().empty()) return;
  const auto request = BuildFrequencyRequest(m_retuneStation, m_keys.DialString());
  // A refused request leaves the typed frequency in place, since FinishNumber is reached only
  // after a post.
  if (!request) {
    CTRACE(2, "Frequency request for station {} refused: the station id or the frequency {} is too long",
           m_retuneStation, m_keys.DialString());
    return;
  }
  m_services.linkQueue.Post(foundation::RADIOSTATION_FREQ_REQUEST, sizeof *request, &*request);
  m_keys.FinishNumber();
}

// The number is passed on before FinishNumber closes it. An unset dialer calls nobody, yet the
// number is finished all the same.
void CDlgDialer::OnCall(const std::function<void(const std::string&)>& dialer, bool evenEmpty) {
  RestartVisibleTimer();
  if (IsRetuneMode()) return;
  if (m_keys.DialString().empty() && !evenEmpty) return;
  if (dialer) dialer(m_keys.DialString());
  m_keys.FinishNumber();
}

}  // namespace ui
