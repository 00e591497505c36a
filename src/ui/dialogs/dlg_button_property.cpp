/*
 * Shows one call button's settings and serves two ways of working. For an existing button
 * LoadFromButton fills the fields, the action button first announces the edit to the dispatch
 * queue and, pressed again, checks the form and posts the new record. For a new button RunAdd
 * opens the dialog modally and repeats until the check passes or the operator leaves. Both go
 * through readForm and Validate, which leaves its result in m_record. The flags m_adding and
 * m_editing decide what the action button, Enter, leaving and closing do.
 */
#include "ui/dialogs/dlg_button_property.h"

#include "foundation/host_address.h"
#include "foundation/message_codes.h"
#include "foundation/number_plan.h"
#include "foundation/record_text.h"
#include "platform/trace.h"
#include "ui/dialogs/star_alias_edit.h"
#include "ui/panel/call_button.h"
#include "ui/panel/colours.h"
#include "ui/panel/log_font.h"
#include "ui/panel/ui_prompts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

namespace {

// A label's index is also the button id in the group and the function number that LoadFromButton
// selects and readForm returns, so the order must match kFunctionIds.
constexpr const char* kFunctionLabels[32] = {
    "Нет",         "Удержание.",  "Переключен.", "Общ. ответ", "Общ сброс",  "Экстр вызов",   "Пригл конф",
    "Подкл конф",  "ПРОСЛУШ",     "Переадрес",   "ТЛФ ТНГ",    "режим НС",   "режим РС",      "громк. НС",
    "громк. РС",   "Пов. уровн",  "Зап",         "Воспр",      "Остан. воспр", "Поиск",       "Р+Т",
    "Вторжение",   "Приор просл", "Перест частоты", "Авто дозвон", "Группа", "", "", "", "", "", ""};
/// The function buttons that the edit step unlocks, by index: "Нет" to "ТЛФ ТНГ".
constexpr int kSwitchableFunctions = 11;
// These lie above the switchable range, so setSwitchableEnabled does not touch them and they stay
// disabled.
constexpr int kDisabledFunctions[] = {13, 14};
constexpr int kFirstHiddenFunction = 26;
constexpr int kCaptionLength = 32;
constexpr int kAddressLength = 255;

const QString kHotLineCaption = QStringLiteral("Горяч. линия");

// Read-only stops typing but not setText, so the dialog can fill the field while it is locked.
QLineEdit* TextEdit(QWidget* parent, int maxLength) {
  auto* edit = new QLineEdit(parent);
  edit->setMaxLength(maxLength);
  edit->setReadOnly(true);
  ReplaceStarAliasesOnChange(*edit);
  return edit;
}

QComboBox* DeviceList(QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  ReplaceStarAliasesOnChange(*box);
  return box;
}

/// Selects `device` in the list, adding it when the list lacks it.
void SelectDevice(QComboBox& list, const std::string& device) {
  const QString name = QString::fromStdString(device);
  // The default match compares the whole text with its case, so a name that differs only in case
  // is added as an item of its own.
  int index = list.findText(name);
  if (index < 0) {
    list.addItem(name);
    index = list.count() - 1;
  }
  list.setCurrentIndex(index);
}

// Also lower-cases the text: " *GGS " comes out as "*ggs".
std::string Trimmed(const std::string& text) {
  const QString trimmed = QString::fromStdString(text).trimmed().toLower();
  return trimmed.toStdString();
}

/// The network part of this host's IPv4 address up to and including its last ".".
QString NetworkPrefix(const std::string& host) {
  const auto dot = host.rfind('.');
  if (host.empty() || dot == std::string::npos) return QStringLiteral("127.0.0.");
  return QString::fromStdString(host.substr(0, dot + 1));
}

}  // namespace

