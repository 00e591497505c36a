/*
 * Builds the hidden keypad and dial list and turns key clicks into changes of the dial string and
 * messages to the link thread. A click enters OnKeypadKey with the key's id, the key's action
 * picks the effect, and every change of the string ends in showDialString, which keeps the list in
 * step.
 */
#include "ui/window/window_keypad.h"

#include "foundation/message_codes.h"
#include "ui/window/keypad_keys.h"

#include <QListWidget>
#include <QPushButton>

namespace ui {

WindowKeypad::WindowKeypad(QWidget& window, foundation::Queue& linkQueue) : m_linkQueue(linkQueue) {
  for (const KeypadKey& key : KeypadKeys()) {
    auto* button = new QPushButton(QString::fromUtf8(key.caption), &window);
    button->setFocusPolicy(Qt::NoFocus);
    button->hide();
    // The lambda holds `this`, while the connection ends with the window or the button, so the
    // keypad must live as long as clicks can arrive.
    QObject::connect(button, &QPushButton::clicked, &window, [this, id = key.id] { OnKeypadKey(id); });
    m_keypadButtons[key.id] = button;
  }
  m_dialList = new QListWidget(&window);
  m_dialList->setSortingEnabled(false);
  m_dialList->setEnabled(false);
  m_dialList->hide();
}

QPushButton* WindowKeypad::KeypadButton(int id) const {
  const auto it = m_keypadButtons.find(id);
  return it != m_keypadButtons.end() ? it->second : nullptr;
}

void WindowKeypad::OnKeypadKey(int id) {
  const std::optional<KeypadKey> key = FindKeypadKey(id);
  // Unknown and inactive keys leave before the click sound; a key with the action Nothing sounds
  // but does no more.
  if (!key || key->action == KeypadAction::Inactive) return;
  m_linkQueue.Post(foundation::KEY_CLICK_SOUND);
  switch (key->action) {
    case KeypadAction::Digit: {
      AppendToDialString(key->caption);
      // The digit and its terminating zero: the link thread keys it into the current call.
      const char digit[2] = {key->caption[0], '\0'};
      m_linkQueue.Post(foundation::USER_INPUT, sizeof digit, digit);
      break;
    }
    // A symbol only joins the dial string; unlike a digit, it is not sent to the current call.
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

void WindowKeypad::AppendToDialString(const std::string& text) {
  m_dialString.Append(text);
  showDialString();
}

void WindowKeypad::ClearDialString() {
  m_dialString.Clear();
  showDialString();
}

// The list is rebuilt whole, since an added character may alter the lines already shown.
void WindowKeypad::showDialString() {
  m_dialList->clear();
  for (const std::string& line : m_dialString.lines()) m_dialList->addItem(QString::fromStdString(line));
}

QStringList WindowKeypad::DialStringLines() const {
  QStringList lines;
  for (int row = 0; row < m_dialList->count(); ++row) lines << m_dialList->item(row)->text();
  return lines;
}

}  // namespace ui
