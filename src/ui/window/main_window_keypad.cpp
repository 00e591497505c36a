// The main window's keypad and the list that shows its dial string. Both are hidden, as the window has
// always carried them: the operator dials through the dialer and notebook dialogs, which use the
// window's dialers instead.
#include "ui/window/main_window.h"

#include "foundation/message_codes.h"
#include "ui/window/keypad_keys.h"

#include <QListWidget>
#include <QPushButton>

namespace ui {

void CCorvaneDlg::createKeypad() {
  for (const KeypadKey& key : KeypadKeys()) {
    auto* button = new QPushButton(QString::fromUtf8(key.caption), this);
    button->setFocusPolicy(Qt::NoFocus);
    button->hide();
    connect(button, &QPushButton::clicked, this, [this, id = key.id] { OnKeypadKey(id); });
    m_keypadButtons[key.id] = button;
  }
  m_dialList = new QListWidget(this);
  m_dialList->setSortingEnabled(false);
  m_dialList->setEnabled(false);
  m_dialList->hide();
}

QPushButton* CCorvaneDlg::KeypadButton(int id) const {
  const auto it = m_keypadButtons.find(id);
  return it != m_keypadButtons.end() ? it->second : nullptr;
}

void CCorvaneDlg::OnKeypadKey(int id) {
  const std::optional<KeypadKey> key = FindKeypadKey(id);
  if (!key || key->action == KeypadAction::Inactive) return;
  m_LinkQueue.Post(foundation::KEY_CLICK_SOUND);
  switch (key->action) {
    case KeypadAction::Digit: {
      AppendToDialString(key->caption);
      // The digit and its terminating zero: the link thread keys it into the current call.
      const char digit[2] = {key->caption[0], '\0'};
      m_LinkQueue.Post(foundation::USER_INPUT, sizeof digit, digit);
      break;
    }
    case KeypadAction::Symbol:
      AppendToDialString(key->caption);
      break;
    case KeypadAction::Clear:
      ClearDialString();
      break;
    case KeypadAction::Nothing:
    case KeypadAction::Inactive:
      break;
  }
}

void CCorvaneDlg::AppendToDialString(const std::string& text) {
  m_DialString.Append(text);
  showDialString();
}

void CCorvaneDlg::ClearDialString() {
  m_DialString.Clear();
  showDialString();
}

void CCorvaneDlg::showDialString() {
  m_dialList->clear();
  for (const std::string& line : m_DialString.lines()) m_dialList->addItem(QString::fromStdString(line));
}

QStringList CCorvaneDlg::DialStringLines() const {
  QStringList lines;
  for (int row = 0; row < m_dialList->count(); ++row) lines << m_dialList->item(row)->text();
  return lines;
}

}  // namespace ui