CDlgButtonProperty::CDlgButtonProperty(QWidget* mainWindow, ButtonPropertyLinks links)
    : QDialog(mainWindow),
      m_links(std::move(links)),
      m_caption(TextEdit(this, kCaptionLength)),
      m_address(TextEdit(this, kAddressLength)),
      m_gateway(TextEdit(this, kAddressLength)),
      m_types(new QButtonGroup(this)),
      m_functions(new QButtonGroup(this)),
      m_hotLine(new QCheckBox(kHotLineCaption, this)),
      m_simplex(new QCheckBox(QStringLiteral("Симплекс"), this)),
      m_handsetPtt(new QCheckBox(QStringLiteral("Упр танг. наз. связи"), this)),
      m_receive(DeviceList(this)),
      m_transmit(DeviceList(this)),
      m_action(new QPushButton(QStringLiteral("Изменить"), this)) {
  // These three links get defaults because they are used without a test later. The other callbacks
  // and pointers may stay empty and are tested where they are used.
  if (!m_links.resolveAddress) m_links.resolveAddress = foundation::NumberPlan::ResolveAddress;
  if (!m_links.convertNumber) m_links.convertNumber = foundation::NumberPlan::ConvertNumber2Ip;
  if (!m_links.hostAddress) m_links.hostAddress = foundation::GetHostAddressString;

  auto* layout = new QVBoxLayout(this);
  auto* caption = new QGroupBox(QStringLiteral("Надпись"), this);
  (new QVBoxLayout(caption))->addWidget(m_caption);
  auto* party = new QGroupBox(this);
  auto* partyForm = new QGridLayout(party);
  partyForm->addWidget(new QLabel(QStringLiteral("Адрес/ номер"), party), 0, 0);
  partyForm->addWidget(m_address, 0, 1);
  partyForm->addWidget(new QLabel(QStringLiteral("Шлюз"), party), 1, 0);
  partyForm->addWidget(m_gateway, 1, 1);
  auto* top = new QHBoxLayout;
  top->addWidget(caption);
  top->addWidget(party, 1);
  layout->addLayout(top);

  auto* type = new QGroupBox(QStringLiteral("Тип"), this);
  auto* typeLayout = new QVBoxLayout(type);
  const char* typeLabels[] = {"Без фиксации", "С фиксацией", "Выключена"};
  for (int i = 0; i < 3; ++i) {
    auto* radio = new QRadioButton(QString::fromUtf8(typeLabels[i]), type);
    // The ids 0, 1 and 2 are the type indexes that LoadFromButton derives from the type bits.
    m_types->addButton(radio, i);
    typeLayout->addWidget(radio);
  }
  auto* checks = new QVBoxLayout;
  for (QCheckBox* box : {m_hotLine, m_simplex, m_handsetPtt}) checks->addWidget(box);
  auto* interface = new QGroupBox(QStringLiteral("Интерфейс сопряжения ТЧ"), this);
  auto* interfaceForm = new QGridLayout(interface);
  interfaceForm->addWidget(new QLabel(QStringLiteral("Прием"), interface), 0, 0);
  interfaceForm->addWidget(m_receive, 0, 1);
  interfaceForm->addWidget(new QLabel(QStringLiteral("Передача"), interface), 1, 0);
  interfaceForm->addWidget(m_transmit, 1, 1);
  auto* middle = new QHBoxLayout;
  middle->addWidget(type);
  middle->addLayout(checks);
  middle->addWidget(interface, 1);
  layout->addLayout(middle);

  auto* functions = new QGroupBox(QStringLiteral("Функция"), this);
  auto* grid = new QGridLayout(functions);
  grid->setSpacing(2);
  // Checking one key releases the one before, so SetFunction needs no clearing step.
  m_functions->setExclusive(true);
  for (int i = 0; i < static_cast<int>(kFunctionIds.size()); ++i) {
    auto* key = new QPushButton(QString::fromUtf8(kFunctionLabels[i]), functions);
    key->setCheckable(true);
    key->setObjectName(QString::number(kFunctionIds[static_cast<std::size_t>(i)]));
    m_functions->addButton(key, i);
    // A hidden key stays in the group: SetFunction can still check it and readForm gives its index
    // back, so a stored function without a visible key is kept.
    if (i >= kFirstHiddenFunction) {
      key->setEnabled(false);
      key->hide();
      continue;
    }
    // Six keys to a row: index 13 stands in row 2, column 1.
    grid->addWidget(key, i / 6, i % 6);
  }
  for (const int index : kDisabledFunctions) m_functions->button(index)->setEnabled(false);
  layout->addWidget(functions);

  auto* keys = new QHBoxLayout;
  auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);  // has no action, as in the panel's form
  auto* leave = new QPushButton(QStringLiteral("Выход"), this);
  keys->addStretch();
  for (QPushButton* key : {m_action, cancel, leave}) {
    // Push buttons in a QDialog are auto-default unless told otherwise, which would let Enter
    // press them.
    key->setAutoDefault(false);
    keys->addWidget(key);
  }
  layout->addLayout(keys);

  connect(m_action, &QPushButton::clicked, this, [this] { OnActionButton(); });
  connect(leave, &QPushButton::clicked, this, [this] { OnCancel(); });
  connect(m_hotLine, &QCheckBox::clicked, this, [this] { m_hotLine->setText(kHotLineCaption); });
  // Simplex and duplex with the handset's push-to-talk exclude each other.
  connect(m_simplex, &QCheckBox::clicked, this, [this] { m_handsetPtt->setChecked(false); });
  // The signal clicked, unlike toggled, is not emitted by setChecked. The two handlers therefore
  // do not set each other off, and loading a button shows both stored flags as they are.
  connect(m_handsetPtt, &QCheckBox::clicked, this, [this] { m_simplex->setChecked(false); });

  ResetFields(1, 1);
  DisableEditing();
}

