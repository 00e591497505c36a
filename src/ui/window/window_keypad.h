// ui/window/window_keypad.h - WindowKeypad, the main window's keypad and the list that shows its dial
// string. Both are hidden, as the window has always carried them: the operator dials through the dialer
// and notebook dialogs, which use the window's dialers instead. User-interface thread, except
// DialText(), which any thread may call.
#pragma once

#include "foundation/queue.h"
#include "ui/window/dial_string.h"

#include <QStringList>

#include <map>
#include <string>

class QListWidget;
class QPushButton;
class QWidget;

namespace ui {

class WindowKeypad {
public:
  /// Creates the hidden keys and list as children of `window`; a key's click sounds on `linkQueue`.
  WindowKeypad(QWidget& window, foundation::Queue& linkQueue);

  void OnKeypadKey(int id);
  QPushButton* KeypadButton(int id) const;
  void AppendToDialString(const std::string& text);
  void ClearDialString();
  /// The lines of the list that shows the dial string.
  QStringList DialStringLines() const;
  /// A copy of the dial string. Any thread.
  std::string DialText() const { return m_dialString.text(); }

private:
  void showDialString();

  foundation::Queue& m_linkQueue;
  DialString m_dialString;
  QListWidget* m_dialList = nullptr;
  std::map<int, QPushButton*> m_keypadButtons;
};

}  // namespace ui