CDlgButtonProperty::~CDlgButtonProperty() = default;

QPushButton* CDlgButtonProperty::FunctionButton(int index) const {
  return static_cast<QPushButton*>(m_functions->button(index));
}

// An index without a radio button changes nothing; the earlier choice stands.
void CDlgButtonProperty::SetTypeIndex(int index) {
  if (QAbstractButton* radio = m_types->button(index)) radio->setChecked(true);
}

void CDlgButtonProperty::SetFunction(int index) {
  if (QAbstractButton* key = m_functions->button(index)) key->setChecked(true);
}

void CDlgButtonProperty::FillDeviceLists() {
  const auto fill = [this](QComboBox& list, int kind) {
    list.clear();
    if (m_links.soundDevices)
      for (const std::string& device : m_links.soundDevices(kind)) list.addItem(QString::fromStdString(device));
    // Qt selects the first item added to an empty list; -1 undoes that, so that no device looks
    // chosen when none was.
    list.setCurrentIndex(-1);
  };
  // Kind 1 asks for the devices of the receive list and kind 0 for those of the transmit list.
  fill(*m_receive, 1);
  fill(*m_transmit, 0);
}

// Leaves the texts and the type alone; ClearTexts resets those, and RunAdd calls both.
void CDlgButtonProperty::ResetFields(int column, int row) {
  FillDeviceLists();
  m_column = column;
  m_row = row;
  SetFunction(0);
  for (QCheckBox* box : {m_hotLine, m_simplex, m_handsetPtt}) box->setChecked(false);
  m_hotLine->setText(kHotLineCaption);
}

void CDlgButtonProperty::ClearTexts() {
  m_address->clear();
  m_gateway->clear();
  m_caption->clear();
  SetTypeIndex(0);
}

// Covers the function keys 0 to 10 and the device and check boxes. The text fields and the type
// buttons are switched elsewhere.
void CDlgButtonProperty::setSwitchableEnabled(bool enabled) {
  for (int i = 0; i < kSwitchableFunctions; ++i) m_functions->button(i)->setEnabled(enabled);
  for (QWidget* control : std::initializer_list<QWidget*>{m_receive, m_transmit, m_hotLine, m_simplex, m_handsetPtt})
    control->setEnabled(enabled);
}

void CDlgButtonProperty::setTextsWritable(bool writable) {
  for (QLineEdit* edit : {m_caption, m_address, m_gateway}) edit->setReadOnly(!writable);
}

void CDlgButtonProperty::EnableEditing() {
  // In the add loop the flag stays false, so closing the window still leaves the loop through
  // OnCancel. For this m_adding must be set before the call.
  m_editing = !m_adding;
  setWindowTitle(QStringLiteral("Изменение свойств кнопки..."));
  m_action->setText(QStringLiteral("Сохранить"));
  setSwitchableEnabled(true);
  for (QAbstractButton* radio : m_types->buttons()) radio->setEnabled(true);
  setTextsWritable(true);
}

// Locks the controls but does not touch m_editing, which OnActionButton, OnCancel and RunAdd
// manage themselves.
void CDlgButtonProperty::DisableEditing() {
  m_action->setText(QStringLiteral("Изменить"));
  setSwitchableEnabled(false);
  setTextsWritable(false);
}

// Shows whatever the fields hold and returns at once, unlike the exec in RunAdd; LoadFromButton
// has to fill them beforehand.
void CDlgButtonProperty::ShowProperties() {
  setWindowTitle(QStringLiteral("Свойства кнопки"));
  m_action->setText(QStringLiteral("Изменить"));
  show();
  raise();
}

void CDlgButtonProperty::LoadFromButton(CallButton& button) {
  FillDeviceLists();
  const foundation::BUTTON_PROPERTY_MSG stored = button.StoredRecord();
  m_buttonId = stored.buttonId;
  // Size, font and colour have no control in the form. They are kept here so that readForm can
  // pass them on with the edited values.
  m_width = button.width();
  m_height = button.height();
  m_font = stored.font;
  m_bkColor = stored.bkColor;
  m_caption->setText(QString::fromStdString(button.GetCaption()));
  m_address->setText(QString::fromStdString(Trimmed(button.GetAddress())));
  m_gateway->setText(QString::fromStdString(Trimmed(button.GetGateway())));
  m_column = button.GetColumn();
  m_row = button.GetRow();
  const std::uint32_t type = button.GetType();
  // The lowest set bit wins: 1 gives 0, 2 gives 1, 4 gives 2, and 6 gives 1. With none of the
  // three bits set the index is -1, which disables all radio buttons and leaves the checked one as
  // it was.
  const int typeIndex = (type & 1) != 0 ? 0 : (type & 2) != 0 ? 1 : (type & 4) != 0 ? 2 : -1;
  // Only the button's own type stays enabled, so it can be read but not changed until
  // EnableEditing enables them all.
  for (QAbstractButton* radio : m_types->buttons()) radio->setEnabled(m_types->id(radio) == typeIndex);
  if (typeIndex >= 0) SetTypeIndex(typeIndex);
  SelectDevice(*m_receive, button.GetAdditionalSpeaker());
  SelectDevice(*m_transmit, button.GetAdditionalMicrophone());
  m_hotLine->setChecked(stored.autoAnswer != 0);
  m_simplex->setChecked(stored.simplex != 0);
  m_handsetPtt->setChecked(stored.duplexHandsetPtt != 0);
  SetFunction(static_cast<int>(button.GetFunction()));
  setSwitchableEnabled(false);
  m_hotLine->setText(kHotLineCaption);
}

ButtonForm CDlgButtonProperty::readForm() const {
  ButtonForm form;
  form.buttonId = m_buttonId;
  form.caption = m_caption->text().toStdString();
  form.address = m_address->text().toStdString();
  form.gateway = m_gateway->text().toStdString();
  form.typeIndex = m_types->checkedId();
  // checkedId is -1 when no key is checked; that becomes 0, the entry for no function.
  form.function = std::max(0, m_functions->checkedId());
  form.hotLine = m_hotLine->isChecked();
  form.simplex = m_simplex->isChecked();
  form.handsetPtt = m_handsetPtt->isChecked();
  form.column = m_column;
  form.row = m_row;
  const auto selected = [](const QComboBox& list) {
    // In an editable list the current item and the typed text can differ: after choosing one
    // device and typing over it, the index may still name the first. The form carries both and
    // leaves the choice to the check.
    return list.currentIndex() >= 0 ? list.itemText(list.currentIndex()).toStdString() : std::string();
  };
  form.receiveSelected = selected(*m_receive);
  form.receiveTyped = m_receive->currentText().toStdString();
  form.transmitSelected = selected(*m_transmit);
  form.transmitTyped = m_transmit->currentText().toStdString();
  form.width = m_width;
  form.height = m_height;
  form.font = m_font;
  form.bkColor = m_bkColor;
  return form;
}

QWidget* CDlgButtonProperty::fieldWidget(ButtonField field) const {
  switch (field) {
    case ButtonField::Caption: return m_caption;
    case ButtonField::Address: return m_address;
    case ButtonField::Gateway: return m_gateway;
  }
  // Reached only for a value outside the enumerators named above.
  return m_caption;
}

// Stores the finished record in m_record on success only; a failure moves the focus to the field
// at fault, shows the message if prompts are set, and leaves the earlier record in place.
bool CDlgButtonProperty::Validate() {
  // A missing captionTaken or addressTaken callback counts as not taken.
  const ButtonCheckLinks links{
      [this](const std::string& caption) { return m_links.captionTaken && m_links.captionTaken(caption); },
      [this](const std::string& address) { return m_links.addressTaken && m_links.addressTaken(address); },
      m_links.resolveAddress, m_links.convertNumber, ProcessUserName()};
  const auto checked = CheckButtonForm(readForm(), !m_editing, links);
  if (const auto* failure = std::get_if<ButtonCheckFailure>(&checked)) {
    fieldWidget(failure->field)->setFocus();
    if (m_links.prompts != nullptr) m_links.prompts->showMessage(this, QString::fromUtf8(failure->message));
    return false;
  }
  m_record = std::get<foundation::BUTTON_PROPERTY_MSG>(checked);
  return true;
}

foundation::BUTTON_PROPERTY_MSG CDlgButtonProperty::GetButtonProperty() {
  // The record the last passed check made: the add loop ends only on one.
  return m_record;
}

void CDlgButtonProperty::post(std::uint32_t code, const void* data, std::uint32_t size) {
  // Post takes the size before the data, the reverse of this method's parameters. Without a queue
  // the message is dropped.
  if (m_links.dispatchQueue != nullptr) m_links.dispatchQueue->Post(code, size, data);
}

void CDlgButtonProperty::OnActionButton() {
  // Ends the exec in RunAdd, which then runs the check itself; nothing is posted from here for a
  // new button.
  if (m_adding) {
    done(QDialog::Accepted);
    return;
  }
  if (!m_editing) {
    // The first press only announces the edit with the button's id. The fields are not unlocked
    // here; that is left to EnableEditing.
    post(foundation::BUTTON_PROPERTY_EDIT_BEGIN, &m_buttonId, sizeof m_buttonId);
    m_editing = true;
    return;
  }
  // A failed check keeps m_editing set, so the operator can correct the form and press again.
  if (!Validate()) return;
  post(foundation::BUTTON_PROPERTY_CHANGED, &m_record, sizeof m_record);
  m_editing = false;
}

void CDlgButtonProperty::accept() {
  // Enter ends an add loop as the action button does; the loop runs the check.
  if (m_adding) done(QDialog::Accepted);
}

// In the add loop kLeft ends exec with a result other than Accepted, so RunAdd stops without a
// check. Otherwise the dialog is merely hidden and can be shown again.
void CDlgButtonProperty::OnCancel() {
  if (m_adding)
    done(kLeft);
  else
    hide();
  // A change message without data ends the edit with no new record; it is sent in both cases.
  post(foundation::BUTTON_PROPERTY_CHANGED, nullptr, 0);
  m_editing = false;
}

void CDlgButtonProperty::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps Qt from closing the window itself. During an edit nothing more
  // happens, so the edit must be ended by saving or by the leave key.
  event->ignore();
  if (!m_editing) OnCancel();
}

// Prepares an empty form for a button at the given column and row and returns how the dialog
// ended. After Accepted the checked record is ready in GetButtonProperty; without a parent widget,
// whose font and palette supply the defaults, it returns kNoParent and opens nothing.
int CDlgButtonProperty::RunAdd(int kind, int column, int row) {
  QWidget* parent = parentWidget();
  if (parent == nullptr) return kNoParent;
  m_width = 60;
  m_height = 50;
  UpdateLogFont(m_font, parent->font());
  m_bkColor = RefFromColour(ButtonFaceColour(parent->palette()));
  // An edit left open ends here, as leaving it would: the dispatch thread opens no other button's
  // properties while it thinks one is edited.
  if (m_editing) post(foundation::BUTTON_PROPERTY_CHANGED, nullptr, 0);
  m_buttonId = 0;
  ResetFields(column, row);
  m_adding = true;
  m_editing = false;
  // Sets the title and action label of an edit, so the ones for adding have to follow it.
  EnableEditing();
  setWindowTitle(QStringLiteral("Добавить кнопку"));
  m_action->setText(QStringLiteral("Добавить"));
  ClearTexts();
  if (kind == kRadio || kind == kGgs) {
    m_gateway->setText(NetworkPrefix(m_links.hostAddress()));
    m_address->setText(kind == kRadio ? QStringLiteral("*radio control #1") : QStringLiteral("*ggs control #1"));
    if (kind == kRadio) {
      // EnableEditing has just enabled both lists, so they can be switched off only after it.
      m_receive->setEnabled(false);
      m_transmit->setEnabled(false);
    }
  }
  int result = kLeft;
  // Leaving ends the loop at once. An accepted form that fails the check opens the dialog again
  // with the entries still in place, so Accepted is returned only with a fresh m_record.
  do {
    result = exec();
  } while (result == QDialog::Accepted && !Validate());
  DisableEditing();
  m_adding = false;
  hide();
  return result;
}

}  // namespace ui
